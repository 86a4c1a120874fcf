// openWindow and closeWindow: the call sequence, every failing step and its tear-down.
#include "shell_fixture.h"

#include <cstring>

namespace {

// Golden log of a windowed openWindow at 640x480x16. There is no display change or cursor hiding,
// and the window is 8 wider and 28 taller than the client area. The view and render-state hooks
// run last, after the context is current.
const std::vector<std::string> WINDOWED_OPEN = {
    "moduleHandle()",
    "registerWindowClass(OpenGL)",
    "adjustWindowRect(0, 0, 640, 480, 0xcf0000, no menu, 0x40100)",
    "createWindow(Quillo (Brannoc version), 0x6cf0000, 0x40100, 0, 0, 648x508)",
    "getDeviceContext(window)",
    "choosePixelFormat(16 bits, 16 depth, 0x25)",
    "setPixelFormat(1)",
    "createRenderContext(dc)",
    "makeRenderContextCurrent(dc, rc)",
    "showWindow(window)",
    "setForegroundWindow(window)",
    "setFocus(window)",
    "resizeView(640x480)",
    "setupRenderState",
};

// Golden log of the full-screen open. The display mode changes and the cursor is hidden before the
// window rect is adjusted, and the window is created at exactly the client size.
const std::vector<std::string> FULLSCREEN_OPEN = {
    "moduleHandle()",
    "registerWindowClass(OpenGL)",
    "changeDisplayMode(640x480x16, 4)",
    "showCursor(0)",
    "adjustWindowRect(0, 0, 640, 480, 0x80000000, no menu, 0x40000)",
    "createWindow(Quillo (Brannoc version), 0x86000000, 0x40000, 0, 0, 640x480)",
    "getDeviceContext(window)",
    "choosePixelFormat(16 bits, 16 depth, 0x25)",
    "setPixelFormat(1)",
    "createRenderContext(dc)",
    "makeRenderContextCurrent(dc, rc)",
    "showWindow(window)",
    "setForegroundWindow(window)",
    "setFocus(window)",
    "resizeView(640x480)",
    "setupRenderState",
};

// The literal is split after each hex escape because an escape takes every following hex digit, so
// \xE9 directly followed by "cran" would also swallow the c.
const char* const FALLBACK_QUESTION = "Beh on peut en plein \xE9"
                                      "cran. On se met en fen\xEA"
                                      "tre ?";

// Checks that the shell's three handles are null, that no window is current in the fake, and that
// the cursor counter is back at zero, meaning every hide was matched by a show.
void expectNothingHeld() {
    EXPECT_EQ(windowHandle, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(fakeCurrentWindow(), nullptr);
    EXPECT_EQ(fakeCursorCounter(), 0);
}

} // namespace

// Opens windowed and checks the log, focus, registered class and pixel-format request. Then opens
// full screen and checks the display-mode request and the close sequence.
TEST_F(ShellTest, OpensWindowedAndFullscreenInOrder) {
    ASSERT_TRUE(openWindow(TITLE, 640, 480, 16, false));
    EXPECT_EQ(fakeCalls(), WINDOWED_OPEN);
    EXPECT_FALSE(fullscreenMode);
    EXPECT_EQ(focusedWindow(), windowHandle);
    EXPECT_TRUE(fakeMessageBoxes().empty());

    const WindowClass* windowClass = fakeRegisteredClass();
    ASSERT_NE(windowClass, nullptr);
    EXPECT_EQ(windowClass->style, 0x23u);
    EXPECT_EQ(windowClass->procedure, &windowProc);
    EXPECT_EQ(windowClass->icon, 32517);
    EXPECT_EQ(windowClass->cursor, 32512);
    EXPECT_FALSE(windowClass->background);
    EXPECT_EQ(windowClass->menuName, nullptr);
    const PixelFormatRequest& format = fakeLastPixelFormat();
    EXPECT_EQ(format.size, 40);
    EXPECT_EQ(format.version, 1);
    EXPECT_EQ(format.pixelType, PIXEL_TYPE_RGBA);
    EXPECT_EQ(format.stencilBits, 0);
    EXPECT_EQ(format.auxBuffers, 0);

    closeWindow();
    // Clearing the fake log and the shell state lets the full-screen open be compared against its
    // golden log from an empty start.
    fakeReset();
    resetShellState();
    ASSERT_TRUE(openWindow(TITLE, 640, 480, 16, true));
    EXPECT_EQ(fakeCalls(), FULLSCREEN_OPEN);
    EXPECT_TRUE(fullscreenMode);
    // The full-screen open hid the cursor once, taking the counter to -1.
    EXPECT_EQ(fakeCursorCounter(), -1);
    const DisplayModeRequest& mode = fakeLastDisplayMode();
    EXPECT_EQ(mode.fields, 0x1C0000u); // bits per pixel, width and height; no refresh rate
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.height, 480u);
    EXPECT_EQ(mode.bitsPerPixel, 16u);

    // Log length before closing, so callsFrom returns only closeWindow's calls.
    size_t mark = fakeCalls().size();
    closeWindow();
    // Close restores the display and cursor first, then releases what open built in reverse order
    // and unregisters the class last.
    EXPECT_EQ(callsFrom(mark), (std::vector<std::string>{
                                   "changeDisplayMode(null, 0)",
                                   "showCursor(1)",
                                   "makeRenderContextCurrent(null, null)",
                                   "deleteRenderContext(rc)",
                                   "releaseDeviceContext(window, dc)",
                                   "destroyWindow(window)",
                                   "unregisterWindowClass(OpenGL)",
                               }));
    expectNothingHeld();
    EXPECT_EQ(fakeRegisteredClass(), nullptr);
    EXPECT_TRUE(fakeMessageBoxes().empty());
}

// Each step from the window on fails in turn, windowed and after a successful switch to
// full screen: the half-built window is torn down (display and cursor restored first) and
// then the error is shown.
TEST_F(ShellTest, FailureAfterTheWindowExistsTearsDownThenReports) {
    struct Case {
        const char* failingCall;
        const char* text;
        std::vector<std::string> tearDown;
    };
    // For makeRenderContextCurrent the tear-down calls it again with nulls, and that call must
    // succeed, since only one message box is allowed.
    const std::vector<Case> cases = {
        {"createWindow", "Window Creation planted.", {"unregisterWindowClass(OpenGL)"}},
        {"getDeviceContext",
         "Device Context planted.",
         {"destroyWindow(window)", "unregisterWindowClass(OpenGL)"}},
        {"choosePixelFormat",
         "PixelFormat planted.",
         {"releaseDeviceContext(window, dc)", "destroyWindow(window)",
          "unregisterWindowClass(OpenGL)"}},
        {"setPixelFormat",
         "PixelFormat planted.",
         {"releaseDeviceContext(window, dc)", "destroyWindow(window)",
          "unregisterWindowClass(OpenGL)"}},
        {"createRenderContext",
         "RC planted.",
         {"releaseDeviceContext(window, dc)", "destroyWindow(window)",
          "unregisterWindowClass(OpenGL)"}},
        {"makeRenderContextCurrent",
         "RC planted.",
         {"makeRenderContextCurrent(null, null)", "deleteRenderContext(rc)",
          "releaseDeviceContext(window, dc)", "destroyWindow(window)",
          "unregisterWindowClass(OpenGL)"}},
    };
    // Six failing steps times two modes gives twelve runs, each on freshly reset fake and shell
    // state.
    for (const Case& c : cases) {
        for (bool fullscreen : {false, true}) {
            SCOPED_TRACE(std::string(c.failingCall) + (fullscreen ? " full screen" : " windowed"));
            fakeReset();
            resetShellState();
            fakeFailCall(c.failingCall);
            EXPECT_FALSE(openWindow(TITLE, 640, 480, 16, fullscreen));

            const std::vector<std::string>& golden = fullscreen ? FULLSCREEN_OPEN : WINDOWED_OPEN;
            // Finds the failing step in the golden log by name prefix; the expected log is the
            // golden log up to and including that step.
            size_t failedAt = 0;
            while (golden[failedAt].compare(0, strlen(c.failingCall), c.failingCall) != 0)
                failedAt++;
            std::vector<std::string> expected(golden.begin(), golden.begin() + long(failedAt) + 1);
            // A full-screen open has already changed the display and hidden the cursor, so both
            // are undone before the handles are released.
            if (fullscreen) {
                expected.push_back("changeDisplayMode(null, 0)");
                expected.push_back("showCursor(1)");
            }
            expected.insert(expected.end(), c.tearDown.begin(), c.tearDown.end());
            // The error box comes only after the whole tear-down.
            expected.push_back(std::string("messageBox(ERROR: ") + c.text + ")");
            EXPECT_EQ(fakeCalls(), expected);

            ASSERT_EQ(fakeMessageBoxes().size(), 1u);
            const FakeMessageBox& box = fakeMessageBoxes()[0];
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.caption, "ERROR");
            EXPECT_EQ(box.type, BOX_OK | BOX_ICONEXCLAMATION);
            expectNothingHeld();
            EXPECT_EQ(fakeRegisteredClass(), nullptr);
        }
    }
}

// A failed class registration is reported at once; even with full screen requested, nothing is
// torn down and the display is never touched.
TEST_F(ShellTest, ClassRegistrationFailureReportsWithoutTearDown) {
    fakeFailCall("registerWindowClass");
    EXPECT_FALSE(openWindow(TITLE, 640, 480, 16, true));
    EXPECT_EQ(fakeCalls(), (std::vector<std::string>{
                               "moduleHandle()",
                               "registerWindowClass(OpenGL)",
                               "messageBox(ERROR: Window Class planted.)",
                           }));
    ASSERT_EQ(fakeMessageBoxes().size(), 1u);
    EXPECT_EQ(fakeMessageBoxes()[0].type, BOX_OK | BOX_ICONEXCLAMATION);
}

// With the display change refused, the user gets a yes/no fallback question. No ends the open with
// a stop box, the class still registered and the cursor never hidden.
TEST_F(ShellTest, RefusedDisplayModeAnsweredNoClosesWithClassLeftRegistered) {
    fakeFailCall("changeDisplayMode");
    fakeQueueAnswer(ANSWER_NO);
    EXPECT_FALSE(openWindow(TITLE, 512, 384, 32, true));
    EXPECT_EQ(fakeCalls(), (std::vector<std::string>{
                               "moduleHandle()",
                               "registerWindowClass(OpenGL)",
                               "changeDisplayMode(512x384x32, 4)",
                               std::string("messageBox(Quillo: ") + FALLBACK_QUESTION + ")",
                               "messageBox(ERROR: Bon, on ferme.)",
                           }));
    ASSERT_EQ(fakeMessageBoxes().size(), 2u);
    EXPECT_EQ(fakeMessageBoxes()[0].type, BOX_YESNO | BOX_ICONEXCLAMATION);
    EXPECT_EQ(fakeMessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(fakeMessageBoxes()[1].type, BOX_OK | BOX_ICONSTOP);
    EXPECT_NE(fakeRegisteredClass(), nullptr);
    EXPECT_EQ(fakeCursorCounter(), 0);
}

// Answering Yes falls back to windowed: the rect and window use the windowed flags, giving a
// 520x412 window for a 512x384 client. The cursor stays visible and the question is the only box.
TEST_F(ShellTest, RefusedDisplayModeAnsweredYesOpensWindowed) {
    fakeFailCall("changeDisplayMode");
    fakeQueueAnswer(ANSWER_YES);
    ASSERT_TRUE(openWindow(TITLE, 512, 384, 32, true));
    EXPECT_FALSE(fullscreenMode);
    EXPECT_EQ(countCalls("adjustWindowRect(0, 0, 512, 384, 0xcf0000, no menu, 0x40100)"), 1);
    EXPECT_EQ(countCalls("createWindow(Quillo (Brannoc version), 0x6cf0000, 0x40100, 0, 0, "
                         "520x412)"),
              1);
    EXPECT_EQ(countCalls("showCursor(0)"), 0);
    EXPECT_EQ(fakeMessageBoxes().size(), 1u);

    // Windowed now, so closing leaves the display mode and the cursor alone.
    size_t mark = fakeCalls().size();
    closeWindow();
    EXPECT_EQ(callsFrom(mark).front(), "makeRenderContextCurrent(null, null)");
    EXPECT_EQ(countCallsStartingWith("changeDisplayMode(null"), 0);
}

// Registers the class directly, so closeWindow runs with null handles in windowed mode and
// unregistration is its only step.
TEST_F(ShellTest, CloseWithNoHandlesOnlyUnregistersTheClass) {
    WindowClass windowClass = {};
    windowClass.className = "OpenGL";
    ASSERT_TRUE(registerWindowClass(windowClass));
    // Set explicitly so the close skips the display restore.
    fullscreenMode = false;
    size_t mark = fakeCalls().size();
    closeWindow();
    EXPECT_EQ(callsFrom(mark), std::vector<std::string>{"unregisterWindowClass(OpenGL)"});
    EXPECT_TRUE(fakeMessageBoxes().empty());

    // Nothing registered any more: the attempt fails and says so.
    closeWindow();
    ASSERT_EQ(fakeMessageBoxes().size(), 1u);
    EXPECT_EQ(fakeMessageBoxes()[0].text, "Could Not Unregister Class.");
}

// Every tear-down failure is reported and the remaining steps still run.
TEST_F(ShellTest, CloseReportsEachFailureAndGoesOn) {
    struct Case {
        const char* failingCall;
        const char* text;
    };
    const Case cases[] = {
        {"makeRenderContextCurrent", "DC et RC planted."},
        {"deleteRenderContext", "RC planted."},
        {"releaseDeviceContext", "DC planted."},
        {"destroyWindow", "Could Not Release hWnd."},
        {"unregisterWindowClass", "Could Not Unregister Class."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        fakeReset();
        resetShellState();
        // Each case opens full screen, so the close runs every step, including the display restore
        // and cursor show.
        ASSERT_TRUE(openWindow(TITLE, 640, 480, 16, true));
        size_t mark = fakeCalls().size();
        fakeFailCall(c.failingCall);
        closeWindow();

        std::vector<std::string> expected = {
            "changeDisplayMode(null, 0)",           "showCursor(1)",
            "makeRenderContextCurrent(null, null)", "deleteRenderContext(rc)",
            "releaseDeviceContext(window, dc)",     "destroyWindow(window)",
            "unregisterWindowClass(OpenGL)",
        };
        // The box is expected right after the first step whose name matches the failing call, and
        // the steps after it must still follow.
        for (size_t i = 0; i < expected.size(); i++) {
            if (expected[i].compare(0, strlen(c.failingCall), c.failingCall) == 0) {
                expected.insert(expected.begin() + long(i) + 1,
                                std::string("messageBox(SHUTDOWN ERROR: ") + c.text + ")");
                break;
            }
        }
        EXPECT_EQ(callsFrom(mark), expected);
        ASSERT_EQ(fakeMessageBoxes().size(), 1u);
        EXPECT_EQ(fakeMessageBoxes()[0].caption, "SHUTDOWN ERROR");
        EXPECT_EQ(fakeMessageBoxes()[0].type, BOX_OK | BOX_ICONINFORMATION);
        EXPECT_EQ(fakeMessageBoxes()[0].owner, nullptr);
        // The handles are cleared even when their release failed.
        EXPECT_EQ(windowHandle, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderContext, nullptr);
    }
}
