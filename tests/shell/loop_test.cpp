// runDemo: the start-up question, the frame loop's keys, minimising, quitting, the F1 toggle.
#include "shell_fixture.h"

namespace {

// Posts a key-down with the key code as its parameter. runDemo's message pump hands it to the
// window procedure, which marks the key in keyDown before the next drawing pass.
void pressKey(uint8_t key) {
    fakePostMessage(MSG_KEYDOWN, key, 0);
}

// Filters the fake's call log down to the createWindow lines, in call order. 13 is the length of
// the prefix "createWindow(", so only that call name matches.
std::vector<std::string> createdWindows() {
    std::vector<std::string> windows;
    for (const auto& call : fakeCalls())
        if (call.compare(0, 13, "createWindow(") == 0) windows.push_back(call);
    return windows;
}

} // namespace

// Runs runDemo once per answer to the start-up box. Yes must switch the display to 640x480x16
// before the window opens and No must not. Either way the question box has no owner, and the run
// ends with the class unregistered and the cursor counter back at zero.
TEST_F(ShellTest, StartupQuestionChoosesTheFirstWindowsMode) {
    for (int32_t answer : {ANSWER_YES, ANSWER_NO}) {
        SCOPED_TRACE(answer);
        // Both resets are needed because the fixture's SetUp ran only once for the two runs in
        // this loop.
        fakeReset();
        resetShellState();
        fakeQueueAnswer(answer);
        pressKey(KEY_ESCAPE);
        fakeQueueIdle();
        EXPECT_EQ(runDemo(), 0);

        ASSERT_FALSE(fakeMessageBoxes().empty());
        const FakeMessageBox& question = fakeMessageBoxes()[0];
        EXPECT_EQ(question.owner, nullptr);
        EXPECT_EQ(question.text, "Would You Like To Run In Fullscreen Mode?");
        EXPECT_EQ(question.caption, "Start FullScreen?");
        EXPECT_EQ(question.type, BOX_YESNO | BOX_ICONQUESTION);
        // A bool is compared against a count, so this expects exactly one mode change for Yes and
        // none for No.
        EXPECT_EQ(countCalls("changeDisplayMode(640x480x16, 4)"), answer == ANSWER_YES);
        EXPECT_EQ(countCalls("choosePixelFormat(16 bits, 16 depth, 0x25)"), 1);
        EXPECT_EQ(countCalls("resizeView(640x480)"), 1);
        EXPECT_EQ(fakeCalls().back(), "unregisterWindowClass(OpenGL)");
        EXPECT_EQ(fakeCursorCounter(), 0);
    }
}

// The two idle passes each draw and present. The pass that sees Escape draws a third frame but
// returns before presenting, giving 3 drawFrame lines against 2 swaps.
TEST_F(ShellTest, EscapeEndsThePassWithoutPresentingItsFrame) {
    fakeQueueIdle(2);
    pressKey(KEY_ESCAPE);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(countCalls("drawFrame"), 3);
    EXPECT_EQ(fakeSwapCount(), 2);
    EXPECT_EQ(countCalls("unregisterWindowClass(OpenGL)"), 1);
    EXPECT_EQ(fakeCurrentWindow(), nullptr);
}

// With the frame routine returning false, the first pass stops: it drew once, never presented, and
// the window was closed once.
TEST_F(ShellTest, FrameRoutineAskingToStopEndsLikeEscape) {
    drawResult = false;
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(countCalls("drawFrame"), 1);
    EXPECT_EQ(fakeSwapCount(), 0);
    EXPECT_EQ(countCalls("unregisterWindowClass(OpenGL)"), 1);
}

// Each F1 key-down toggles once, always to 512 x 384 x 32; holding the key without new
// key-down messages does not toggle again.
TEST_F(ShellTest, F1TogglesModeAtTheSecondSize) {
    // Traced swaps: the opening idle pass presents (1). The F1 pass presents (2), then re-creates
    // the window full screen. The two idle passes after it present (3, 4) without toggling. The
    // second F1 pass presents (5) and returns to windowed. The Escape pass draws without
    // presenting.
    fakeQueueAnswer(ANSWER_NO);
    fakeQueueIdle();
    pressKey(KEY_F1);
    fakeQueueIdle(3);
    pressKey(KEY_F1);
    fakeQueueIdle();
    pressKey(KEY_ESCAPE);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);

    // Windowed windows are larger than the client size by what adjustWindowRect reports, 8 across
    // and 28 down (640x480 to 648x508, 512x384 to 520x412). The full-screen window is created at
    // exactly 512x384.
    EXPECT_EQ(createdWindows(),
              (std::vector<std::string>{
                  "createWindow(Quillo (Brannoc version), 0x6cf0000, 0x40100, 0, 0, 648x508)",
                  "createWindow(Quillo (Brannoc version), 0x86000000, 0x40000, 0, 0, 512x384)",
                  "createWindow(Quillo (Brannoc version), 0x6cf0000, 0x40100, 0, 0, 520x412)",
              }));
    EXPECT_EQ(countCalls("changeDisplayMode(512x384x32, 4)"), 1);
    EXPECT_EQ(countCalls("choosePixelFormat(32 bits, 16 depth, 0x25)"), 2);
    EXPECT_EQ(countCalls("resizeView(512x384)"), 2);
    EXPECT_EQ(countCalls("setupRenderState"), 3);
    // Three unregistrations: one in each toggle's close and one at exit. The display is restored
    // only once because the exit happens windowed.
    EXPECT_EQ(countCalls("unregisterWindowClass(OpenGL)"), 3);
    EXPECT_EQ(countCalls("changeDisplayMode(null, 0)"), 1);
    EXPECT_EQ(fakeCursorCounter(), 0);
    EXPECT_FALSE(fullscreenMode);
    // The toggle pass presents before it re-creates the window.
    EXPECT_EQ(fakeSwapCount(), 5);
}

// F1 and Escape both arrive before the single idle pass. That pass draws, skips presenting because
// of Escape, still carries out the toggle, and only then exits, so a full-screen window is opened
// just to be closed.
TEST_F(ShellTest, F1AndEscapeInOnePassRecreateThenExit) {
    fakeQueueAnswer(ANSWER_NO);
    pressKey(KEY_F1);
    pressKey(KEY_ESCAPE);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);

    const std::vector<std::string> calls = fakeCalls();
    size_t draw = 0;
    while (calls[draw] != "drawFrame") draw++;
    std::vector<std::string> after(calls.begin() + long(draw) + 1, calls.end());
    EXPECT_EQ(after, (std::vector<std::string>{
                         // The toggle: close the windowed window, open full screen.
                         "makeRenderContextCurrent(null, null)",
                         "deleteRenderContext(rc)",
                         "releaseDeviceContext(window, dc)",
                         "destroyWindow(window)",
                         "unregisterWindowClass(OpenGL)",
                         "moduleHandle()",
                         "registerWindowClass(OpenGL)",
                         "changeDisplayMode(512x384x32, 4)",
                         "showCursor(0)",
                         "adjustWindowRect(0, 0, 512, 384, 0x80000000, no menu, 0x40000)",
                         "createWindow(Quillo (Brannoc version), 0x86000000, 0x40000, 0, 0, "
                         "512x384)",
                         "getDeviceContext(window)",
                         "choosePixelFormat(32 bits, 16 depth, 0x25)",
                         "setPixelFormat(1)",
                         "createRenderContext(dc)",
                         "makeRenderContextCurrent(dc, rc)",
                         "showWindow(window)",
                         "setForegroundWindow(window)",
                         "setFocus(window)",
                         "resizeView(512x384)",
                         "setupRenderState",
                         // Then the exit.
                         "changeDisplayMode(null, 0)",
                         "showCursor(1)",
                         "makeRenderContextCurrent(null, null)",
                         "deleteRenderContext(rc)",
                         "releaseDeviceContext(window, dc)",
                         "destroyWindow(window)",
                         "unregisterWindowClass(OpenGL)",
                     }));
    EXPECT_EQ(fakeSwapCount(), 0);
}

TEST_F(ShellTest, MinimisedWindowPresentsWithoutDrawing) {
    // A nonzero high word in the activation parameter means minimised. The three passes that
    // follow present without calling drawFrame, the restored pass draws and presents, and the
    // Escape pass only draws: 2 draws, 4 swaps.
    fakePostMessage(MSG_ACTIVATE, 0x00010000, 0); // minimised
    fakeQueueIdle(3);
    fakePostMessage(MSG_ACTIVATE, 0x00000001, 0); // restored and active
    fakeQueueIdle();
    pressKey(KEY_ESCAPE);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(countCalls("drawFrame"), 2);
    EXPECT_EQ(fakeSwapCount(), 4);
}

// Each pass of a minimised window ends in a blocking wait for the next message, after the
// F1 toggle of that pass; a visible window never waits.
TEST_F(ShellTest, MinimisedWindowWaitsForMessagesInsteadOfSpinning) {
    // Traced swaps: one visible pass, three minimised passes, the minimised F1 pass and two
    // restored passes all present, 7 in all. The Escape pass draws without presenting.
    fakeQueueIdle();
    fakePostMessage(MSG_ACTIVATE, 0x00010000, 0); // minimised
    fakeQueueIdle(3);
    pressKey(KEY_F1);
    fakeQueueIdle();
    fakePostMessage(MSG_ACTIVATE, 0x00000001, 0); // restored and active
    fakeQueueIdle(2);
    pressKey(KEY_ESCAPE);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);

    std::vector<std::string> passes;
    for (const auto& call : fakeCalls()) {
        if (call == "drawFrame" || call == "waitMessage") passes.push_back(call);
        if (call.compare(0, 13, "createWindow(") == 0) passes.push_back("createWindow");
    }
    EXPECT_EQ(passes, (std::vector<std::string>{
                          "createWindow", "drawFrame",                 // visible
                          "waitMessage", "waitMessage", "waitMessage", // minimised
                          "createWindow", "waitMessage",               // F1, minimised
                          "drawFrame", "drawFrame", "drawFrame",       // restored
                      }));
    EXPECT_EQ(fakeSwapCount(), 7);
}

TEST_F(ShellTest, QuitMessageEndsWithItsCodeAndClosesOnce) {
    struct Case {
        const char* name;
        void (*script)();
        int exitCode;
    };
    const Case cases[] = {
        {"close button", [] { fakePostMessage(MSG_CLOSE, 0, 0); }, 0},
        {"quit code 5", [] { fakePostMessage(MSG_QUIT, 5, 0); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeReset();
        resetShellState();
        fakeQueueIdle();
        // The close button makes the window procedure post quit code 0. The other case posts code
        // 5 directly, and runDemo returns that code.
        c.script();
        pressKey(KEY_ESCAPE); // taken before the quit, but no drawing pass follows
        EXPECT_EQ(runDemo(), c.exitCode);
        // Only the idle pass queued first draws and presents; the single unregistration shows the
        // window was closed once.
        EXPECT_EQ(countCalls("drawFrame"), 1);
        EXPECT_EQ(fakeSwapCount(), 1);
        EXPECT_EQ(countCalls("unregisterWindowClass(OpenGL)"), 1);
        EXPECT_EQ(fakeCurrentWindow(), nullptr);
    }
}

TEST_F(ShellTest, FailedWindowEndsTheProgramWithZero) {
    // The first window.
    fakeFailCall("createWindow");
    // With the first createWindow failing, runDemo still returns 0 and never reaches a drawing
    // pass.
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(countCalls("drawFrame"), 0);
    EXPECT_EQ(fakeSwapCount(), 0);

    // The toggle's window: openWindow has torn it down; no further closeWindow follows.
    fakeReset();
    resetShellState();
    fakeQueueAnswer(ANSWER_NO);
    fakeFailCall("createWindow", 2);
    pressKey(KEY_F1);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(fakeCalls().back(), "messageBox(ERROR: Window Creation planted.)");
    // Two unregistrations: the toggle's close of the first window and openWindow's own tear-down
    // of the failed one. That failed full-screen open also restored the display once, leaving the
    // cursor counter at zero.
    EXPECT_EQ(countCalls("unregisterWindowClass(OpenGL)"), 2);
    EXPECT_EQ(countCalls("changeDisplayMode(null, 0)"), 1);
    EXPECT_EQ(fakeCursorCounter(), 0);

    // The toggle to full screen refused and answered No: only the class is left.
    fakeReset();
    resetShellState();
    // Two No answers: one to the start-up question, which keeps the first window windowed, and one
    // to the fallback question when the toggle's display change is refused.
    fakeQueueAnswer(ANSWER_NO);
    fakeQueueAnswer(ANSWER_NO);
    fakeFailCall("changeDisplayMode");
    pressKey(KEY_F1);
    fakeQueueIdle();
    EXPECT_EQ(runDemo(), 0);
    EXPECT_EQ(fakeCalls().back(), "messageBox(ERROR: Bon, on ferme.)");
    EXPECT_NE(fakeRegisteredClass(), nullptr);
    EXPECT_EQ(fakeCurrentWindow(), nullptr);
}
