// The recording, fault-injecting windowing backend for tests. See fake_window.h.
#include "platform/fake/fake_window.h"

#include <cstdio>
#include <deque>
#include <memory>

// The fake hands out pointers to these records as handles. createWindow numbers windows by id from
// 1, in creation order.
struct PlatformWindow {
    int id;
};
struct PlatformDeviceContext {
    int id;
};
struct PlatformRenderContext {
    int id;
};

namespace {

// One step of the scripted input that peekMessage reads. An idle step makes one peek report no
// message; any other step delivers its message.
struct ScriptItem {
    bool idle;
    WindowMessage message;
};

// Holds every recorded call, the scripted input and the armed failure, shared by all functions
// here and wiped by fakeReset. The unique_ptr vectors own each handle record, so a handle keeps
// its address until the next reset, even after destroyWindow.
struct FakeState {
    std::vector<std::string> calls;
    std::vector<FakeMessageBox> boxes;
    std::deque<int32_t> answers;
    std::deque<ScriptItem> script;
    std::string failName;
    int failCountdown = 0;
    int swapCount = 0;
    int32_t cursorCounter = 0;
    bool classRegistered = false;
    WindowClass registeredClass = {};
    std::string registeredName;
    PixelFormatRequest lastPixelFormat = {};
    DisplayModeRequest lastDisplayMode = {};
    WindowHandle focus = nullptr;
    // Windows created and not yet destroyed, oldest first. The last entry is the window that
    // peekMessage stamps on delivered messages.
    std::vector<WindowHandle> liveWindows;
    std::vector<std::unique_ptr<PlatformWindow>> windows;
    std::vector<std::unique_ptr<PlatformDeviceContext>> contexts;
    std::vector<std::unique_ptr<PlatformRenderContext>> renderContexts;
};

// A single global instance, so state carries from one test to the next until fakeReset replaces
// it.
FakeState state;

// Records the call and tells whether the armed failure hits it.
bool callFails(const char* name, const std::string& line) {
    state.calls.push_back(line);
    if (state.failCountdown > 0 && state.failName == name) {
        state.failCountdown--;
        return state.failCountdown == 0;
    }
    return false;
}

std::string hex(uint32_t value) {
    // Sixteen bytes hold the longest result, "0xffffffff", plus its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string text(const char* value) {
    // A null string is logged as the word null and is not dereferenced.
    return value ? value : "null";
}

} // namespace

void fakeReset() {
    // Replaces the whole state and frees every handle record, so handles obtained before a reset
    // must not be used after it.
    state = FakeState();
}

const std::vector<std::string>& fakeCalls() {
    return state.calls;
}

void fakeRecord(const std::string& line) {
    state.calls.push_back(line);
}

void fakeFailCall(const char* name, int nth) {
    // Only one failure can be armed at a time; a new call replaces the old one. An nth of 0 or
    // less arms nothing.
    state.failName = name;
    state.failCountdown = nth;
}

const std::vector<FakeMessageBox>& fakeMessageBoxes() {
    return state.boxes;
}

void fakeQueueAnswer(int32_t answer) {
    state.answers.push_back(answer);
}

void fakePostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Posted messages carry no window; peekMessage fills in the current window when it delivers
    // them.
    state.script.push_back({false, {nullptr, message, wParam, lParam}});
}

void fakeQueueIdle(int passes) {
    // Each pass is a separate step, so fakeQueueIdle(2) makes two peeks in a row report nothing.
    for (int i = 0; i < passes; i++) state.script.push_back({true, {}});
}

int fakeSwapCount() {
    return state.swapCount;
}

int32_t fakeCursorCounter() {
    return state.cursorCounter;
}

const WindowClass* fakeRegisteredClass() {
    return state.classRegistered ? &state.registeredClass : nullptr;
}

const PixelFormatRequest& fakeLastPixelFormat() {
    return state.lastPixelFormat;
}

const DisplayModeRequest& fakeLastDisplayMode() {
    return state.lastDisplayMode;
}

WindowHandle fakeCurrentWindow() {
    // The most recently created window that is still alive, or null when none is.
    return state.liveWindows.empty() ? nullptr : state.liveWindows.back();
}

InstanceHandle moduleHandle() {
    state.calls.push_back("moduleHandle()");
    // The static gives a stable, non-null address that stands for the module on every call.
    static int module;
    return &module;
}

bool registerWindowClass(const WindowClass& windowClass) {
    if (callFails("registerWindowClass",
                  "registerWindowClass(" + text(windowClass.className) + ")"))
        return false;
    if (state.classRegistered)
        return false; // a second registration of a live class fails, as on Windows
    state.classRegistered = true;
    state.registeredClass = windowClass;
    // The name is copied into the state and the stored class points at that copy, so the caller's
    // string need not outlive the registration.
    state.registeredName = text(windowClass.className);
    state.registeredClass.className = state.registeredName.c_str();
    return true;
}

bool unregisterWindowClass(const char* className, InstanceHandle) {
    if (callFails("unregisterWindowClass", "unregisterWindowClass(" + text(className) + ")"))
        return false;
    // Only the one registered name can be unregistered; a different name, or no registered class,
    // fails. The instance handle is ignored.
    if (!state.classRegistered || state.registeredName != text(className)) return false;
    state.classRegistered = false;
    return true;
}

int32_t changeDisplayMode(const DisplayModeRequest* mode, uint32_t flags) {
    std::string line = "changeDisplayMode(";
    if (mode) {
        // Stored before the failure check, so fakeLastDisplayMode shows the request even when an
        // armed failure rejects it.
        state.lastDisplayMode = *mode;
        line += std::to_string(mode->width) + "x" + std::to_string(mode->height) + "x" +
                std::to_string(mode->bitsPerPixel);
    } else {
        line += "null";
    }
    line += ", " + std::to_string(flags) + ")";
    return callFails("changeDisplayMode", line) ? DISPLAY_CHANGE_FAILED : DISPLAY_CHANGE_SUCCESSFUL;
}

bool adjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle) {
    std::string line = "adjustWindowRect(" + std::to_string(rect->left) + ", " +
                       std::to_string(rect->top) + ", " + std::to_string(rect->right) + ", " +
                       std::to_string(rect->bottom) + ", " + hex(style) + ", " +
                       (hasMenu ? "menu" : "no menu") + ", " + hex(exStyle) + ")";
    if (callFails("adjustWindowRect", line)) return false;
    // The rectangle grows only when every bit of STYLE_OVERLAPPEDWINDOW is set: by 4 on the left,
    // right and bottom, and by 24 on top. For example, 0,0,640,480 becomes -4,-24,644,484. Other
    // styles leave the rectangle unchanged.
    if ((style & STYLE_OVERLAPPEDWINDOW) == STYLE_OVERLAPPEDWINDOW) {
        rect->left -= 4;
        rect->top -= 24;
        rect->right += 4;
        rect->bottom += 4;
    }
    return true;
}

WindowHandle createWindow(uint32_t exStyle, const char* className, const char* title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, InstanceHandle) {
    std::string line = "createWindow(" + text(title) + ", " + hex(style) + ", " + hex(exStyle) +
                       ", " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                       std::to_string(width) + "x" + std::to_string(height) +
                       (parent ? ", parent" : "") + ")";
    if (callFails("createWindow", line)) return nullptr;
    // Creation needs a class registered under exactly this name. An armed failure or a wrong class
    // returns null and records no window.
    if (!state.classRegistered || state.registeredName != text(className)) return nullptr;
    state.windows.push_back(std::make_unique<PlatformWindow>());
    // Ids come from the count of windows ever created, so within a test they never repeat, even
    // after windows are destroyed.
    state.windows.back()->id = int(state.windows.size());
    state.liveWindows.push_back(state.windows.back().get());
    return state.windows.back().get();
}

bool destroyWindow(WindowHandle window) {
    if (callFails("destroyWindow", "destroyWindow(window)")) return false;
    for (size_t i = 0; i < state.liveWindows.size(); i++) {
        if (state.liveWindows[i] == window) {
            // Only the live list shrinks; the record stays owned by windows, so its address stays
            // valid. Focus on the destroyed window is cleared.
            state.liveWindows.erase(state.liveWindows.begin() + long(i));
            if (state.focus == window) state.focus = nullptr;
            return true;
        }
    }
    // A window that is unknown or already destroyed returns false, and the call is still logged.
    return false;
}

DeviceContext getDeviceContext(WindowHandle window) {
    // Every call makes a new context record, even for the same window.
    if (callFails("getDeviceContext", "getDeviceContext(window)") || !window) return nullptr;
    state.contexts.push_back(std::make_unique<PlatformDeviceContext>());
    return state.contexts.back().get();
}

bool releaseDeviceContext(WindowHandle window, DeviceContext dc) {
    std::string line = std::string("releaseDeviceContext(") + (window ? "window" : "null") + ", " +
                       (dc ? "dc" : "null") + ")";
    // A null context fails even when no failure is armed; the call is logged either way.
    return !callFails("releaseDeviceContext", line) && dc;
}

int32_t choosePixelFormat(DeviceContext dc, const PixelFormatRequest& request) {
    // Saved before the failure check, so tests can read the request whatever the outcome.
    state.lastPixelFormat = request;
    std::string line = "choosePixelFormat(" + std::to_string(request.colourBits) + " bits, " +
                       std::to_string(request.depthBits) + " depth, " + hex(request.flags) + ")";
    if (callFails("choosePixelFormat", line) || !dc) return 0;
    return 1;
}

bool setPixelFormat(DeviceContext dc, int32_t format, const PixelFormatRequest&) {
    // A format of 0 or less is rejected, which matches the 0 that choosePixelFormat returns on
    // failure.
    return !callFails("setPixelFormat", "setPixelFormat(" + std::to_string(format) + ")") && dc &&
           format > 0;
}

RenderContext createRenderContext(DeviceContext dc) {
    if (callFails("createRenderContext", "createRenderContext(dc)") || !dc) return nullptr;
    state.renderContexts.push_back(std::make_unique<PlatformRenderContext>());
    return state.renderContexts.back().get();
}

bool makeRenderContextCurrent(DeviceContext dc, RenderContext rc) {
    std::string line = std::string("makeRenderContextCurrent(") + (dc ? "dc" : "null") + ", " +
                       (rc ? "rc" : "null") + ")";
    // Any pair succeeds, both nulls included, unless a failure is armed.
    return !callFails("makeRenderContextCurrent", line);
}

bool deleteRenderContext(RenderContext rc) {
    return !callFails("deleteRenderContext", "deleteRenderContext(rc)") && rc;
}

void showWindow(WindowHandle) {
    state.calls.push_back("showWindow(window)");
}

void setForegroundWindow(WindowHandle) {
    state.calls.push_back("setForegroundWindow(window)");
}

void setFocus(WindowHandle window) {
    state.calls.push_back("setFocus(window)");
    // Only setFocus changes the focus; showWindow and setForegroundWindow just log the call.
    state.focus = window;
}

WindowHandle focusedWindow() {
    return state.focus;
}

int32_t showCursor(bool show) {
    state.calls.push_back(std::string("showCursor(") + (show ? "1" : "0") + ")");
    // The counter starts at 0, moves by one per call and returns its new value. Hide, hide, show
    // gives -1, -2, -1.
    state.cursorCounter += show ? 1 : -1;
    return state.cursorCounter;
}

int32_t messageBox(WindowHandle owner, const char* boxText, const char* caption, uint32_t type) {
    // The box is recorded before the failure check, so a failed messageBox still shows in
    // fakeMessageBoxes. A failure returns 0.
    state.boxes.push_back({owner, text(boxText), text(caption), type});
    if (callFails("messageBox", "messageBox(" + text(caption) + ": " + text(boxText) + ")"))
        return 0;
    // Queued answers are used first, in order. Without one, a yes/no box (judged by the low four
    // bits of type) answers no, and any other box answers ok.
    if (!state.answers.empty()) {
        int32_t answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    return (type & 0x0F) == BOX_YESNO ? ANSWER_NO : ANSWER_OK;
}

bool peekMessage(WindowMessage* message) {
    if (state.script.empty()) {
        *message = {.window = nullptr,
                    .message = MSG_QUIT,
                    .wParam = uintptr_t(FAKE_SCRIPT_END),
                    .lParam = 0};
        return true;
    }
    ScriptItem item = state.script.front();
    state.script.pop_front();
    // An idle step is consumed, reports no message and leaves *message untouched.
    if (item.idle) return false;
    *message = item.message;
    // Quit messages keep a null window. Other messages go to the newest live window, or to null
    // when none is alive.
    if (message->message != MSG_QUIT) message->window = fakeCurrentWindow();
    return true;
}

void waitMessage() {
    // Only logged; it never blocks, because the script already holds every message.
    state.calls.push_back("waitMessage");
}

void translateMessage(const WindowMessage&) {}

intptr_t dispatchMessage(const WindowMessage& message) {
    // Delivers to the registered class's procedure when there is one, otherwise to
    // defaultWindowProcedure. The message's window is not checked against the class.
    if (state.classRegistered && state.registeredClass.procedure)
        return state.registeredClass.procedure(message.window, message.message, message.wParam,
                                               message.lParam);
    return defaultWindowProcedure(message.window, message.message, message.wParam, message.lParam);
}

void postQuitMessage(int32_t exitCode) {
    state.calls.push_back("postQuitMessage(" + std::to_string(exitCode) + ")");
    // As on Windows, the quit comes once the messages already waiting have been taken:
    // here, before the next idle pass of the script.
    auto idle = state.script.begin();
    while (idle != state.script.end() && !idle->idle) ++idle;
    // Inserted before the first idle step, or at the end when there is none. Because the exit code
    // passes through uint32_t, -1 arrives in wParam as 0xffffffff.
    state.script.insert(idle, {false, {nullptr, MSG_QUIT, uintptr_t(uint32_t(exitCode)), 0}});
}

intptr_t defaultWindowProcedure(WindowHandle, uint32_t message, uintptr_t wParam, intptr_t) {
    // Only the message and the low 32 bits of wParam are logged.
    state.calls.push_back("defaultWindowProcedure(" + hex(message) + ", " + hex(uint32_t(wParam)) +
                          ")");
    return FAKE_DEFAULT_RESULT;
}

bool swapBuffers(DeviceContext dc) {
    // Counted before the failure check, so failed swaps and swaps with a null context are counted
    // too.
    state.swapCount++;
    return !callFails("swapBuffers", "swapBuffers") && dc;
}
