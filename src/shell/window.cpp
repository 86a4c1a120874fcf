// The window, its device context and rendering context, and the window procedure.
#include "shell/shell.h"

namespace {

// The same name registers, creates with and unregisters the window class.
const char* const CLASS_NAME = "OpenGL";

void errorBox(const char* text) {
    messageBox(nullptr, text, "ERROR", BOX_OK | BOX_ICONEXCLAMATION);
}

void shutdownBox(const char* text) {
    messageBox(nullptr, text, "SHUTDOWN ERROR", BOX_OK | BOX_ICONINFORMATION);
}

// Undoes what exists so far, then reports the failing step.
bool failAfterWindow(const char* text) {
    closeWindow();
    errorBox(text);
    return false;
}

} // namespace

// Each handle is set to null once released, so closeWindow skips what it never got or already
// freed.
InstanceHandle instanceHandle = nullptr;
WindowHandle windowHandle = nullptr;
DeviceContext deviceContext = nullptr;
RenderContext renderContext = nullptr;

bool openWindow(const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
                bool fullscreen) {
    // Set first, so a failure's closeWindow knows whether to restore the display mode.
    fullscreenMode = fullscreen;
    // The client area asked for; adjustWindowRect below widens it to the outer window size for the
    // chosen style.
    WindowRect rect = {.left = 0, .top = 0, .right = width, .bottom = height};
    instanceHandle = moduleHandle();

    WindowClass windowClass = {};
    windowClass.style = CLASS_HREDRAW | CLASS_VREDRAW | CLASS_OWNDC;
    windowClass.procedure = windowProc;
    windowClass.classExtraBytes = 0;
    windowClass.windowExtraBytes = 0;
    windowClass.instance = instanceHandle;
    windowClass.icon = ICON_WINLOGO;
    windowClass.cursor = CURSOR_ARROW;
    windowClass.background = false;
    windowClass.menuName = nullptr;
    windowClass.className = CLASS_NAME;
    // Nothing else exists yet, so there is nothing to tear down.
    if (!registerWindowClass(windowClass)) {
        errorBox("Window Class planted.");
        return false;
    }

    uint32_t exStyle = EXSTYLE_APPWINDOW | EXSTYLE_WINDOWEDGE;
    uint32_t style = STYLE_OVERLAPPEDWINDOW;
    if (fullscreenMode) {
        DisplayModeRequest mode = {};
        mode.fields = 0x1C0000;
        mode.width = uint32_t(width);
        mode.height = uint32_t(height);
        mode.bitsPerPixel = uint32_t(bitsPerPixel);
        if (changeDisplayMode(&mode, DISPLAY_FULLSCREEN) != DISPLAY_CHANGE_SUCCESSFUL) {
            // Windows-1252: \xE9 is e-acute, \xEA e-circumflex.
            if (messageBox(nullptr,
                           "Beh on peut en plein \xE9"
                           "cran. On se met en fen\xEA"
                           "tre ?",
                           "Quillo", BOX_YESNO | BOX_ICONEXCLAMATION) == ANSWER_YES) {
                // Falls back to a window with the overlapped style set above.
                fullscreenMode = false;
            } else {
                messageBox(nullptr, "Bon, on ferme.", "ERROR", BOX_OK | BOX_ICONSTOP);
                return false;
            }
        } else {
            // Popup style and a hidden cursor only once the mode switch succeeded; closeWindow
            // shows the cursor again.
            showCursor(false);
            exStyle = EXSTYLE_APPWINDOW;
            style = STYLE_POPUP;
        }
    }

    adjustWindowRect(&rect, style, false, exStyle);

    windowHandle =
        createWindow(exStyle, CLASS_NAME, title, style | STYLE_CLIPSIBLINGS | STYLE_CLIPCHILDREN, 0,
                     0, rect.right - rect.left, rect.bottom - rect.top, nullptr, instanceHandle);
    // From here every failure tears down what exists through failAfterWindow.
    if (!windowHandle) return failAfterWindow("Window Creation planted.");

    deviceContext = getDeviceContext(windowHandle);
    if (!deviceContext) return failAfterWindow("Device Context planted.");

    PixelFormatRequest pixelFormat = {};
    pixelFormat.size = 40;
    pixelFormat.version = 1;
    pixelFormat.flags = PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL | PIXEL_DOUBLEBUFFER;
    pixelFormat.pixelType = PIXEL_TYPE_RGBA;
    pixelFormat.colourBits = uint8_t(bitsPerPixel);
    pixelFormat.depthBits = 16;
    pixelFormat.stencilBits = 0;
    pixelFormat.auxBuffers = 0;
    pixelFormat.layerType = PIXEL_MAIN_PLANE;
    int32_t format = choosePixelFormat(deviceContext, pixelFormat);
    // A format of 0 counts as no match.
    if (format == 0) return failAfterWindow("PixelFormat planted.");
    if (!setPixelFormat(deviceContext, format, pixelFormat))
        return failAfterWindow("PixelFormat planted.");

    renderContext = createRenderContext(deviceContext);
    if (!renderContext) return failAfterWindow("RC planted.");
    if (!makeRenderContextCurrent(deviceContext, renderContext))
        return failAfterWindow("RC planted.");

    showWindow(windowHandle);
    setForegroundWindow(windowHandle);
    setFocus(windowHandle);
    // The view is sized before setupRenderState so the aspect and projection are ready for the
    // first frame; the setup result becomes openWindow's.
    shellHooks.resizeView(width, height);
    return shellHooks.setupRenderState();
}

// Undoes openWindow in reverse: display mode, then the rendering context, device context, window
// and class; each failure gets a box and the rest still runs.
void closeWindow() {
    if (fullscreenMode) {
        changeDisplayMode(nullptr, 0);
        showCursor(true);
    }
    if (renderContext) {
        // No context is left current before the context is deleted.
        if (!makeRenderContextCurrent(nullptr, nullptr)) shutdownBox("DC et RC planted.");
        if (!deleteRenderContext(renderContext)) shutdownBox("RC planted.");
        renderContext = nullptr;
    }
    if (deviceContext) {
        // The device context is released while its window still exists.
        if (!releaseDeviceContext(windowHandle, deviceContext)) shutdownBox("DC planted.");
        deviceContext = nullptr;
    }
    if (windowHandle) {
        if (!destroyWindow(windowHandle)) shutdownBox("Could Not Release hWnd.");
        windowHandle = nullptr;
    }
    if (!unregisterWindowClass(CLASS_NAME, instanceHandle))
        shutdownBox("Could Not Unregister Class.");
}

intptr_t windowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case MSG_ACTIVATE:
        // The high word is the minimised state; active or inactive does not matter.
        windowActive = ((wParam >> 16) & 0xFFFF) == 0;
        return 0;
    case MSG_SYSCOMMAND:
        // Screen saver and monitor power-off commands are swallowed here by returning 0 instead of
        // reaching the default procedure; other system commands go on to it.
        if (wParam == SYSCMD_SCREENSAVE || wParam == SYSCMD_MONITORPOWER) return 0;
        break;
    // runDemo reads the 0 from the quit message as the exit code.
    case MSG_CLOSE: postQuitMessage(0); return 0;
    case MSG_KEYDOWN:
    case MSG_KEYUP:
        // A code beyond the table would write past it; such keys are not ours anyway.
        if (wParam < sizeof keyDown) keyDown[wParam] = message == MSG_KEYDOWN;
        return 0;
    case MSG_SIZE:
        // The low word is the new client width, the high word its height.
        shellHooks.resizeView(int32_t(lParam & 0xFFFF), int32_t((lParam >> 16) & 0xFFFF));
        return 0;
    }
    return defaultWindowProcedure(window, message, wParam, lParam);
}
