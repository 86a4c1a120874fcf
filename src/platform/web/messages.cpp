// The message pump: DOM events (events.cpp) become the Windows messages the window
// procedure handles, waiting in a small queue; the quit message comes once it is empty.
#include "platform/web/web_state.h"

namespace {

const int32_t WAIT_BOUND_MS = 250;

bool takeQueued(WindowMessage* message) {
    return takeMessage(&webWindowState.queue, message);
}

} // namespace

void queueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (putMessage(&webWindowState.queue,
                   {.window = window, .message = message, .wParam = wParam, .lParam = lParam}))
        quilloWake();
}

void dropWindowMessages(WindowHandle window) {
    dropMessagesOf(&webWindowState.queue, window);
}

// DOM events arrive while the program waits in the browser (a frame, a message, a box), so
// by now they are all in the queue. Like Windows, the quit message waits until no other does.
bool peekMessage(WindowMessage* message) {
    if (!message) return false;
    if (takeQueued(message)) {
        // What the shell is told about minimising decides whether it draws (swapBuffers).
        if (message->message == MSG_ACTIVATE)
            webWindowState.minimisedSeen = ((message->wParam >> 16) & 0xFFFF) != 0;
        return true;
    }
    if (webWindowState.quitPosted) {
        webWindowState.quitPosted = false;
        *message = {nullptr, MSG_QUIT, uintptr_t(webWindowState.quitCode), 0};
        return true;
    }
    return false;
}

// Gives the browser its turn until a message arrives. The bound keeps a posted quit from
// waiting on an event that never comes.
void waitMessage() {
    if (webWindowState.queue.count != 0 || webWindowState.quitPosted) return;
    waitInBrowser([](int32_t slice) { return quilloWaitEvent(WAIT_BOUND_MS, slice); });
}

// Characters are not used by anyone here; key messages go through unchanged.
void translateMessage(const WindowMessage&) {}

intptr_t dispatchMessage(const WindowMessage& message) {
    PlatformWindow* window = message.window;
    if (!isLiveWindow(window) || !window->procedure) return 0;
    return window->procedure(window, message.message, message.wParam, message.lParam);
}

void postQuitMessage(int32_t exitCode) {
    webWindowState.quitPosted = true;
    webWindowState.quitCode = exitCode;
    quilloWake();
}

// Closing destroys the window; everything else needs nothing.
intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    if (message == MSG_CLOSE) destroyWindow(window);
    return 0;
}
