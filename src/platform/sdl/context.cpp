// Device context, pixel format and GL context on SDL2. A window has one device context and
// one pixel format: the double-buffered RGBA one with a 16-bit depth buffer it was made with.
#include "platform/sdl/sdl_window_state.h"

#include <new>

namespace {

const int32_t ONLY_FORMAT = 1;

} // namespace

DeviceContext getDeviceContext(WindowHandle window) {
    if (!isLiveWindow(window)) {
        return nullptr;
    }
    window->deviceContextTaken = true;
    return &window->deviceContext;
}

bool releaseDeviceContext(WindowHandle window, DeviceContext dc) {
    if (!isLiveWindow(window) || dc != &window->deviceContext || !window->deviceContextTaken) {
        return false;
    }
    window->deviceContextTaken = false;
    return true;
}

// The window's format fits any request for an RGBA OpenGL surface in a window.
int32_t choosePixelFormat(DeviceContext dc, const PixelFormatRequest& request) {
    if (!liveWindowOf(dc)) {
        return 0;
    }
    uint32_t needed = PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL;
    if ((request.flags & needed) != needed || request.pixelType != PIXEL_TYPE_RGBA) {
        return 0;
    }
    return ONLY_FORMAT;
}

// A window's pixel format is set once; setting the same one again is harmless.
bool setPixelFormat(DeviceContext dc, int32_t format, const PixelFormatRequest&) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || format != ONLY_FORMAT) {
        return false;
    }
    if (window->pixelFormat != 0 && window->pixelFormat != format) {
        return false;
    }
    window->pixelFormat = format;
    return true;
}

// SDL makes a new context current at once; the previous binding is put back so that only
// makeRenderContextCurrent changes what is current, as the shell expects.
RenderContext createRenderContext(DeviceContext dc) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || window->pixelFormat == 0) {
        return nullptr;
    }
    PlatformRenderContext* rc = new (std::nothrow) PlatformRenderContext{};
    if (!rc) {
        return nullptr;
    }
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    rc->context = SDL_GL_CreateContext(window->sdlWindow);
    if (!rc->context) {
        delete rc;
        return nullptr;
    }
    rc->window = window;
    // One frame per display refresh: the animation moves one step per presented frame, so
    // this sets the demo's speed. A driver that refuses keeps its own pacing.
    SDL_GL_SetSwapInterval(1);
    SDL_GL_MakeCurrent(previousContext ? previousWindow : nullptr, previousContext);
    return rc;
}

bool makeRenderContextCurrent(DeviceContext dc, RenderContext rc) {
    if (!dc && !rc) {
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    PlatformWindow* window = liveWindowOf(dc);
    if (!window || !rc) {
        return false;
    }
    return SDL_GL_MakeCurrent(window->sdlWindow, rc->context) == 0;
}

bool deleteRenderContext(RenderContext rc) {
    if (!rc) {
        return false;
    }
    // SDL releases the context first when it is current.
    SDL_GL_DeleteContext(rc->context);
    delete rc;
    return true;
}

bool swapBuffers(DeviceContext dc) {
    PlatformWindow* window = liveWindowOf(dc);
    if (!window) {
        return false;
    }
    SDL_GL_SwapWindow(window->sdlWindow);
    return true;
}
