// windowProc: what each message does to the shell state and what it returns.
#include "shell_fixture.h"

// Each message is sent with a null window on an empty log. The screen-saver and monitor-power
// system commands are swallowed with result 0 and no call. Any other system command or message
// goes to the default procedure. Size messages resize the view from the low word (width) and high
// word (height) of lParam, even when minimised with lParam 0.
TEST_F(ShellTest, WindowProcHandlesItsMessages) {
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        intptr_t result;
        const char* call; // the line the message leaves in the log, or null
    };
    const Case cases[] = {
        {"screen saver", MSG_SYSCOMMAND, 0xF140, 0, 0, nullptr},
        {"monitor power", MSG_SYSCOMMAND, 0xF170, 0, 0, nullptr},
        {"other system command", MSG_SYSCOMMAND, 0xF141, 0, FAKE_DEFAULT_RESULT,
         "defaultWindowProcedure(0x112, 0xf141)"},
        {"close", MSG_CLOSE, 0, 0, 0, "postQuitMessage(0)"},
        {"size", MSG_SIZE, 0, (384 << 16) | 512, 0, "resizeView(512x384)"},
        {"size minimised", MSG_SIZE, 1, 0, 0, "resizeView(0x0)"},
        {"other message", 0x0200, 7, 0, FAKE_DEFAULT_RESULT, "defaultWindowProcedure(0x200, 0x7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeReset();
        EXPECT_EQ(windowProc(nullptr, c.message, c.wParam, c.lParam), c.result);
        if (c.call)
            EXPECT_EQ(fakeCalls(), std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(fakeCalls().empty());
    }
}

// Only the high word of wParam counts: nonzero means minimised and so inactive. The low word is
// ignored, which makes 0x00000000 active.
TEST_F(ShellTest, WindowProcActivationFollowsTheMinimisedWordOnly) {
    struct Case {
        uintptr_t wParam;
        bool active;
    };
    const Case cases[] = {
        {0x00010001, false}, // active but minimised
        {0x00000000, true},  // inactive, not minimised
        {0x00010000, false},
        {0x00000002, true}, // activated by a click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        EXPECT_EQ(windowProc(nullptr, MSG_ACTIVATE, c.wParam, 0), 0);
        EXPECT_EQ(windowActive, c.active);
    }
}

// A key-down sets and a key-up clears only that code's entry; 255 is the last valid index.
TEST_F(ShellTest, WindowProcKeepsTheKeyTable) {
    EXPECT_EQ(windowProc(nullptr, MSG_KEYDOWN, KEY_F1, 0), 0);
    EXPECT_TRUE(keyDown[KEY_F1]);
    EXPECT_EQ(windowProc(nullptr, MSG_KEYDOWN, 255, 0), 0);
    EXPECT_TRUE(keyDown[255]);
    EXPECT_EQ(windowProc(nullptr, MSG_KEYUP, KEY_F1, 0), 0);
    EXPECT_FALSE(keyDown[KEY_F1]);
    EXPECT_TRUE(keyDown[255]);

    // Codes past the table are ignored rather than written beyond it.
    bool before[256];
    // Snapshot of the whole table. It is compared after the out-of-range key-downs to show that no
    // entry changed and nothing was logged.
    std::copy(std::begin(keyDown), std::end(keyDown), before);
    EXPECT_EQ(windowProc(nullptr, MSG_KEYDOWN, 256, 0), 0);
    EXPECT_EQ(windowProc(nullptr, MSG_KEYDOWN, 0x10000, 0), 0);
    EXPECT_TRUE(std::equal(std::begin(keyDown), std::end(keyDown), before));
    EXPECT_TRUE(fakeCalls().empty());
}
