// Display-mode change on SDL2. SDL applies a mode only through a full-screen window, so a
// granted change is remembered here and taken up by the next popup window (window.cpp).
#include "platform/sdl/sdl_window_state.h"

namespace {

enum : uint32_t {
    FIELD_BITSPERPEL = 0x00040000u,
    FIELD_PELSWIDTH = 0x00080000u,
    FIELD_PELSHEIGHT = 0x00100000u,
};

// The display's mode of exactly that size, preferring the requested depth; false if none.
// SDL would otherwise pick the closest mode, and a display that cannot do the size must
// refuse it so that the caller's fallback runs.
bool findExactMode(const DisplayModeRequest& request, SDL_DisplayMode* found) {
    int count = SDL_GetNumDisplayModes(0);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) {
            continue;
        }
        if (mode.w != static_cast<int>(request.width) ||
            mode.h != static_cast<int>(request.height)) {
            continue;
        }
        bool depthMatches = (request.fields & FIELD_BITSPERPEL) &&
                            SDL_BITSPERPIXEL(mode.format) == request.bitsPerPixel;
        if (!any || depthMatches) {
            *found = mode;
            any = true;
        }
        if (depthMatches) {
            break;
        }
    }
    return any;
}

} // namespace

int32_t changeDisplayMode(const DisplayModeRequest* mode, uint32_t) {
    if (!mode) {
        // Back to the desktop: full-screen windows that still exist leave their mode.
        if (sdlWindowState.modeChanged) {
            for (PlatformWindow* window : sdlWindowState.registry.windows) {
                if (window && window->fullscreen) {
                    SDL_SetWindowFullscreen(window->sdlWindow, 0);
                    window->fullscreen = false;
                }
            }
        }
        sdlWindowState.modeChanged = false;
        return DISPLAY_CHANGE_SUCCESSFUL;
    }
    uint32_t size = FIELD_PELSWIDTH | FIELD_PELSHEIGHT;
    if ((mode->fields & size) != size || !ensureSdlVideo()) {
        return DISPLAY_CHANGE_FAILED;
    }
    SDL_DisplayMode found;
    if (!findExactMode(*mode, &found)) {
        return DISPLAY_CHANGE_FAILED;
    }
    sdlWindowState.grantedMode = found;
    sdlWindowState.modeChanged = true;
    return DISPLAY_CHANGE_SUCCESSFUL;
}
