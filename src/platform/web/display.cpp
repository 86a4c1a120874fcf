// Display-mode change in a browser: the page cannot change the screen's mode, but it can go
// full screen, and the canvas then fills the screen at its own drawing size with its aspect
// kept, which is what a mode change shows. Browsers allow that only right after a click or a
// key; where they refuse, the change fails and the shell asks its own fallback question.
#include "platform/web/web_state.h"

namespace {

enum : uint32_t {
    FIELD_PELSWIDTH = 0x00080000u,
    FIELD_PELSHEIGHT = 0x00100000u,
};

} // namespace

int32_t changeDisplayMode(const DisplayModeRequest* mode, uint32_t) {
    if (!mode) {
        if (webWindowState.modeChanged) quilloLeaveFullscreen();
        webWindowState.modeChanged = false;
        return DISPLAY_CHANGE_SUCCESSFUL;
    }
    uint32_t size = FIELD_PELSWIDTH | FIELD_PELSHEIGHT;
    if ((mode->fields & size) != size || mode->width == 0 || mode->height == 0)
        return DISPLAY_CHANGE_FAILED;
    if (!quilloEnterFullscreen()) return DISPLAY_CHANGE_FAILED;
    webWindowState.modeChanged = true;
    return DISPLAY_CHANGE_SUCCESSFUL;
}
