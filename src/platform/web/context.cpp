// Device context, pixel format and the WebGL context of a canvas, and the buffer swap. A
// canvas has one device context and one pixel format: RGBA without alpha (the scene clears
// with alpha 0.5, which would let the page show through) and a depth buffer.
#include "platform/web/web_state.h"

#include "platform/web/gl/gl11.h"

#include <cstdio>
#include <new>

namespace {

const int32_t ONLY_FORMAT = 1;

} // namespace

DeviceContext getDeviceContext(WindowHandle window) {
    if (!isLiveWindow(window)) return nullptr;
    window->deviceContextTaken = true;
    return &window->deviceContext;
}

bool releaseDeviceContext(WindowHandle window, DeviceContext dc) {
    if (!isLiveWindow(window) || dc != &window->deviceContext || !window->deviceContextTaken)
        return false;
    window->deviceContextTaken = false;
    return true;
}

// The canvas's format fits any request for an RGBA OpenGL surface in a window.
int32_t choosePixelFormat(DeviceContext dc, const PixelFormatRequest& request) {
    if (!liveWindowOf(dc)) return 0;
    uint32_t needed = PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL;
    if ((request.flags & needed) != needed || request.pixelType != PIXEL_TYPE_RGBA) return 0;
    return ONLY_FORMAT;
}

bool setPixelFormat(DeviceContext dc, int32_t format, const PixelFormatRequest&) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || format != ONLY_FORMAT) return false;
    if (window->pixelFormat != 0 && window->pixelFormat != format) return false;
    window->pixelFormat = format;
    return true;
}

// As with the desktop's GL contexts, creating one leaves the current context current.
RenderContext createRenderContext(DeviceContext dc) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || window->pixelFormat == 0) return nullptr;
    PlatformRenderContext* rc = new (std::nothrow) PlatformRenderContext{};
    if (!rc) return nullptr;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false; // as Mesa draws it: no multisampling
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    char target[40];
    std::snprintf(target, sizeof target, "#quillo-canvas-%d", int(window->canvasId));
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE previous = emscripten_webgl_get_current_context();
    rc->context = emscripten_webgl_create_context(target, &attributes);
    if (rc->context <= 0) {
        delete rc;
        return nullptr;
    }
    rc->window = window;
    emscripten_webgl_make_context_current(previous);
    return rc;
}

// The GL 1.1 layer is set up the first time a context becomes current, before the shell
// sets up its view on it.
bool makeRenderContextCurrent(DeviceContext dc, RenderContext rc) {
    if (!dc && !rc) return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS;
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || !rc || rc->window != window) return false;
    if (emscripten_webgl_make_context_current(rc->context) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    if (!rc->layerReady) {
        if (!gl11Init(window->clientWidth, window->clientHeight)) return false;
        rc->layerReady = true;
    }
    return true;
}

// The layer's objects go with their context, which has to be current for that.
bool deleteRenderContext(RenderContext rc) {
    if (!rc) return false;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE current = emscripten_webgl_get_current_context();
    if (rc->layerReady &&
        emscripten_webgl_make_context_current(rc->context) == EMSCRIPTEN_RESULT_SUCCESS) {
        gl11Shutdown();
    }
    emscripten_webgl_make_context_current(current == rc->context ? 0 : current);
    emscripten_webgl_destroy_context(rc->context);
    delete rc;
    return true;
}

// The page shows what was drawn once control is back in the browser; this waits for the
// next animation frame, so the frame loop runs at the display's rate like a swap that waits
// for the refresh. A hidden tab gets no animation frames: the swap then returns at once, and
// the minimised window's wait for a message does the sleeping. A frame was drawn before the
// swap unless the shell has been told that its window is minimised.
bool swapBuffers(DeviceContext dc) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window) return false;
    gl11Flush();
    if (!webWindowState.minimisedSeen) {
        ++webWindowState.framesDrawn;
        quilloFrameDrawn(webWindowState.framesDrawn);
        // ?stopAt=N keeps frame N on the canvas: the loop waits here for good while the
        // sound plays on.
        if (webWindowState.stopAt > 0 && webWindowState.framesDrawn >= webWindowState.stopAt) {
            for (;;) waitInBrowser([](int32_t slice) { return quilloWaitEvent(1000, slice); });
        }
    }
    waitInBrowser(quilloWaitFrame);
    return true;
}
