// Checks of the Win32 backend, run under Wine by tests/wine/run.sh (no GoogleTest exists for
// MinGW here). Each check prints "ok" or "FAIL" with its name; the last line is the count.
// Argument: "audio" also runs the wave-out checks (they need a sound server).
#include "platform/audio.h"
#include "platform/system.h"
#include "platform/window.h"

#include <windows.h>
#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Counts of checks that held and that failed; main turns a non-zero failed count into exit status
// 1.
int passed = 0;
int failed = 0;

// Prints one line per check and flushes it at once, so every result is out before the next check
// runs, even if that one hangs or ends the process.
void check(bool condition, const char* name) {
    std::printf("%s %s\n", condition ? "ok  " : "FAIL", name);
    std::fflush(stdout);
    (condition ? passed : failed)++;
}

// False when the file cannot be opened, when fewer bytes than asked are written, or when closing
// fails; the file is closed in every case once it was opened.
bool writeFile(const char* path, const void* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void checkFileMapping() {
    // The zero byte sits in the middle and sizeof counts both halves plus the closing zero, so a
    // mapping that stopped at the first zero would fail the size and byte checks.
    const char content[] = "mapped bytes\0with a zero inside";
    check(writeFile("check_map.bin", content, sizeof content), "fixture written");
    MappedFile file;
    // The record is filled with a non-zero pattern first, so a field the call never writes cannot
    // pass by luck.
    std::memset(&file, 0x5A, sizeof file);
    bool mapped = mapFileReadOnly("check_map.bin", &file);
    check(mapped && file.size == sizeof content && file.data &&
              std::memcmp(file.data, content, sizeof content) == 0,
          "whole file mapped with its bytes");
    // Shared for reading: a second reader of the same file may map it meanwhile.
    MappedFile second{};
    check(mapFileReadOnly("check_map.bin", &second) && second.size == sizeof content,
          "a second mapping of a mapped file");
    unmapFile(&second);
    unmapFile(&file);
    // After unmapping, every field of the record must be back to zero.
    check(!file.data && file.size == 0 && file.fileHandle == 0 && file.mappingHandle == 0,
          "unmap clears the record");
    // Unmapping an already cleared record again is only called, not checked: the run going on is
    // the test.
    unmapFile(&file);
    // DeleteFileA succeeds here only if no handle of either mapping still holds the file.
    check(DeleteFileA("check_map.bin") != 0, "unmapped file is no longer held open");

    struct {
        const char* path;
        const char* name;
    } failures[] = {
        {"check_missing.bin", "missing file refused"},
        {"check_empty.bin", "empty file refused"},
        {".", "directory refused"},
        {nullptr, "null path refused"},
    };
    // The empty fixture for the second failure case; its write is not checked.
    writeFile("check_empty.bin", "", 0);
    for (const auto& failure : failures) {
        MappedFile f;
        std::memset(&f, 0x5A, sizeof f);
        // Each refusal must also leave the pre-filled record zeroed, and unmapFile is then called
        // on that zeroed record.
        bool ok = mapFileReadOnly(failure.path, &f);
        check(!ok && !f.data && f.size == 0 && f.fileHandle == 0 && f.mappingHandle == 0,
              failure.name);
        unmapFile(&f);
    }
    DeleteFileA("check_empty.bin");
}

// Zero until the thread has run; the thread's release store and the main thread's acquire loads
// make the parameter's value visible across threads.
std::atomic<int> threadSaw{0};

uint32_t threadBody(void* parameter) {
    threadSaw.store(*static_cast<int*>(parameter), std::memory_order_release);
    return 0;
}

void checkThreads() {
    // Static, so the value still exists whenever the thread gets to read it.
    static int value = 1234;
    ThreadHandle thread = createThread(threadBody, &value);
    check(thread != nullptr, "thread created");
    check(raiseThreadPriority(thread), "thread raised to time-critical");
    // The handle is released before the thread is known to have run: the check below shows the
    // thread goes on regardless.
    releaseThread(thread);
    // Every wait below is for progress, with a limit far beyond what an idle machine needs:
    // on a busy one Wine's threads may wait a long time for a core.
    for (int i = 0; i < 2000 && threadSaw.load(std::memory_order_acquire) == 0; ++i)
        sleepMilliseconds(5);
    check(threadSaw.load(std::memory_order_acquire) == 1234,
          "procedure ran with its parameter after the handle was released");
    check(!raiseThreadPriority(nullptr), "null thread not raised");

    // Spins until the thread has used 0.1 s of CPU or 20 s of wall time have passed; the volatile
    // sink keeps the busy loop from being dropped.
    double start = threadCpuSeconds();
    volatile double sink = 0;
    DWORD began = GetTickCount();
    double used = 0;
    while (used < 0.1 && GetTickCount() - began < 20000) {
        for (int i = 0; i < 100000; ++i) sink = sink + 1.0;
        used = threadCpuSeconds() - start;
    }
    const double wall = (GetTickCount() - began) / 1000.0;
    // One thread's CPU time cannot run far ahead of wall time; the extra second allows for the
    // tick counter's coarse steps.
    check(used >= 0.1 && used < wall + 1.0, "thread CPU time counts a busy loop");
    DWORD before = GetTickCount();
    sleepMilliseconds(100);
    // 80 ms rather than 100 ms, since GetTickCount advances in coarse steps.
    check(GetTickCount() - before >= 80, "sleep waits");
}

// What the window procedure saw, for the checks.
struct Seen {
    int sizeMessages;
    uintptr_t lastWidthHeight;
    int custom;
    uintptr_t customWParam;
    intptr_t customLParam;
    WindowHandle customWindow;
};
// Zero-initialised as a global, so the counts start at zero.
Seen seen;
const uint32_t CUSTOM_MESSAGE = WM_USER + 7;

// Size messages carry the client width in the low word of lParam and the height in the high word;
// the custom message returns 77 so dispatch's result can be checked.
intptr_t procedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == MSG_SIZE) {
        seen.sizeMessages++;
        seen.lastWidthHeight = uintptr_t(lParam);
        return 0;
    }
    if (message == CUSTOM_MESSAGE) {
        seen.custom++;
        seen.customWParam = wParam;
        seen.customLParam = lParam;
        seen.customWindow = window;
        return 77;
    }
    return defaultWindowProcedure(window, message, wParam, lParam);
}

void pumpAll() {
    WindowMessage message;
    while (peekMessage(&message)) {
        translateMessage(message);
        dispatchMessage(message);
    }
}

void checkWindow() {
    InstanceHandle instance = moduleHandle();
    check(instance != nullptr, "module handle");
    WindowClass wc{};
    wc.style = CLASS_HREDRAW | CLASS_VREDRAW | CLASS_OWNDC;
    wc.procedure = procedure;
    wc.instance = instance;
    wc.icon = ICON_WINLOGO;
    wc.cursor = CURSOR_ARROW;
    wc.className = "CheckClass";
    check(registerWindowClass(wc), "class registered");
    check(!registerWindowClass(wc), "same class twice refused");

    WindowRect rect{0, 0, 320, 240};
    uint32_t style = STYLE_OVERLAPPEDWINDOW | STYLE_CLIPSIBLINGS | STYLE_CLIPCHILDREN;
    uint32_t exStyle = EXSTYLE_APPWINDOW | EXSTYLE_WINDOWEDGE;
    // The rectangle grows from the 320x240 client size to the outer window size, which
    // createWindow is then given, so the client area should come out at exactly 320x240.
    check(adjustWindowRect(&rect, STYLE_OVERLAPPEDWINDOW, false, exStyle) &&
              rect.right - rect.left > 320 && rect.bottom - rect.top > 240,
          "frame grows the client rectangle");
    WindowHandle window =
        createWindow(exStyle, "CheckClass", "Backend check", style, 0, 0, rect.right - rect.left,
                     rect.bottom - rect.top, nullptr, instance);
    check(window != nullptr, "window created");
    if (!window) return;
    showWindow(window);
    setForegroundWindow(window);
    setFocus(window);
    // Delivers the messages that showing and focusing queued, so the size has reached the
    // procedure before it is checked.
    pumpAll();
    check(seen.sizeMessages > 0 && LOWORD(seen.lastWidthHeight) == 320 &&
              HIWORD(seen.lastWidthHeight) == 240,
          "our procedure gets the client size");
    RECT client;
    GetClientRect(reinterpret_cast<HWND>(window), &client);
    check(client.right == 320 && client.bottom == 240, "client area has the requested size");
    check(focusedWindow() == window, "window has the focus");

    PostMessageA(reinterpret_cast<HWND>(window), CUSTOM_MESSAGE, 0xBEEF, -5);
    WindowMessage message{};
    bool got = false;
    // Other messages are dispatched, but the custom one is kept undispatched so its fields can be
    // checked and it can then be dispatched exactly once, making seen.custom 1.
    while (peekMessage(&message)) {
        if (message.message == CUSTOM_MESSAGE) {
            got = true;
            break;
        }
        dispatchMessage(message);
    }
    check(got && message.window == window && message.wParam == 0xBEEF && message.lParam == -5,
          "peeked message carries its fields");
    check(got && dispatchMessage(message) == 77 && seen.custom == 1 &&
              seen.customWindow == window && seen.customWParam == 0xBEEF && seen.customLParam == -5,
          "dispatch reaches our procedure and returns its result");

    DeviceContext dc = getDeviceContext(window);
    check(dc != nullptr, "device context");
    PixelFormatRequest request{};
    request.size = 40;
    request.version = 1;
    request.flags = PIXEL_DRAW_TO_WINDOW | PIXEL_SUPPORT_OPENGL | PIXEL_DOUBLEBUFFER;
    request.pixelType = PIXEL_TYPE_RGBA;
    request.colourBits = 32;
    request.depthBits = 16;
    int32_t format = choosePixelFormat(dc, request);
    check(format > 0, "pixel format chosen");
    check(format > 0 && setPixelFormat(dc, format, request), "pixel format set");
    RenderContext rc = createRenderContext(dc);
    check(rc != nullptr, "render context created");
    check(rc && makeRenderContextCurrent(dc, rc), "render context current");
    if (rc) {
        // Clears to pure green and reads one pixel back; the margins allow for the colour depth
        // rounding the channels.
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        unsigned char pixel[4] = {0, 0, 0, 0};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        check(pixel[0] < 10 && pixel[1] > 245 && pixel[2] < 10, "GL draws into the window");
        check(swapBuffers(dc), "buffers swapped");
        check(makeRenderContextCurrent(nullptr, nullptr), "context released");
        check(deleteRenderContext(rc), "context deleted");
    }
    check(releaseDeviceContext(window, dc), "device context released");
    check(destroyWindow(window), "window destroyed");
    pumpAll();

    postQuitMessage(3);
    got = false;
    // Other messages are dropped without dispatch; if the queue runs empty before the quit
    // message, got stays false.
    while (peekMessage(&message)) {
        if (message.message == MSG_QUIT) {
            got = true;
            break;
        }
    }
    check(got && message.wParam == 3, "quit message with its code");

    check(unregisterWindowClass("CheckClass", instance), "class unregistered");
    check(!unregisterWindowClass("CheckClass", instance), "unregistering twice refused");
    // Registered again (as after a window re-creation), the class still reaches our procedure.
    check(registerWindowClass(wc), "class registered again");
    window = createWindow(exStyle, "CheckClass", "Backend check", style, 0, 0, 200, 100, nullptr,
                          instance);
    PostMessageA(reinterpret_cast<HWND>(window), CUSTOM_MESSAGE, 1, 2);
    pumpAll();
    check(window && seen.custom == 2, "procedure found after re-registration");
    destroyWindow(window);
    pumpAll();
    unregisterWindowClass("CheckClass", instance);
}

void checkDisplayAndCursor() {
    // No display driver offers this mode; the refusal must come back as a failure code.
    DisplayModeRequest odd{0x1C0000, 32, 123, 45};
    // Besides not being success, the result must be negative.
    int32_t result = changeDisplayMode(&odd, DISPLAY_FULLSCREEN);
    check(result != DISPLAY_CHANGE_SUCCESSFUL && result < 0, "impossible display mode refused");
    // A null mode with no flags goes back to the desktop's own mode.
    check(changeDisplayMode(nullptr, 0) == DISPLAY_CHANGE_SUCCESSFUL, "desktop mode restored");
    int32_t hidden = showCursor(false);
    int32_t shown = showCursor(true);
    // showCursor returns the display counter, so showing right after hiding must give exactly one
    // more.
    check(shown == hidden + 1, "cursor display counter steps down and up");
}

// Answers a message box from another thread: finds it by caption, keeps the text of its
// static controls, and presses the button given.
struct BoxAnswer {
    const char* caption;
    WPARAM button;
    wchar_t text[256];
    bool found;
};

// Keeps the text of the last Static child that has any, bounded to 256 wide characters; returning
// TRUE lets the enumeration go on through every child.
BOOL CALLBACK collectStaticText(HWND child, LPARAM raw) {
    BoxAnswer* answer = reinterpret_cast<BoxAnswer*>(raw);
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    wchar_t text[256] = {};
    if (lstrcmpiA(className, "Static") == 0 && GetWindowTextW(child, text, 256) > 0)
        lstrcpynW(answer->text, text, 256);
    return TRUE;
}

// Polls for the box for up to 3000 x 10 ms; once it is visible, collects its texts and posts
// WM_COMMAND with the button's id, which closes the box with that id as its answer.
DWORD WINAPI answerBox(LPVOID raw) {
    BoxAnswer* answer = static_cast<BoxAnswer*>(raw);
    for (int i = 0; i < 3000; ++i) {
        HWND box = FindWindowA(nullptr, answer->caption);
        if (box && IsWindowVisible(box)) {
            answer->found = true;
            EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(answer));
            PostMessageA(box, WM_COMMAND, answer->button, 0);
            return 0;
        }
        Sleep(10);
    }
    return 0;
}

void checkMessageBox() {
    // The texts are Windows-1252 bytes: "\xE9" must show as e-acute.
    BoxAnswer answer{"Check caption \xE9t\xE9", IDNO, {}, false};
    // The helper must start first, since messageBox blocks this thread until the box is answered.
    HANDLE helper = CreateThread(nullptr, 0, answerBox, &answer, 0, nullptr);
    int32_t result = messageBox(nullptr, "Beh on peut en plein \xE9\x63ran ?", answer.caption,
                                BOX_YESNO | BOX_ICONEXCLAMATION);
    // Waits up to 60 s for the helper, which gives up by itself after about 30 s of polling.
    WaitForSingleObject(helper, 60000);
    CloseHandle(helper);
    check(answer.found, "message box shown with its caption");
    check(result == ANSWER_NO, "message box answer No comes back as ANSWER_NO");
    check(lstrcmpW(answer.text, L"Beh on peut en plein \u00E9\u0063ran ?") == 0,
          "Windows-1252 text shown as written");
}

void checkAudio() {
    // Closing a null device is only exercised; nothing is checked.
    closeWaveOut(nullptr);
    WaveOutHandle device = openWaveOut(44100);
    check(device != nullptr, "wave-out opened at 44100");
    if (!device) return;
    // A quarter second of quiet tone, played in a loop: the position must run past its end.
    const uint32_t frames = 44100 / 4;
    std::vector<int16_t> ring(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        ring[2 * i] = ring[2 * i + 1] = int16_t((i % 100) * 20 - 1000);
    uint32_t bytes = frames * 4;
    check(playLooping(device, ring.data(), bytes), "looping buffer written");
    // Two passes of the loop and a bit, however long the sound server takes for them.
    uint32_t last = 0;
    bool monotonic = true;
    DWORD began = GetTickCount();
    // Polls until the position passes two loop lengths plus one frame (88204 bytes for this
    // buffer) or 20 s have passed, noting any step backwards.
    while (last <= 2 * bytes + 4 && GetTickCount() - began < 20000) {
        uint32_t now = wavePosition(device);
        if (now < last) monotonic = false;
        last = now;
        sleepMilliseconds(5);
    }
    check(monotonic, "position never goes back");
    // The position counts bytes, so it must stay on 4-byte frame boundaries.
    check(last > 2 * bytes && last % 4 == 0, "position runs on past the buffer (it loops)");
    // Reset before playing again, as for a new song.
    resetWaveOut(device);
    // Played again after a reset (a new song): the loop starts over.
    check(playLooping(device, ring.data(), bytes), "looping buffer written after reset");
    began = GetTickCount();
    while (wavePosition(device) == 0 && GetTickCount() - began < 20000) sleepMilliseconds(5);
    check(wavePosition(device) > 0, "position advances again");
    resetWaveOut(device);
    closeWaveOut(device);
}

} // namespace

int main(int argc, char** argv) {
    checkFileMapping();
    checkThreads();
    checkWindow();
    checkDisplayAndCursor();
    checkMessageBox();
    // The wave-out checks run only when asked for, since they need a sound server.
    if (argc > 1 && std::strcmp(argv[1], "audio") == 0) checkAudio();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
