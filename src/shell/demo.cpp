// Shell state, the start-up question and the frame loop.
#include "shell/shell.h"

namespace {

const char* const TITLE = "Quillo (Brannoc version)";

void resizeNothing(int32_t, int32_t) {}
bool succeed() {
    return true;
}

} // namespace

ShellHooks shellHooks = {
    .resizeView = resizeNothing, .setupRenderState = succeed, .drawFrame = succeed};

bool fullscreenMode = true;
bool windowActive = true;
bool keyDown[256] = {};

void resetShellState() {
    fullscreenMode = true;
    windowActive = true;
    for (bool& key : keyDown) key = false;
    instanceHandle = nullptr;
    windowHandle = nullptr;
    deviceContext = nullptr;
    renderContext = nullptr;
}

int runDemo() {
    if (messageBox(nullptr, "Would You Like To Run In Fullscreen Mode?", "Start FullScreen?",
                   BOX_YESNO | BOX_ICONQUESTION) == ANSWER_NO)
        fullscreenMode = false;
    if (!openWindow(TITLE, 640, 480, 16, fullscreenMode)) return 0;

    // Escape has no quit message to take a code from; it ends the program with 0.
    int exitCode = 0;
    bool done = false;
    while (!done) {
        WindowMessage message;
        if (peekMessage(&message)) {
            if (message.message == MSG_QUIT) {
                exitCode = int(int32_t(message.wParam));
                break;
            }
            translateMessage(message);
            dispatchMessage(message);
            continue;
        }
        if (windowActive && !shellHooks.drawFrame()) done = true;
        if (keyDown[KEY_ESCAPE]) done = true;
        if (!done) swapBuffers(deviceContext);
        // Runs even in the pass that ends the loop: F1 with Escape re-creates, then exits.
        if (keyDown[KEY_F1]) {
            keyDown[KEY_F1] = false;
            closeWindow();
            fullscreenMode = !fullscreenMode;
            if (!openWindow(TITLE, 512, 384, 32, fullscreenMode)) return 0;
        }
        // A minimised window has nothing to draw: sleep until a message (restore, close, a
        // key) comes instead of presenting unchanged frames as fast as the CPU allows.
        if (!done && !windowActive) waitMessage();
    }
    closeWindow();
    return exitCode;
}
