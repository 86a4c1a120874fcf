// DOM events into the message queue: keys as virtual-key messages, the tab being hidden or
// shown as minimise and restore, the page losing the focus as the keys being let go.
#include "platform/web/web_state.h"

#include <emscripten/html5.h>

namespace {

bool keyHeld[256];

intptr_t packSize(int32_t width, int32_t height) {
    return intptr_t((uint32_t(height & 0xFFFF) << 16) | uint32_t(width & 0xFFFF));
}

PlatformWindow* keyTarget() {
    if (isLiveWindow(webWindowState.focus)) return webWindowState.focus;
    for (PlatformWindow* window : webWindowState.registry.windows) {
        if (window && window->shown) return window;
    }
    return nullptr;
}

// Held keys repeat as further key-downs, flagged as such in bit 30 like Windows does. Only
// F1 keeps its key from the browser (its help page); every other key still does what the
// browser does with it.
EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
    uint8_t vk = virtualKeyFromDomCode(event->code);
    PlatformWindow* window = keyTarget();
    if (vk == 0 || !window) return false;
    if (webWindowState.boxOpen && eventType != EMSCRIPTEN_EVENT_KEYUP) return false;
    uint32_t lParam = 1u;
    if (eventType == EMSCRIPTEN_EVENT_KEYUP) {
        lParam |= 0xC0000000u;
        keyHeld[vk] = false;
        queueWindowMessage(window, MSG_KEYUP, vk, intptr_t(int32_t(lParam)));
    } else {
        if (event->repeat) lParam |= 0x40000000u;
        keyHeld[vk] = true;
        queueWindowMessage(window, MSG_KEYDOWN, vk, intptr_t(int32_t(lParam)));
    }
    return vk == KEY_F1;
}

// A key let go outside the page sends no key-up here; the keys are released on leaving.
EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void*) {
    PlatformWindow* window = keyTarget();
    for (int vk = 0; vk < 256; ++vk) {
        if (!keyHeld[vk]) continue;
        keyHeld[vk] = false;
        if (window) queueWindowMessage(window, MSG_KEYUP, uintptr_t(vk), intptr_t(0xC0000001u));
    }
    return false;
}

// What a window hears when it is minimised and restored.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    webWindowState.hidden = event->hidden;
    for (PlatformWindow* window : webWindowState.registry.windows) {
        if (!window || !window->shown) continue;
        if (event->hidden) {
            queueWindowMessage(window, MSG_ACTIVATE, 0x10000u, 0);
            queueWindowMessage(window, MSG_SIZE, 0, packSize(0, 0));
        } else {
            queueWindowMessage(window, MSG_SIZE, 0,
                               packSize(window->clientWidth, window->clientHeight));
            queueWindowMessage(window, MSG_ACTIVATE, 1u, 0);
        }
    }
    return false;
}

} // namespace

void ensureWebEvents() {
    if (webWindowState.eventsReady) return;
    webWindowState.eventsReady = true;
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, true, onKey);
    emscripten_set_keyup_callback(page, nullptr, true, onKey);
    emscripten_set_blur_callback(page, nullptr, true, onBlur);
    emscripten_set_visibilitychange_callback(nullptr, true, onVisibility);
    EmscriptenVisibilityChangeEvent visibility;
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
        webWindowState.hidden = visibility.hidden;
    webWindowState.stopAt = quilloNumberOption("stopAt", 0);
}
