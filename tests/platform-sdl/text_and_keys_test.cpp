// Windows-1252 to UTF-8, the key table, message-box layouts and frame insets of the SDL
// backend: pure functions, no display needed.
#include "platform/sdl/sdl_window_state.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252ToUtf8, FrenchFallbackQuestionKeepsItsAccents) {
    // The literal is split because a hex escape takes every hex digit after it, so "\xe9" followed
    // directly by "c" would run together into one escape.
    EXPECT_EQ(windows1252ToUtf8("Beh on peut en plein \xe9"
                                "cran. On se met en fen\xeatre ?"),
              "Beh on peut en plein \xc3\xa9"
              "cran. On se met en fen\xc3\xaatre ?");
}

TEST(Windows1252ToUtf8, ConvertsEachRangeOfTheCodePage) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bon, on ferme.", "Bon, on ferme."}, // ASCII passes through
        {"\x80", "\xe2\x82\xac"},             // euro sign, where 1252 differs from Latin-1
        {"\x85", "\xe2\x80\xa6"},             // ellipsis
        {"\x9f", "\xc5\xb8"},                 // Y with diaeresis, last of the 0x80 row
        {"\x81", "\xc2\x81"},                 // undefined byte keeps its code point
        {"\xa0\xff", "\xc2\xa0\xc3\xbf"},     // the Latin-1 half
        {"", ""},
    };
    // Each input must produce exactly the bytes expected; the empty input gives an empty result.
    for (const Case& c : cases) {
        EXPECT_EQ(windows1252ToUtf8(c.in), c.out) << "input " << c.in;
    }
    // A null input gives an empty string.
    EXPECT_EQ(windows1252ToUtf8(nullptr), "");
}

TEST(VirtualKeyTable, MapsTheKeysTheShellAndUsersPress) {
    struct Case {
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {SDLK_ESCAPE, 27}, {SDLK_F1, 112},         {SDLK_F12, 123},     {SDLK_F13, 124},
        {SDLK_F24, 135},   {SDLK_RETURN, 13},      {SDLK_KP_ENTER, 13}, {SDLK_SPACE, 32},
        {SDLK_a, 'A'},     {SDLK_z, 'Z'},          {SDLK_0, '0'},       {SDLK_9, '9'},
        {SDLK_LEFT, 0x25}, {SDLK_DOWN, 0x28},      {SDLK_KP_0, 0x60},   {SDLK_KP_1, 0x61},
        {SDLK_KP_9, 0x69}, {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10}, {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12}, {SDLK_BACKQUOTE, 0xC0}, {SDLK_QUOTE, 0xDE},
    };
    // Return and keypad Enter share one code, the left and right variants of a modifier collapse
    // into one code, and letters map to their upper-case character.
    for (const Case& c : cases) {
        EXPECT_EQ(virtualKeyFromSdl(c.key), c.vk) << SDL_GetKeyName(c.key);
    }
}

// Zero means the key has no virtual code; the display test shows such keys are dropped and never
// reach the procedure.
TEST(VirtualKeyTable, KeysWithoutAVirtualCodeGiveZero) {
    EXPECT_EQ(virtualKeyFromSdl(SDLK_UNKNOWN), 0);
    EXPECT_EQ(virtualKeyFromSdl(SDLK_AUDIOPLAY), 0);
    EXPECT_EQ(virtualKeyFromSdl(SDLK_EXCLAIM), 0);
}

TEST(MessageBoxLayout, YesNoTakesReturnAsYesAndEscapeAsNo) {
    // Return picks yes, Escape and closing the box pick no, and the buttons are laid out left to
    // right so yes comes first.
    MessageBoxLayout layout = messageBoxLayout(BOX_YESNO | BOX_ICONEXCLAMATION);
    ASSERT_EQ(layout.buttonCount, 2);
    EXPECT_EQ(layout.buttons[0].buttonid, ANSWER_YES);
    EXPECT_EQ(layout.buttons[0].flags, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
    EXPECT_EQ(layout.buttons[1].buttonid, ANSWER_NO);
    EXPECT_EQ(layout.buttons[1].flags, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    EXPECT_EQ(layout.closeAnswer, ANSWER_NO);
    EXPECT_TRUE(layout.flags & SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT);
}

TEST(MessageBoxLayout, OkBoxAnswersOkToBothKeys) {
    // The single OK button carries both key flags, so Return, Escape and closing the box all
    // answer OK.
    MessageBoxLayout layout = messageBoxLayout(BOX_OK | BOX_ICONSTOP);
    ASSERT_EQ(layout.buttonCount, 1);
    EXPECT_EQ(layout.buttons[0].buttonid, ANSWER_OK);
    EXPECT_EQ(layout.buttons[0].flags,
              SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    EXPECT_EQ(layout.closeAnswer, ANSWER_OK);
}

TEST(MessageBoxLayout, IconKindsMapToSdlSeverities) {
    // Only the severity bits are compared, so the layout's other flags do not matter here.
    const uint32_t severities =
        SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_INFORMATION;
    struct Case {
        uint32_t type;
        uint32_t flag;
    } cases[] = {
        {BOX_OK | BOX_ICONSTOP, SDL_MESSAGEBOX_ERROR},
        {BOX_OK | BOX_ICONEXCLAMATION, SDL_MESSAGEBOX_WARNING},
        {BOX_YESNO | BOX_ICONQUESTION, SDL_MESSAGEBOX_INFORMATION},
        {BOX_OK | BOX_ICONINFORMATION, SDL_MESSAGEBOX_INFORMATION},
        {BOX_OK, 0},
    };
    // A question icon maps to information like the information icon does, and a box with no icon
    // has no severity bit set.
    for (const Case& c : cases) {
        EXPECT_EQ(messageBoxLayout(c.type).flags & severities, c.flag) << "type " << c.type;
    }
}

TEST(AdjustWindowRect, GrowsByTheFrameOfTheStyleOnly) {
    WindowRect windowed = {0, 0, 640, 480};
    ASSERT_TRUE(adjustWindowRect(&windowed, STYLE_OVERLAPPEDWINDOW, false,
                                 EXSTYLE_APPWINDOW | EXSTYLE_WINDOWEDGE));
    // Left becomes negative and top more negative still, because the caption adds to the top edge.
    EXPECT_LT(windowed.left, 0);
    EXPECT_LT(windowed.top, windowed.left); // the caption sits on top
    EXPECT_GT(windowed.right, 640);
    EXPECT_GT(windowed.bottom, 480);
    FrameInsets insets = frameInsetsForStyle(STYLE_OVERLAPPEDWINDOW);
    // Removing the style's insets from the grown rect gives back the 640 x 480 client area.
    EXPECT_EQ(windowed.right - windowed.left - insets.left - insets.right, 640);
    EXPECT_EQ(windowed.bottom - windowed.top - insets.top - insets.bottom, 480);

    WindowRect popup = {0, 0, 512, 384};
    // A popup has no frame, so its rect comes back unchanged.
    ASSERT_TRUE(adjustWindowRect(&popup, STYLE_POPUP, false, EXSTYLE_APPWINDOW));
    EXPECT_EQ(popup.left, 0);
    EXPECT_EQ(popup.top, 0);
    EXPECT_EQ(popup.right, 512);
    EXPECT_EQ(popup.bottom, 384);
    // A null rect is refused.
    EXPECT_FALSE(adjustWindowRect(nullptr, STYLE_POPUP, false, 0));
}

} // namespace
