// DOM KeyboardEvent.code values to Windows virtual-key codes: the window procedure only knows
// the latter. The code names the physical key, so the layout does not move Escape or F1.
#include "platform/web/web_state.h"

#include <cstring>

namespace {

struct KeyName {
    const char* code;
    uint8_t vk;
};

const KeyName KEY_TABLE[] = {
    // Control and editing keys.
    {"Backspace", 0x08},
    {"Tab", 0x09},
    {"Enter", 0x0D},
    {"NumpadEnter", 0x0D},
    {"Pause", 0x13},
    {"CapsLock", 0x14},
    {"Escape", 0x1B},
    {"Space", 0x20},
    {"PrintScreen", 0x2C},
    {"Insert", 0x2D},
    {"Delete", 0x2E},
    // Navigation.
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"End", 0x23},
    {"Home", 0x24},
    {"ArrowLeft", 0x25},
    {"ArrowUp", 0x26},
    {"ArrowRight", 0x27},
    {"ArrowDown", 0x28},
    // Modifiers arrive as the side-less codes, as in a window procedure's key messages.
    {"ShiftLeft", 0x10},
    {"ShiftRight", 0x10},
    {"ControlLeft", 0x11},
    {"ControlRight", 0x11},
    {"AltLeft", 0x12},
    {"AltRight", 0x12},
    {"MetaLeft", 0x5B},
    {"MetaRight", 0x5C},
    {"ContextMenu", 0x5D},
    {"NumLock", 0x90},
    {"ScrollLock", 0x91},
    // Keypad operators (the digits are below).
    {"NumpadMultiply", 0x6A},
    {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    // Punctuation, by the keys of a US layout.
    {"Semicolon", 0xBA},
    {"Equal", 0xBB},
    {"Comma", 0xBC},
    {"Minus", 0xBD},
    {"Period", 0xBE},
    {"Slash", 0xBF},
    {"Backquote", 0xC0},
    {"BracketLeft", 0xDB},
    {"Backslash", 0xDC},
    {"BracketRight", 0xDD},
    {"Quote", 0xDE},
};

// "<prefix><n>" for n in first..last; n through number.
bool numberedCode(const char* code, const char* prefix, int first, int last, int* number) {
    size_t length = std::strlen(prefix);
    if (std::strncmp(code, prefix, length) != 0 || code[length] == 0) return false;
    int n = 0;
    for (const char* p = code + length; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 100) return false;
        n = n * 10 + (*p - '0');
    }
    if (n < first || n > last) return false;
    *number = n;
    return true;
}

} // namespace

uint8_t virtualKeyFromDomCode(const char* code) {
    if (!code) return 0;
    int n = 0;
    // Function keys: F1 is 112. Digits and letters: the upper-case ASCII codes.
    if (numberedCode(code, "F", 1, 24, &n)) return uint8_t(0x70 + n - 1);
    if (numberedCode(code, "Digit", 0, 9, &n)) return uint8_t('0' + n);
    if (numberedCode(code, "Numpad", 0, 9, &n)) return uint8_t(0x60 + n);
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0)
        return uint8_t(code[3]);
    for (const KeyName& row : KEY_TABLE) {
        if (std::strcmp(code, row.code) == 0) return row.vk;
    }
    return 0;
}
