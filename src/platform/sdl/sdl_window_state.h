// Internals of the SDL2 windowing backend, shared by its .cpp files: the handle records,
// the one state struct and the helpers that turn SDL's world into the Windows-shaped one.
#pragma once

#include "platform/registry/message_queue.h"
#include "platform/registry/window_registry.h"
#include "platform/window.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformDeviceContext {
    PlatformWindow* window;
};

struct PlatformRenderContext {
    SDL_GLContext context;
    PlatformWindow* window; // the window whose device context made it
};

struct PlatformWindow {
    SDL_Window* sdlWindow;
    const RegisteredClass* windowClass;
    WindowProcedure procedure;
    uint32_t style;
    int32_t clientWidth;
    int32_t clientHeight;
    bool fullscreen;
    bool deviceContextTaken;
    int32_t pixelFormat; // 0 until setPixelFormat
    PlatformDeviceContext deviceContext;
};

struct SdlWindowState {
    bool videoReady;
    WindowRegistry registry; // classes and live windows
    PlatformWindow* focus;
    // A full-screen mode granted by changeDisplayMode and not yet restored.
    bool modeChanged;
    SDL_DisplayMode grantedMode;
    // Windows keeps a per-thread display counter; the cursor shows while it is >= 0.
    int32_t cursorCounter;
    bool quitPosted;
    int32_t quitCode;
    // Messages made from SDL events, waiting for peekMessage (a ring).
    MessageQueue queue;
};

extern SdlWindowState sdlWindowState;

// Starts SDL's video subsystem once; false (with SDL's error) when no display is reachable.
bool ensureSdlVideo();

// The record of a live window made by createWindow, or null.
PlatformWindow* windowFromSdl(SDL_Window* sdlWindow);
PlatformWindow* windowFromId(uint32_t windowId);
bool isLiveWindow(PlatformWindow* window);
// The live window a device context belongs to, or null.
PlatformWindow* liveWindowOf(DeviceContext dc);

// Appends a message for peekMessage; drops it when the ring is full.
void queueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Removes every waiting message addressed to window (it is being destroyed).
void dropWindowMessages(WindowHandle window);

// Frame thickness that adjustWindowRect adds around a client area for a style, and that
// createWindow takes off again.
struct FrameInsets {
    int32_t left, top, right, bottom;
};
FrameInsets frameInsetsForStyle(uint32_t style);

// Windows virtual-key code for an SDL keycode; 0 when the key has none.
uint8_t virtualKeyFromSdl(SDL_Keycode key);

// Windows-1252 text to UTF-8. Bytes Windows leaves undefined keep their own code point.
std::string windows1252ToUtf8(const char* text);

// SDL message-box flags and buttons for a Windows box type; answers are ANSWER_*.
struct MessageBoxLayout {
    uint32_t flags;
    int buttonCount;
    SDL_MessageBoxButtonData buttons[2];
    int closeAnswer; // the answer when the box is closed without a button
};
MessageBoxLayout messageBoxLayout(uint32_t type);
