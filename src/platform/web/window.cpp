// Window classes, windows, focus and cursor in a browser. One canvas on the page stands for
// one top-level window; a canvas has no frame, so its size is the client size asked for.
#include "platform/web/web_state.h"

#include <new>

WebWindowState webWindowState = {};

bool isLiveWindow(PlatformWindow* window) {
    return isRemembered(&webWindowState.registry, window);
}

PlatformWindow* liveWindowOf(DeviceContext dc) {
    if (!dc || !isLiveWindow(dc->window)) return nullptr;
    return dc->window;
}

InstanceHandle moduleHandle() {
    return &webWindowState;
}

bool registerWindowClass(const WindowClass& windowClass) {
    return addClass(&webWindowState.registry, windowClass);
}

bool unregisterWindowClass(const char* className, InstanceHandle) {
    RegisteredClass* entry = findClass(&webWindowState.registry, className);
    if (!entry) return false;
    // A class still in use by a window cannot go, as on Windows.
    for (PlatformWindow* slot : webWindowState.registry.windows) {
        if (slot && slot->windowClass == entry) return false;
    }
    *entry = RegisteredClass{};
    return true;
}

// The page draws no frame around a canvas: the outer size is the client size.
bool adjustWindowRect(WindowRect* rect, uint32_t, bool, uint32_t) {
    return rect != nullptr;
}

// A popup after a granted display-mode change fills the full-screen page, scaled up with
// its aspect kept, as a mode change would show it. Created hidden until showWindow.
WindowHandle createWindow(uint32_t, const char* className, const char* title, uint32_t style,
                          int32_t, int32_t, int32_t width, int32_t height, WindowHandle,
                          InstanceHandle) {
    RegisteredClass* windowClass = findClass(&webWindowState.registry, className);
    if (!windowClass) return nullptr;
    ensureWebEvents();
    PlatformWindow* window = new (std::nothrow) PlatformWindow{};
    if (!window) return nullptr;
    window->canvasId = ++webWindowState.nextCanvasId;
    window->clientWidth = width < 1 ? 1 : width;
    window->clientHeight = height < 1 ? 1 : height;
    if (!rememberWindow(&webWindowState.registry, window) ||
        !quilloCanvasCreate(window->canvasId, window->clientWidth, window->clientHeight)) {
        forgetWindow(&webWindowState.registry, window);
        delete window;
        return nullptr;
    }
    window->windowClass = windowClass;
    window->procedure = windowClass->procedure;
    window->style = style;
    window->fullscreen = (style & STYLE_POPUP) && webWindowState.modeChanged;
    window->deviceContext.window = window;
    if (title) quilloSetTitle(title);
    return window;
}

bool destroyWindow(WindowHandle window) {
    if (!isLiveWindow(window)) return false;
    if (webWindowState.focus == window) webWindowState.focus = nullptr;
    dropWindowMessages(window);
    forgetWindow(&webWindowState.registry, window);
    quilloCanvasRemove(window->canvasId);
    delete window;
    return true;
}

// What a window hears when it appears: its size, then that it is active (minimised while
// the tab is hidden).
void showWindow(WindowHandle window) {
    if (!isLiveWindow(window) || window->shown) return;
    window->shown = true;
    quilloCanvasShow(window->canvasId);
    uint32_t size =
        (uint32_t(window->clientHeight & 0xFFFF) << 16) | uint32_t(window->clientWidth & 0xFFFF);
    queueWindowMessage(window, MSG_SIZE, 0, intptr_t(size));
    queueWindowMessage(window, MSG_ACTIVATE, webWindowState.hidden ? 0x10000u : 1u, 0);
}

// A page cannot raise itself above other windows; it is in front while it is seen.
void setForegroundWindow(WindowHandle) {}

void setFocus(WindowHandle window) {
    if (isLiveWindow(window)) webWindowState.focus = window;
}

WindowHandle focusedWindow() {
    return webWindowState.focus;
}

int32_t showCursor(bool show) {
    webWindowState.cursorCounter += show ? 1 : -1;
    quilloSetCursorVisible(webWindowState.cursorCounter >= 0);
    return webWindowState.cursorCounter;
}
