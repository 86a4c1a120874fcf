// The small queue of window messages the SDL and browser backends deliver from; Windows
// keeps its own.
#pragma once

#include "platform/window.h"

#include <cstddef>

enum : size_t { MESSAGE_QUEUE_SIZE = 64 };

struct MessageQueue {
    WindowMessage items[MESSAGE_QUEUE_SIZE];
    size_t head;
    size_t count;
};

// False when the queue is empty.
bool takeMessage(MessageQueue* queue, WindowMessage* message);
// False, and the message dropped, when the queue is full.
bool putMessage(MessageQueue* queue, const WindowMessage& message);
// Removes a window's messages, keeping the others in their order.
void dropMessagesOf(MessageQueue* queue, WindowHandle window);
