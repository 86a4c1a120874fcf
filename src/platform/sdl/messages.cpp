// The message pump: SDL events become the Windows messages the window procedure handles,
// waiting in a small queue; the quit message comes once the queue is empty.
#include "platform/sdl/sdl_window_state.h"

namespace {

const int WAIT_BOUND_MS = 250;

enum : uintptr_t {
    ACTIVE_INACTIVE = 0,
    ACTIVE_ACTIVE = 1,
};

intptr_t packSize(int width, int height) {
    return static_cast<intptr_t>((static_cast<uint32_t>(height & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(width & 0xFFFF));
}

uintptr_t activateParam(PlatformWindow* window, uintptr_t state) {
    bool minimised = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0;
    return state | (minimised ? 0x10000u : 0u);
}

void queueClientSize(PlatformWindow* window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    window->clientWidth = width;
    window->clientHeight = height;
    queueWindowMessage(window, MSG_SIZE, 0, packSize(width, height));
}

void translateWindowEvent(const SDL_WindowEvent& event) {
    PlatformWindow* window = windowFromId(event.windowID);
    if (!window) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
        // What a window hears when it appears: its size, then that it is active.
        queueClientSize(window);
        queueWindowMessage(window, MSG_ACTIVATE, activateParam(window, ACTIVE_ACTIVE), 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window->clientWidth = event.data1;
        window->clientHeight = event.data2;
        queueWindowMessage(window, MSG_SIZE, 0, packSize(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        queueWindowMessage(window, MSG_ACTIVATE, ACTIVE_INACTIVE | 0x10000u, 0);
        queueWindowMessage(window, MSG_SIZE, 0, packSize(0, 0));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        queueClientSize(window);
        queueWindowMessage(window, MSG_ACTIVATE, activateParam(window, ACTIVE_ACTIVE), 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        sdlWindowState.focus = window;
        queueWindowMessage(window, MSG_ACTIVATE, activateParam(window, ACTIVE_ACTIVE), 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (sdlWindowState.focus == window) {
            sdlWindowState.focus = nullptr;
        }
        queueWindowMessage(window, MSG_ACTIVATE, activateParam(window, ACTIVE_INACTIVE), 0);
        break;
    case SDL_WINDOWEVENT_CLOSE: queueWindowMessage(window, MSG_CLOSE, 0, 0); break;
    default: break;
    }
}

// Held keys repeat as further key-downs, flagged as such in bit 30 like Windows does.
void translateKeyEvent(const SDL_KeyboardEvent& event) {
    uint8_t vk = virtualKeyFromSdl(event.keysym.sym);
    PlatformWindow* window = windowFromId(event.windowID);
    if (!window) {
        window = sdlWindowState.focus;
    }
    if (vk == 0 || !window) {
        return;
    }
    uint32_t lParam = 1u | ((static_cast<uint32_t>(event.keysym.scancode) & 0xFFu) << 16);
    if (event.type == SDL_KEYUP) {
        lParam |= 0xC0000000u;
        queueWindowMessage(window, MSG_KEYUP, vk, static_cast<int32_t>(lParam));
    } else {
        if (event.repeat) {
            lParam |= 0x40000000u;
        }
        queueWindowMessage(window, MSG_KEYDOWN, vk, static_cast<int32_t>(lParam));
    }
}

// A quit request from outside (a signal, the session ending) closes every window, which is
// what the window procedure turns into the program's own quit.
void translateQuitEvent() {
    bool any = false;
    for (PlatformWindow* window : sdlWindowState.registry.windows) {
        if (window) {
            queueWindowMessage(window, MSG_CLOSE, 0, 0);
            any = true;
        }
    }
    if (!any) {
        postQuitMessage(0);
    }
}

void translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: translateWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKeyEvent(event.key); break;
    case SDL_QUIT: translateQuitEvent(); break;
    default: break;
    }
}

bool takeQueued(WindowMessage* message) {
    return takeMessage(&sdlWindowState.queue, message);
}

} // namespace

void queueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    putMessage(&sdlWindowState.queue,
               {.window = window, .message = message, .wParam = wParam, .lParam = lParam});
}

void dropWindowMessages(WindowHandle window) {
    dropMessagesOf(&sdlWindowState.queue, window);
}

// Like Windows, the quit message waits until no other message does.
bool peekMessage(WindowMessage* message) {
    if (!message) {
        return false;
    }
    if (takeQueued(message)) {
        return true;
    }
    if (sdlWindowState.videoReady) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            translateEvent(event);
            if (takeQueued(message)) {
                return true;
            }
        }
    }
    if (sdlWindowState.quitPosted) {
        sdlWindowState.quitPosted = false;
        *message = {nullptr, MSG_QUIT, static_cast<uintptr_t>(sdlWindowState.quitCode), 0};
        return true;
    }
    return false;
}

// The wait has a bound so that a wake-up SDL does not report as an event (a quit posted
// from elsewhere in the program) is seen within a moment anyway.
void waitMessage() {
    if (sdlWindowState.queue.count != 0 || sdlWindowState.quitPosted ||
        !sdlWindowState.videoReady) {
        return;
    }
    SDL_WaitEventTimeout(nullptr, WAIT_BOUND_MS);
}

// Characters are not used by anyone here; key messages go through unchanged.
void translateMessage(const WindowMessage&) {}

intptr_t dispatchMessage(const WindowMessage& message) {
    PlatformWindow* window = message.window;
    if (!isLiveWindow(window) || !window->procedure) {
        return 0;
    }
    return window->procedure(window, message.message, message.wParam, message.lParam);
}

void postQuitMessage(int32_t exitCode) {
    sdlWindowState.quitPosted = true;
    sdlWindowState.quitCode = exitCode;
}

// What Windows does for the messages a procedure passes on and that matter here: closing
// destroys the window; everything else needs nothing.
intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    if (message == MSG_CLOSE) {
        destroyWindow(window);
    }
    return 0;
}
