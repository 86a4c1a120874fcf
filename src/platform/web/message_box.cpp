// Message boxes as overlays on the page: the program waits in the browser until a button is
// clicked. The page decodes the Windows-1252 texts, and the click on an answer is also what
// lets the page play sound.
#include "platform/web/web_state.h"

// ?answer=yes|no answers the start-up question, the program's first yes/no question, without
// a click (so the sound starts only where the browser allows it to play unasked).
int32_t messageBox(WindowHandle, const char* text, const char* caption, uint32_t type) {
    bool yesNo = (type & 0x0F) == BOX_YESNO;
    bool question = yesNo && (type & 0xF0) == BOX_ICONQUESTION;
    if (question && !webWindowState.startAnswered) {
        webWindowState.startAnswered = true;
        int32_t answer = quilloAnswerOption();
        if (answer >= 0) return answer ? ANSWER_YES : ANSWER_NO;
    }
    // Like a modal box, it takes the keys meant for it (Return, Escape) from the window.
    webWindowState.boxOpen = true;
    int32_t answer = waitInBrowser([&](int32_t slice) {
        return quilloAskBox(text ? text : "", caption ? caption : "", yesNo, int32_t(type & 0xF0),
                            slice);
    });
    webWindowState.boxOpen = false;
    return answer;
}
