/*
 * Keeps window messages in a fixed ring buffer. head indexes the oldest item and count says how
 * many follow it, wrapping modulo MESSAGE_QUEUE_SIZE.
 */
#include "platform/registry/message_queue.h"

bool takeMessage(MessageQueue* queue, WindowMessage* message) {
    if (queue->count == 0) return false;
    *message = queue->items[queue->head];
    queue->head = (queue->head + 1) % MESSAGE_QUEUE_SIZE;
    --queue->count;
    return true;
}

bool putMessage(MessageQueue* queue, const WindowMessage& message) {
    if (queue->count == MESSAGE_QUEUE_SIZE) return false;
    queue->items[(queue->head + queue->count) % MESSAGE_QUEUE_SIZE] = message;
    ++queue->count;
    return true;
}

void dropMessagesOf(MessageQueue* queue, WindowHandle window) {
    const size_t count = queue->count;
    WindowMessage message;
    // Rotates the original count through the queue exactly once and puts back the messages of
    // other windows in order. Each take frees a slot first, so every put here finds room.
    for (size_t i = 0; i < count && takeMessage(queue, &message); ++i) {
        if (message.window != window) putMessage(queue, message);
    }
}
