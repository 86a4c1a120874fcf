// Internals of the browser backend, shared by its .cpp files: the handle records, the one
// state struct and the calls into the page's script (library_quillo.js). A window is a canvas
// on the page with a WebGL 1 context; everything that has to wait (a frame, a message, an
// answer) unwinds to the browser through ASYNCIFY and resumes where it stopped.
#pragma once

#include "platform/registry/message_queue.h"
#include "platform/registry/window_registry.h"
#include "platform/window.h"

#include <emscripten/html5_webgl.h>

#include <cstddef>
#include <cstdint>

struct PlatformDeviceContext {
    PlatformWindow* window;
};

struct PlatformRenderContext {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
    PlatformWindow* window;
    bool layerReady; // the GL 1.1 layer has been set up on this context
};

struct PlatformWindow {
    int32_t canvasId; // the page's canvas is "#quillo-canvas-<id>"
    const RegisteredClass* windowClass;
    WindowProcedure procedure;
    uint32_t style;
    int32_t clientWidth;
    int32_t clientHeight;
    bool fullscreen;
    bool shown;
    bool deviceContextTaken;
    int32_t pixelFormat; // 0 until setPixelFormat
    PlatformDeviceContext deviceContext;
};

struct WebWindowState {
    bool eventsReady;        // the DOM callbacks are registered
    WindowRegistry registry; // classes and live windows
    PlatformWindow* focus;
    int32_t nextCanvasId;
    // The page went full screen for a changeDisplayMode not yet restored.
    bool modeChanged;
    int32_t cursorCounter;
    bool quitPosted;
    int32_t quitCode;
    // The tab is hidden: the window counts as minimised and no frames are presented.
    bool hidden;
    // The last activation the shell has taken off the queue said minimised: it draws nothing.
    bool minimisedSeen;
    // Frames the shell has drawn, as window.quilloState.frame reports them.
    int32_t framesDrawn;
    // ?stopAt=N: after frame N nothing more is presented (0: no limit).
    int32_t stopAt;
    bool startAnswered; // the start-up question has been asked once
    bool boxOpen;       // a message box waits for its answer: key-downs are its own
    // Messages made from DOM events, waiting for peekMessage (a ring).
    MessageQueue queue;
};

extern WebWindowState webWindowState;

// Registers the key, focus and visibility callbacks once; reads the page's options.
void ensureWebEvents();

bool isLiveWindow(PlatformWindow* window);
// The live window a device context belongs to, or null.
PlatformWindow* liveWindowOf(DeviceContext dc);

// Appends a message for peekMessage and wakes a waiting waitMessage; dropped when full.
void queueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Removes every waiting message addressed to window (it is being destroyed).
void dropWindowMessages(WindowHandle window);

// Windows virtual-key code for a DOM KeyboardEvent.code; 0 when the key has none.
uint8_t virtualKeyFromDomCode(const char* code);

// The page's script (library_quillo.js). Texts handed to it are Windows-1252 bytes; the
// page decodes them. The calls marked "waits" unwind to the browser (ASYNCIFY).
extern "C" {
// A hidden canvas of the drawing size inside the page's screen; false if the page has none.
bool quilloCanvasCreate(int32_t id, int32_t width, int32_t height);
void quilloCanvasShow(int32_t id);
void quilloCanvasRemove(int32_t id);
void quilloSetTitle(const char* windows1252);
void quilloSetCursorVisible(bool visible);
// True when the page has gone (or is going) full screen; false where the browser refuses.
bool quilloEnterFullscreen();
void quilloLeaveFullscreen();
// The waits. Each takes the longest slice it may last (-1: no limit); when the slice runs out
// first it returns WAIT_SLICE_OVER and the wait goes on, continued by the next call of the
// same wait. Call them through waitInBrowser.
// Waits for the next animation frame; ends at once when the tab is or becomes hidden.
int32_t quilloWaitFrame(int32_t sliceMs);
// Waits until quilloWake or milliseconds have passed.
int32_t quilloWaitEvent(int32_t milliseconds, int32_t sliceMs);
// Ends a quilloWaitEvent soon (after the current event handler has returned).
void quilloWake();
// Waits for the overlay's answer: ANSWER_* of the button clicked.
int32_t quilloAskBox(const char* text, const char* caption, bool yesNo, int32_t icon,
                     int32_t sliceMs);
// A URL option's number, or fallback when absent or not a number.
int32_t quilloNumberOption(const char* name, int32_t fallback);
// ?answer=: 1 yes, 0 no, -1 absent.
int32_t quilloAnswerOption();
// Publishes the count of drawn frames and their mean interval in window.quilloState.
void quilloFrameDrawn(int32_t frame);
}

enum : int32_t { WAIT_SLICE_OVER = -1 };

// How the build shares the page's thread while the program waits in the browser
// (thread_waits.cpp or fiber_system.cpp): how long one slice of a wait may last (-1: all of
// it), and what runs between two slices (the threadless build's fibers that are due).
int32_t waitSliceMilliseconds();
void runBetweenWaits();

// Runs one of the page's waits to its end, in slices where the build wants them; wait is
// called with each slice's length and returns the wait's result or WAIT_SLICE_OVER.
template <typename Wait>
int32_t waitInBrowser(Wait wait) {
    for (;;) {
        runBetweenWaits();
        int32_t result = wait(waitSliceMilliseconds());
        if (result != WAIT_SLICE_OVER) return result;
    }
}
