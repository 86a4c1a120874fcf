// Modal message boxes on SDL's own box: Windows box types in, Windows answers out.
#include "platform/sdl/sdl_window_state.h"

#include <cstdio>

MessageBoxLayout messageBoxLayout(uint32_t type) {
    MessageBoxLayout layout = {};
    layout.flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    // SDL has no question icon; a question is information asking for an answer.
    switch (type & 0xF0) {
    case BOX_ICONSTOP: layout.flags |= SDL_MESSAGEBOX_ERROR; break;
    case BOX_ICONEXCLAMATION: layout.flags |= SDL_MESSAGEBOX_WARNING; break;
    case BOX_ICONQUESTION:
    case BOX_ICONINFORMATION: layout.flags |= SDL_MESSAGEBOX_INFORMATION; break;
    default: break;
    }
    if ((type & 0x0F) == BOX_YESNO) {
        layout.buttonCount = 2;
        layout.buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_YES, "Yes"};
        layout.buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_NO, "No"};
        layout.closeAnswer = ANSWER_NO;
    } else {
        // An OK box takes both Return and Escape, like its Windows counterpart.
        layout.buttonCount = 1;
        layout.buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                 SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                             ANSWER_OK, "OK"};
        layout.closeAnswer = ANSWER_OK;
    }
    return layout;
}

// Blocks until the user answers. 0 when SDL cannot show a box, as Windows reports failure;
// the text then goes to standard error so that it is not lost (no display, no fonts).
int32_t messageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    std::string message = windows1252ToUtf8(text);
    std::string title = windows1252ToUtf8(caption);
    MessageBoxLayout layout = messageBoxLayout(type);

    SDL_MessageBoxData data = {};
    data.flags = layout.flags;
    // A handle to a window that is gone has no owner to give.
    data.window = isLiveWindow(owner) ? owner->sdlWindow : nullptr;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = layout.buttonCount;
    data.buttons = layout.buttons;
    data.colorScheme = nullptr;

    int buttonId = -1;
    if (SDL_ShowMessageBox(&data, &buttonId) != 0) {
        std::fprintf(stderr, "%s: %s (no message box: %s)\n", title.c_str(), message.c_str(),
                     SDL_GetError());
        return 0;
    }
    // Closing the box by its frame counts as the Escape answer.
    return buttonId < 0 ? layout.closeAnswer : buttonId;
}
