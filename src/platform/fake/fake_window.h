// Test controls of the fake windowing backend (fake/window.cpp implements every function of
// platform/window.h on top of this state, with no real window and no GL context).
//
// What it does:
// - Records every call in order as one text line, e.g. "registerWindowClass(OpenGL)",
//   "changeDisplayMode(640x480x16, 4)", "changeDisplayMode(null, 0)", "showCursor(0)",
//   "createWindow(Quillo (Brannoc version), 0x6cf0000, 0x40100, 0, 0, 648x508)",
//   "makeRenderContextCurrent(dc, rc)", "makeRenderContextCurrent(null, null)",
//   "messageBox(ERROR: Window Creation planted.)", "swapBuffers". peekMessage,
//   translateMessage and dispatchMessage are not recorded (the loop would flood the log);
//   the window procedure's own effects are. waitMessage is recorded as "waitMessage" and
//   returns at once. A test may add its own lines with fakeRecord.
// - fakeFailCall(name, nth) makes the nth call of that name from now on fail (1: the very
//   next one). A failing call returns null, false, 0 or DISPLAY_CHANGE_FAILED and is still
//   recorded. Only one failure is armed at a time.
// - Message boxes are kept with owner, text, caption and type. Answers come from a queue
//   (fakeQueueAnswer); when it is empty, an OK box answers ANSWER_OK and a Yes/No box
//   answers ANSWER_NO.
// - Messages queued with fakePostMessage are returned by peekMessage one by one, addressed
//   to the newest window. fakeQueueIdle makes peekMessage report "none waiting" once, which
//   gives the frame loop one drawing pass. When the whole script has been used up,
//   peekMessage delivers MSG_QUIT with code FAKE_SCRIPT_END so a loop under test always
//   ends. postQuitMessage queues MSG_QUIT behind the messages waiting before the next idle
//   pass. dispatchMessage calls the procedure of the registered class (the default
//   procedure when none is registered).
// - adjustWindowRect grows an overlapped window by 4 on the sides and bottom and 24 at the
//   top; a popup window keeps its size.
// - The fake never makes a real GL context current.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t { FAKE_SCRIPT_END = 99 };
// What defaultWindowProcedure returns, so tests can tell a message was passed on.
enum : intptr_t { FAKE_DEFAULT_RESULT = 0x5EED };

struct FakeMessageBox {
    WindowHandle owner;
    std::string text;
    std::string caption;
    uint32_t type;
};

// Clears every record, queue, armed failure, registered class, window and focus.
void fakeReset();

const std::vector<std::string>& fakeCalls();
void fakeRecord(const std::string& line);

void fakeFailCall(const char* name, int nth = 1);

const std::vector<FakeMessageBox>& fakeMessageBoxes();
void fakeQueueAnswer(int32_t answer);

void fakePostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
void fakeQueueIdle(int passes = 1);

int fakeSwapCount();
// The current display counter of showCursor (0 at reset).
int32_t fakeCursorCounter();
// The class registered last, valid while it stays registered.
const WindowClass* fakeRegisteredClass();
const PixelFormatRequest& fakeLastPixelFormat();
// The last mode asked of changeDisplayMode (all zero until one was asked).
const DisplayModeRequest& fakeLastDisplayMode();
// The handle of the newest window that still exists, or null.
WindowHandle fakeCurrentWindow();
