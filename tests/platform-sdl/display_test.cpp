// The SDL backend against a real X screen (run on its own Xvfb by CTest): display-mode
// refusal and acceptance, exact client sizes, the messages of showing a window, key events,
// the quit message and a working GL context.
#include "platform/window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The procedure receives no user data, so messages go into this file-scope vector in arrival
// order; SetUp clears it.
std::vector<WindowMessage> received;

// Records every message with its window and parameters and answers 0 to all of them.
intptr_t recordingProcedure(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    received.push_back({window, message, wParam, lParam});
    return 0;
}

// Registration, window creation and unregistration must all use this same name.
const char* WINDOW_CLASS = "OpenGL";

// SetUp registers the class, starts SDL video and reads display 0's desktop mode. TearDown
// destroys the windows, restores the display mode, unregisters the class and drains the queue, so
// nothing carries over into the next test.
class SdlDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        WindowClass windowClass = {};
        windowClass.style = CLASS_HREDRAW | CLASS_VREDRAW | CLASS_OWNDC;
        windowClass.procedure = recordingProcedure;
        windowClass.className = WINDOW_CLASS;
        ASSERT_TRUE(registerWindowClass(windowClass));
        received.clear();
        // SDL_InitSubSystem and SDL_GetDesktopDisplayMode return 0 on success.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    }
    void TearDown() override {
        for (WindowHandle window : windows) {
            destroyWindow(window);
        }
        // A null request restores the mode; it runs before unregistering so a test that changed
        // the mode leaves nothing behind.
        changeDisplayMode(nullptr, 0);
        // This must follow destroyWindow: a class with a live window cannot be unregistered, as
        // the client-area test shows.
        EXPECT_TRUE(unregisterWindowClass(WINDOW_CLASS, moduleHandle()));
        // Discards anything still queued, such as a quit message, without dispatching it.
        drain();
    }

    // Fields are filled in declaration order: a fixed first value, then bits, width and height.
    static DisplayModeRequest modeRequest(uint32_t width, uint32_t height, uint32_t bits) {
        return {0x1C0000u, bits, width, height};
    }

    // Creates a window the way the shell does: client rect grown, then created at (0,0).
    WindowHandle makeWindow(uint32_t style, int32_t width, int32_t height) {
        // The rect starts as the wanted client area; adjustWindowRect grows it by the frame, and
        // the window is created at the grown width and height.
        WindowRect rect = {0, 0, width, height};
        adjustWindowRect(&rect, style, false, EXSTYLE_APPWINDOW);
        WindowHandle window =
            createWindow(EXSTYLE_APPWINDOW, WINDOW_CLASS, "Quillo (Brannoc version)",
                         style | STYLE_CLIPSIBLINGS | STYLE_CLIPCHILDREN, 0, 0,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, moduleHandle());
        // Only windows that were actually created are remembered for TearDown.
        if (window) {
            windows.push_back(window);
        }
        return window;
    }

    // Pumps until no message waits, dispatching like the shell's loop; a few rounds give
    // the X server time to answer.
    void pump(int rounds = 20) {
        // Each round empties the queue and then waits 10 ms, so the default 20 rounds take about
        // 200 ms in all.
        for (int i = 0; i < rounds; ++i) {
            WindowMessage message;
            while (peekMessage(&message)) {
                // A quit message is recorded here, because this loop never dispatches it to the
                // procedure.
                if (message.message == MSG_QUIT) {
                    received.push_back(message);
                    continue;
                }
                translateMessage(message);
                dispatchMessage(message);
            }
            SDL_Delay(10);
        }
    }
    // Empties the queue without dispatching, so the procedure and received stay untouched.
    void drain() {
        WindowMessage message;
        while (peekMessage(&message)) {}
    }
    // The SDL window behind the one shown window (the backend keeps its records private).
    static SDL_Window* shownSdlWindow() {
        // Probes window IDs 1 to 63 and returns the first shown window; the tests show one window
        // at a time, so this is the one under test.
        for (uint32_t id = 1; id < 64; ++id) {
            SDL_Window* candidate = SDL_GetWindowFromID(id);
            if (candidate && (SDL_GetWindowFlags(candidate) & SDL_WINDOW_SHOWN)) {
                return candidate;
            }
        }
        return nullptr;
    }
    int count(uint32_t message) const {
        int n = 0;
        for (const WindowMessage& m : received) {
            n += m.message == message;
        }
        return n;
    }

    SDL_DisplayMode desktop = {};
    std::vector<WindowHandle> windows;
};

// Only the screen's own size is accepted, so half of it must be refused.
TEST_F(SdlDisplay, RefusesSizesTheScreenDoesNotOfferAndAcceptsItsOwn) {
    // Xvfb offers exactly its screen size.
    DisplayModeRequest half = modeRequest(desktop.w / 2, desktop.h / 2, 32);
    EXPECT_EQ(changeDisplayMode(&half, DISPLAY_FULLSCREEN), DISPLAY_CHANGE_FAILED);
    // The 512x384 refusal is checked only when the desktop has a different size, since a request
    // matching the desktop is accepted.
    if (desktop.w != 512 || desktop.h != 384) {
        DisplayModeRequest toggle = modeRequest(512, 384, 32);
        EXPECT_EQ(changeDisplayMode(&toggle, DISPLAY_FULLSCREEN), DISPLAY_CHANGE_FAILED);
    }
    // The depth does not have to match: a 16-bit request on a 24-bit screen is granted.
    DisplayModeRequest exact = modeRequest(desktop.w, desktop.h, 16);
    EXPECT_EQ(changeDisplayMode(&exact, DISPLAY_FULLSCREEN), DISPLAY_CHANGE_SUCCESSFUL);
    EXPECT_EQ(changeDisplayMode(nullptr, 0), DISPLAY_CHANGE_SUCCESSFUL);
}

TEST_F(SdlDisplay, PopupAfterGrantedChangeCoversTheScreenUntilRestored) {
    DisplayModeRequest exact = modeRequest(desktop.w, desktop.h, 32);
    ASSERT_EQ(changeDisplayMode(&exact, DISPLAY_FULLSCREEN), DISPLAY_CHANGE_SUCCESSFUL);
    WindowHandle window = makeWindow(STYLE_POPUP, desktop.w, desktop.h);
    ASSERT_NE(window, nullptr);
    showWindow(window);
    pump();
    SDL_Window* sdlWindow = shownSdlWindow();
    ASSERT_NE(sdlWindow, nullptr);
    // A popup created at desktop size after a granted change is shown fullscreen, at exactly the
    // desktop size.
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);

    // Restoring the mode clears the fullscreen flag on the same window.
    EXPECT_EQ(changeDisplayMode(nullptr, 0), DISPLAY_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(SdlDisplay, WindowedClientAreaIsTheRequestedSizeAndShowingReportsIt) {
    WindowHandle window = makeWindow(STYLE_OVERLAPPEDWINDOW, 512, 384);
    ASSERT_NE(window, nullptr);
    DeviceContext dc = getDeviceContext(window);
    ASSERT_NE(dc, nullptr);
    // This asks for a double-buffered RGBA format for the window; the depth check below expects at
    // least 16 bits.
    PixelFormatRequest request = {40,
                                  1,
                                  PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL | PIXEL_DOUBLEBUFFER,
                                  PIXEL_TYPE_RGBA,
                                  32,
                                  16,
                                  0,
                                  0,
                                  PIXEL_MAIN_PLANE};
    int32_t format = choosePixelFormat(dc, request);
    // A format of 0 means no match was found.
    ASSERT_NE(format, 0);
    ASSERT_TRUE(setPixelFormat(dc, format, request));
    RenderContext rc = createRenderContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(makeRenderContextCurrent(dc, rc));
    showWindow(window);
    setForegroundWindow(window);
    setFocus(window);
    EXPECT_EQ(focusedWindow(), window);
    pump();

    // Showing tells the procedure the client size and that the window is active, not
    // minimised.
    bool sawSize = false, sawActivate = false;
    // Every recorded message must belong to this window.
    for (const WindowMessage& m : received) {
        EXPECT_EQ(m.window, window);
        if (m.message == MSG_SIZE) {
            sawSize = true;
            // lParam packs the width in its low 16 bits and the height in the next 16: 512 | 384
            // << 16.
            EXPECT_EQ(m.lParam & 0xFFFF, 512);
            EXPECT_EQ((m.lParam >> 16) & 0xFFFF, 384);
        }
        if (m.message == MSG_ACTIVATE) {
            sawActivate = true;
            // A zero high word in wParam means not minimised; the minimising test expects it to be
            // non-zero.
            EXPECT_EQ(m.wParam >> 16, 0u);
        }
    }
    EXPECT_TRUE(sawSize);
    EXPECT_TRUE(sawActivate);

    // The drawable GL renders into is the client area, and the context draws into it.
    GLint viewport[4] = {};
    // Indices 2 and 3 of the viewport hold its width and height.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    EXPECT_EQ(viewport[3], 384);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // After the clear to red, the centre pixel (256, 192) must read back as full red with no
    // green.
    glReadPixels(256, 192, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_TRUE(swapBuffers(dc));

    EXPECT_TRUE(makeRenderContextCurrent(nullptr, nullptr));
    // Unbinding through the backend leaves SDL with no current GL context.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_TRUE(deleteRenderContext(rc));
    EXPECT_TRUE(releaseDeviceContext(window, dc));
    // A second release of the same device context fails.
    EXPECT_FALSE(releaseDeviceContext(window, dc));
    // A class with a live window cannot be unregistered.
    EXPECT_FALSE(unregisterWindowClass(WINDOW_CLASS, moduleHandle()));
}

TEST_F(SdlDisplay, KeysArriveAsVirtualKeysWithRepeatsAsFurtherKeyDowns) {
    WindowHandle window = makeWindow(STYLE_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(window, nullptr);
    showWindow(window);
    pump(5);
    // Messages from showing the window are cleared, so only the pushed keys remain.
    received.clear();

    SDL_Window* sdlWindow = shownSdlWindow();
    ASSERT_NE(sdlWindow, nullptr);
    // Builds a key event aimed at this window, taking the scancode from the keycode, and queues it
    // for the next pump.
    auto push = [&](uint32_t type, SDL_Keycode key, uint8_t repeat) {
        SDL_Event event = {};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(sdlWindow);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
    };
    push(SDL_KEYDOWN, SDLK_F1, 0);
    // A repeated press arrives as a further key-down, as the expected list shows.
    push(SDL_KEYDOWN, SDLK_F1, 1);
    push(SDL_KEYUP, SDLK_F1, 0);
    push(SDL_KEYDOWN, SDLK_AUDIOPLAY, 0); // no virtual key: dropped
    push(SDL_KEYDOWN, SDLK_ESCAPE, 0);
    pump(2);

    std::vector<std::pair<uint32_t, uintptr_t>> keys;
    for (const WindowMessage& m : received) {
        if (m.message == MSG_KEYDOWN || m.message == MSG_KEYUP) {
            keys.push_back({m.message, m.wParam});
        }
    }
    std::vector<std::pair<uint32_t, uintptr_t>> expected = {{MSG_KEYDOWN, KEY_F1},
                                                            {MSG_KEYDOWN, KEY_F1},
                                                            {MSG_KEYUP, KEY_F1},
                                                            {MSG_KEYDOWN, KEY_ESCAPE}};
    EXPECT_EQ(keys, expected);
}

TEST_F(SdlDisplay, QuitComesAfterWaitingMessagesWithItsCodeAndOnlyOnce) {
    WindowHandle window = makeWindow(STYLE_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(window, nullptr);
    showWindow(window);
    // The quit is posted after showing, so the size message the show queued must come before it.
    postQuitMessage(3);
    pump(5);
    int quitAt = -1, sizeAt = -1;
    for (size_t i = 0; i < received.size(); ++i) {
        // Only the first quit counts for the order check; its wParam carries the code 3 given to
        // postQuitMessage.
        if (received[i].message == MSG_QUIT && quitAt < 0) {
            quitAt = static_cast<int>(i);
            EXPECT_EQ(received[i].wParam, 3u);
        }
        if (received[i].message == MSG_SIZE && sizeAt < 0) {
            sizeAt = static_cast<int>(i);
        }
    }
    // Pumping five rounds still yields only one quit message.
    EXPECT_EQ(count(MSG_QUIT), 1);
    ASSERT_GE(sizeAt, 0);
    EXPECT_GT(quitAt, sizeAt); // the show messages waiting before it came first
}

// The window's close button and a quit request from outside each reach the procedure as
// one close message, which the shell turns into its quit.
TEST_F(SdlDisplay, CloseButtonAndExternalQuitRequestCloseTheWindow) {
    WindowHandle window = makeWindow(STYLE_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(window, nullptr);
    showWindow(window);
    pump(5);
    SDL_Window* sdlWindow = shownSdlWindow();
    ASSERT_NE(sdlWindow, nullptr);
    // Both cases run against the same window; received is cleared each time, so each case must
    // produce exactly one close message.
    for (bool closeButton : {true, false}) {
        SCOPED_TRACE(closeButton ? "close button" : "quit request");
        received.clear();
        SDL_Event event = {};
        if (closeButton) {
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = SDL_GetWindowID(sdlWindow);
            event.window.event = SDL_WINDOWEVENT_CLOSE;
        } else {
            event.type = SDL_QUIT;
        }
        SDL_PushEvent(&event);
        pump(2);
        EXPECT_EQ(count(MSG_CLOSE), 1);
        for (const WindowMessage& m : received) {
            if (m.message == MSG_CLOSE) {
                EXPECT_EQ(m.window, window);
            }
        }
    }
}

TEST_F(SdlDisplay, MinimisingReportsTheMinimisedStateAndAZeroSize) {
    WindowHandle window = makeWindow(STYLE_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(window, nullptr);
    showWindow(window);
    pump(5);
    received.clear();
    SDL_Window* sdlWindow = shownSdlWindow();
    ASSERT_NE(sdlWindow, nullptr);
    // Xvfb has no window manager to iconify windows, so the event SDL would send is pushed.
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdlWindow);
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    pump(1);
    bool minimisedActivate = false, zeroSize = false;
    for (const WindowMessage& m : received) {
        // A non-zero high word in wParam marks the window as minimised; an lParam of 0 is a size
        // of 0 x 0.
        minimisedActivate |= m.message == MSG_ACTIVATE && (m.wParam >> 16) != 0;
        zeroSize |= m.message == MSG_SIZE && m.lParam == 0;
    }
    EXPECT_TRUE(minimisedActivate);
    EXPECT_TRUE(zeroSize);

    received.clear();
    // The same event is reused with only the kind changed, so it still targets this window.
    event.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&event);
    pump(1);
    bool restoredActivate = false, fullSize = false;
    for (const WindowMessage& m : received) {
        restoredActivate |= m.message == MSG_ACTIVATE && (m.wParam >> 16) == 0;
        // The restored size must again be 320 x 240, packed low and high as in lParam.
        fullSize |= m.message == MSG_SIZE && (m.lParam & 0xFFFF) == 320 &&
                    ((m.lParam >> 16) & 0xFFFF) == 240;
    }
    EXPECT_TRUE(restoredActivate);
    EXPECT_TRUE(fullSize);
}

TEST_F(SdlDisplay, CursorFollowsTheWindowsDisplayCounter) {
    // The counter starts at 0; each hide subtracts one and each show adds one, and the SDL cursor
    // is shown only while the counter is at 0 or above.
    EXPECT_EQ(showCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(showCursor(false), -2);
    EXPECT_EQ(showCursor(true), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE); // still hidden: counter below 0
    EXPECT_EQ(showCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

} // namespace
