// Window classes, windows, focus and cursor on SDL2. One SDL window stands for one Windows
// top-level window; its client area is exactly the size the caller asked for.
#include "platform/sdl/sdl_window_state.h"

#include <new>

SdlWindowState sdlWindowState = {};

namespace {

enum : uint32_t {
    STYLE_BORDER = 0x00800000u,
    STYLE_DLGFRAME = 0x00400000u,
    STYLE_THICKFRAME = 0x00040000u,
};

// Frame metrics of a classic desktop theme, in pixels.
const int32_t THICK_FRAME = 4;
const int32_t DIALOG_FRAME = 3;
const int32_t THIN_BORDER = 1;
const int32_t CAPTION_HEIGHT = 19;

// Asks for what the demo's pixel format needs; SDL takes these as minimums and must know
// them before the window exists, so the colour depth is left to the visual (at least 5 bits
// per channel, enough for a 16-bit request, and a deeper one where the display has it).
void requestGlAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

} // namespace

bool isLiveWindow(PlatformWindow* window) {
    return isRemembered(&sdlWindowState.registry, window);
}

bool ensureSdlVideo() {
    if (sdlWindowState.videoReady) {
        return true;
    }
    // The shell decides when to quit; a full-screen window must not vanish when a box or
    // another window takes the focus.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    sdlWindowState.videoReady = true;
    return true;
}

PlatformWindow* windowFromSdl(SDL_Window* sdlWindow) {
    if (!sdlWindow) {
        return nullptr;
    }
    for (PlatformWindow* slot : sdlWindowState.registry.windows) {
        if (slot && slot->sdlWindow == sdlWindow) {
            return slot;
        }
    }
    return nullptr;
}

PlatformWindow* windowFromId(uint32_t windowId) {
    return windowFromSdl(SDL_GetWindowFromID(windowId));
}

FrameInsets frameInsetsForStyle(uint32_t style) {
    int32_t frame = 0;
    if (style & STYLE_THICKFRAME) {
        frame = THICK_FRAME;
    } else if (style & STYLE_DLGFRAME) {
        frame = DIALOG_FRAME;
    } else if (style & STYLE_BORDER) {
        frame = THIN_BORDER;
    }
    int32_t caption = (style & (STYLE_BORDER | STYLE_DLGFRAME)) == (STYLE_BORDER | STYLE_DLGFRAME)
                          ? CAPTION_HEIGHT
                          : 0;
    return {frame, frame + caption, frame, frame};
}

InstanceHandle moduleHandle() {
    return &sdlWindowState;
}

bool registerWindowClass(const WindowClass& windowClass) {
    return addClass(&sdlWindowState.registry, windowClass);
}

bool unregisterWindowClass(const char* className, InstanceHandle) {
    RegisteredClass* entry = findClass(&sdlWindowState.registry, className);
    if (!entry) {
        return false;
    }
    // A class still in use by a window cannot go, as on Windows.
    for (PlatformWindow* slot : sdlWindowState.registry.windows) {
        if (slot && slot->windowClass == entry) {
            return false;
        }
    }
    *entry = RegisteredClass{};
    return true;
}

bool adjustWindowRect(WindowRect* rect, uint32_t style, bool, uint32_t) {
    if (!rect) {
        return false;
    }
    FrameInsets insets = frameInsetsForStyle(style);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return true;
}

// width and height are the outer size; the frame that adjustWindowRect added comes off
// again, since SDL sizes the client area. A popup after a granted display-mode change
// becomes a full-screen window in that mode. Created hidden, like a window without the
// visible style, until showWindow.
WindowHandle createWindow(uint32_t, const char* className, const char* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, WindowHandle,
                          InstanceHandle) {
    RegisteredClass* windowClass = findClass(&sdlWindowState.registry, className);
    if (!windowClass || !ensureSdlVideo()) {
        return nullptr;
    }
    FrameInsets insets = frameInsetsForStyle(style);
    int32_t clientWidth = width - insets.left - insets.right;
    int32_t clientHeight = height - insets.top - insets.bottom;
    if (clientWidth < 1) {
        clientWidth = 1;
    }
    if (clientHeight < 1) {
        clientHeight = 1;
    }
    bool fullscreen = (style & STYLE_POPUP) && sdlWindowState.modeChanged;
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    int left = x + insets.left;
    int top = y + insets.top;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
        clientWidth = sdlWindowState.grantedMode.w;
        clientHeight = sdlWindowState.grantedMode.h;
        left = 0;
        top = 0;
    } else if (style & STYLE_POPUP) {
        flags |= SDL_WINDOW_BORDERLESS;
    } else if (style & STYLE_THICKFRAME) {
        flags |= SDL_WINDOW_RESIZABLE;
    }

    PlatformWindow* window = new (std::nothrow) PlatformWindow{};
    if (!window) {
        return nullptr;
    }
    requestGlAttributes();
    window->sdlWindow = SDL_CreateWindow(title ? windows1252ToUtf8(title).c_str() : "", left, top,
                                         clientWidth, clientHeight, flags);
    if (!window->sdlWindow) {
        delete window;
        return nullptr;
    }
    if (fullscreen &&
        SDL_SetWindowDisplayMode(window->sdlWindow, &sdlWindowState.grantedMode) != 0) {
        SDL_DestroyWindow(window->sdlWindow);
        delete window;
        return nullptr;
    }
    window->windowClass = windowClass;
    window->procedure = windowClass->procedure;
    window->style = style;
    window->clientWidth = clientWidth;
    window->clientHeight = clientHeight;
    window->fullscreen = fullscreen;
    window->deviceContext.window = window;
    if (!rememberWindow(&sdlWindowState.registry, window)) {
        SDL_DestroyWindow(window->sdlWindow);
        delete window;
        return nullptr;
    }
    return window;
}

bool destroyWindow(WindowHandle window) {
    if (!isLiveWindow(window)) {
        return false;
    }
    if (sdlWindowState.focus == window) {
        sdlWindowState.focus = nullptr;
    }
    dropWindowMessages(window);
    forgetWindow(&sdlWindowState.registry, window);
    SDL_DestroyWindow(window->sdlWindow);
    delete window;
    return true;
}

void showWindow(WindowHandle window) {
    if (isLiveWindow(window)) {
        SDL_ShowWindow(window->sdlWindow);
    }
}

void setForegroundWindow(WindowHandle window) {
    if (isLiveWindow(window)) {
        SDL_RaiseWindow(window->sdlWindow);
    }
}

void setFocus(WindowHandle window) {
    if (!isLiveWindow(window)) {
        return;
    }
    // Not every video driver can move the input focus; the window counts as focused anyway.
    SDL_SetWindowInputFocus(window->sdlWindow);
    sdlWindowState.focus = window;
}

WindowHandle focusedWindow() {
    return sdlWindowState.focus;
}

int32_t showCursor(bool show) {
    sdlWindowState.cursorCounter += show ? 1 : -1;
    if (ensureSdlVideo()) {
        SDL_ShowCursor(sdlWindowState.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return sdlWindowState.cursorCounter;
}

PlatformWindow* liveWindowOf(DeviceContext dc) {
    if (!dc || !isLiveWindow(dc->window)) {
        return nullptr;
    }
    return dc->window;
}
