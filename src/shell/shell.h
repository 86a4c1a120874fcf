// The application shell: the window and its rendering context, the window procedure, the
// keyboard table and activity flag, and the entry algorithm with its frame loop.
#pragma once

#include "platform/window.h"

#include <cstdint>

extern bool fullscreenMode;
extern bool windowActive;
extern bool keyDown[256];

extern InstanceHandle instanceHandle;
extern WindowHandle windowHandle;
extern DeviceContext deviceContext;
extern RenderContext renderContext;

// The GL side the shell drives. The program's entry installs the scene's resizeView,
// setupRenderState and drawFrame; tests without a GL context put their own in. Until then
// they do nothing and succeed, so the shell never calls through a null pointer.
struct ShellHooks {
    void (*resizeView)(int32_t width, int32_t height);
    bool (*setupRenderState)();
    bool (*drawFrame)();
};
extern ShellHooks shellHooks;

// Registers the class, switches the display mode when asked, creates the window and a
// current GL context, then sets up the view and loads the assets. On failure the user has
// seen one message box and whatever had been created is torn down.
bool openWindow(const char* title, int32_t width, int32_t height, int32_t bitsPerPixel,
                bool fullscreen);
// Safe with any subset of the handles held; reports each failure and goes on.
void closeWindow();

intptr_t windowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Start-up question, first window, frame loop, F1 toggle and shut-down. Returns the exit
// code of the process.
int runDemo();

// Back to the state at process start (handles null, flags and keys as initialised).
void resetShellState();
