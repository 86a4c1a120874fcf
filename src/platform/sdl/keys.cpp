// SDL keycodes to Windows virtual-key codes: the window procedure only knows the latter.
#include "platform/sdl/sdl_window_state.h"

namespace {

// One row maps the keycodes first..last onto consecutive virtual keys from vk.
struct KeyRange {
    SDL_Keycode first;
    SDL_Keycode last;
    uint8_t vk;
};

const KeyRange KEY_TABLE[] = {
    // Control and editing keys.
    {SDLK_BACKSPACE, SDLK_BACKSPACE, 0x08},
    {SDLK_TAB, SDLK_TAB, 0x09},
    {SDLK_RETURN, SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, SDLK_SPACE, 0x20},
    {SDLK_PRINTSCREEN, SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, SDLK_INSERT, 0x2D},
    {SDLK_DELETE, SDLK_DELETE, 0x2E},
    // Navigation.
    {SDLK_PAGEUP, SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
    {SDLK_END, SDLK_END, 0x23},
    {SDLK_HOME, SDLK_HOME, 0x24},
    {SDLK_LEFT, SDLK_LEFT, 0x25},
    {SDLK_UP, SDLK_UP, 0x26},
    {SDLK_RIGHT, SDLK_RIGHT, 0x27},
    {SDLK_DOWN, SDLK_DOWN, 0x28},
    // Digits and letters: virtual keys are the upper-case ASCII codes.
    {SDLK_0, SDLK_9, '0'},
    {SDLK_a, SDLK_z, 'A'},
    // Modifiers arrive as the side-less codes, as in a window procedure's key messages.
    {SDLK_LSHIFT, SDLK_LSHIFT, 0x10},
    {SDLK_RSHIFT, SDLK_RSHIFT, 0x10},
    {SDLK_LCTRL, SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, SDLK_RCTRL, 0x11},
    {SDLK_LALT, SDLK_LALT, 0x12},
    {SDLK_RALT, SDLK_RALT, 0x12},
    {SDLK_LGUI, SDLK_LGUI, 0x5B},
    {SDLK_RGUI, SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, SDLK_APPLICATION, 0x5D},
    {SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90},
    {SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, 0x91},
    // Keypad.
    {SDLK_KP_0, SDLK_KP_0, 0x60},
    {SDLK_KP_1, SDLK_KP_9, 0x61},
    {SDLK_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, SDLK_KP_MINUS, 0x6D},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
    // Function keys (F1 is 112).
    {SDLK_F1, SDLK_F12, 0x70},
    {SDLK_F13, SDLK_F24, 0x7C},
    // Punctuation, by the keys of a US layout.
    {SDLK_SEMICOLON, SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, SDLK_EQUALS, 0xBB},
    {SDLK_COMMA, SDLK_COMMA, 0xBC},
    {SDLK_MINUS, SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, SDLK_QUOTE, 0xDE},
};

} // namespace

uint8_t virtualKeyFromSdl(SDL_Keycode key) {
    for (const KeyRange& row : KEY_TABLE) {
        if (key >= row.first && key <= row.last) {
            return static_cast<uint8_t>(row.vk + (key - row.first));
        }
    }
    return 0;
}
