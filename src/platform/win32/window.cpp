// Window operations on USER32, GDI and WGL. Handles are the Windows handles themselves, cast
// to our opaque pointer types, and every number in window.h already has its Windows value, so
// most calls pass straight through.
#include "platform/window.h"

#include <windows.h>

#include <GL/gl.h>

#include <cstring>

namespace {

WindowHandle toWindow(HWND window) {
    return reinterpret_cast<WindowHandle>(window);
}
HWND toHwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}
HDC toHdc(DeviceContext dc) {
    return reinterpret_cast<HDC>(dc);
}
HGLRC toHglrc(RenderContext rc) {
    return reinterpret_cast<HGLRC>(rc);
}

struct ClassProcedure {
    ATOM atom;
    WindowProcedure procedure;
};
const int MAX_CLASSES = 16;

// The backend's state. The real WNDPROC of every class we register is classTrampoline, which
// looks up our procedure by the window's class atom; lastPeeked is the full record of the
// last message peeked, so that dispatching it keeps its time and cursor position.
struct Win32WindowState {
    ClassProcedure classes[MAX_CLASSES];
    MSG lastPeeked;
};
Win32WindowState state;

WindowProcedure procedureForAtom(ATOM atom) {
    for (const ClassProcedure& entry : state.classes) {
        if (entry.atom == atom) return entry.procedure;
    }
    return nullptr;
}

bool rememberProcedure(ATOM atom, WindowProcedure procedure) {
    ClassProcedure* freeSlot = nullptr;
    for (ClassProcedure& entry : state.classes) {
        if (entry.atom == atom) {
            entry.procedure = procedure;
            return true;
        }
        if (!freeSlot && entry.atom == 0) freeSlot = &entry;
    }
    if (!freeSlot) return false;
    freeSlot->atom = atom;
    freeSlot->procedure = procedure;
    return true;
}

void forgetProcedure(ATOM atom) {
    for (ClassProcedure& entry : state.classes) {
        if (entry.atom == atom) entry = ClassProcedure{};
    }
}

LRESULT CALLBACK classTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ATOM atom = ATOM(GetClassLongPtrA(window, GCW_ATOM));
    WindowProcedure procedure = procedureForAtom(atom);
    if (!procedure) return DefWindowProcA(window, message, wParam, lParam);
    return LRESULT(
        procedure(toWindow(window), uint32_t(message), uintptr_t(wParam), intptr_t(lParam)));
}

// The peeked record when the message is the one last peeked, else a fresh record.
MSG toMsg(const WindowMessage& message) {
    const MSG& last = state.lastPeeked;
    if (last.hwnd == toHwnd(message.window) && last.message == message.message &&
        last.wParam == WPARAM(message.wParam) && last.lParam == LPARAM(message.lParam))
        return last;
    MSG msg{};
    msg.hwnd = toHwnd(message.window);
    msg.message = message.message;
    msg.wParam = WPARAM(message.wParam);
    msg.lParam = LPARAM(message.lParam);
    msg.time = DWORD(GetMessageTime());
    return msg;
}

PIXELFORMATDESCRIPTOR toDescriptor(const PixelFormatRequest& request) {
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = request.size;
    pfd.nVersion = request.version;
    pfd.dwFlags = request.flags;
    pfd.iPixelType = request.pixelType;
    pfd.cColorBits = request.colourBits;
    pfd.cDepthBits = request.depthBits;
    pfd.cStencilBits = request.stencilBits;
    pfd.cAuxBuffers = request.auxBuffers;
    pfd.iLayerType = request.layerType;
    return pfd;
}

typedef BOOL(WINAPI* SwapIntervalProc)(int interval);
typedef const char*(WINAPI* ExtensionsStringProc)();

// Whether the current context offers a WGL extension: drivers list them through
// wglGetExtensionsStringEXT, older ones in the GL extension string.
bool offersExtension(const char* name) {
    const char* list = nullptr;
    PROC proc = wglGetProcAddress("wglGetExtensionsStringEXT");
    if (proc) list = reinterpret_cast<ExtensionsStringProc>(reinterpret_cast<void*>(proc))();
    if (!list) list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list) return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name)) {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// One frame per display refresh: the animation moves one step per presented frame, so this
// sets the demo's speed. The entry point belongs to the current context, so it is looked up
// each time a context becomes current; without the extension, or when the driver refuses,
// the driver's own pacing stays.
void requestSwapEveryRefresh() {
    if (!offersExtension("WGL_EXT_swap_control")) return;
    PROC proc = wglGetProcAddress("wglSwapIntervalEXT");
    if (!proc) return;
    reinterpret_cast<SwapIntervalProc>(reinterpret_cast<void*>(proc))(1);
}

} // namespace

InstanceHandle moduleHandle() {
    return reinterpret_cast<InstanceHandle>(GetModuleHandleA(nullptr));
}

bool registerWindowClass(const WindowClass& windowClass) {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = windowClass.style;
    wc.lpfnWndProc = classTrampoline;
    wc.cbClsExtra = windowClass.classExtraBytes;
    wc.cbWndExtra = windowClass.windowExtraBytes;
    wc.hInstance = reinterpret_cast<HINSTANCE>(windowClass.instance);
    wc.hIcon = windowClass.icon ? LoadIconA(nullptr, MAKEINTRESOURCEA(windowClass.icon)) : nullptr;
    wc.hCursor =
        windowClass.cursor ? LoadCursorA(nullptr, MAKEINTRESOURCEA(windowClass.cursor)) : nullptr;
    wc.hbrBackground = windowClass.background ? HBRUSH(COLOR_WINDOW + 1) : nullptr;
    wc.lpszMenuName = windowClass.menuName;
    wc.lpszClassName = windowClass.className;
    ATOM atom = RegisterClassA(&wc);
    if (atom == 0) return false;
    if (!rememberProcedure(atom, windowClass.procedure)) {
        UnregisterClassA(windowClass.className, wc.hInstance);
        return false;
    }
    return true;
}

bool unregisterWindowClass(const char* className, InstanceHandle instance) {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
    // GetClassInfoExA answers with the class atom.
    WNDCLASSEXA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    ATOM atom = ATOM(GetClassInfoExA(module, className, &wc));
    if (!UnregisterClassA(className, module)) return false;
    if (atom) forgetProcedure(atom);
    return true;
}

int32_t changeDisplayMode(const DisplayModeRequest* mode, uint32_t flags) {
    if (!mode) return int32_t(ChangeDisplaySettingsA(nullptr, flags));
    DEVMODEA dm;
    std::memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    dm.dmFields = mode->fields;
    dm.dmBitsPerPel = mode->bitsPerPixel;
    dm.dmPelsWidth = mode->width;
    dm.dmPelsHeight = mode->height;
    return int32_t(ChangeDisplaySettingsA(&dm, flags));
}

bool adjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle) {
    if (!rect) return false;
    RECT r{LONG(rect->left), LONG(rect->top), LONG(rect->right), LONG(rect->bottom)};
    if (!AdjustWindowRectEx(&r, style, hasMenu ? TRUE : FALSE, exStyle)) return false;
    rect->left = r.left;
    rect->top = r.top;
    rect->right = r.right;
    rect->bottom = r.bottom;
    return true;
}

WindowHandle createWindow(uint32_t exStyle, const char* className, const char* title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, InstanceHandle instance) {
    HWND window =
        CreateWindowExA(exStyle, className, title, style, x, y, width, height, toHwnd(parent),
                        nullptr, reinterpret_cast<HINSTANCE>(instance), nullptr);
    return toWindow(window);
}

bool destroyWindow(WindowHandle window) {
    return DestroyWindow(toHwnd(window)) != 0;
}

DeviceContext getDeviceContext(WindowHandle window) {
    return reinterpret_cast<DeviceContext>(GetDC(toHwnd(window)));
}

bool releaseDeviceContext(WindowHandle window, DeviceContext dc) {
    return ReleaseDC(toHwnd(window), toHdc(dc)) != 0;
}

int32_t choosePixelFormat(DeviceContext dc, const PixelFormatRequest& request) {
    PIXELFORMATDESCRIPTOR pfd = toDescriptor(request);
    return ChoosePixelFormat(toHdc(dc), &pfd);
}

bool setPixelFormat(DeviceContext dc, int32_t format, const PixelFormatRequest& request) {
    PIXELFORMATDESCRIPTOR pfd = toDescriptor(request);
    return SetPixelFormat(toHdc(dc), format, &pfd) != 0;
}

RenderContext createRenderContext(DeviceContext dc) {
    return reinterpret_cast<RenderContext>(wglCreateContext(toHdc(dc)));
}

bool makeRenderContextCurrent(DeviceContext dc, RenderContext rc) {
    if (!wglMakeCurrent(toHdc(dc), toHglrc(rc))) return false;
    if (rc) requestSwapEveryRefresh();
    return true;
}

bool deleteRenderContext(RenderContext rc) {
    return wglDeleteContext(toHglrc(rc)) != 0;
}

void showWindow(WindowHandle window) {
    ShowWindow(toHwnd(window), SW_SHOW);
}

void setForegroundWindow(WindowHandle window) {
    SetForegroundWindow(toHwnd(window));
}

void setFocus(WindowHandle window) {
    SetFocus(toHwnd(window));
}

WindowHandle focusedWindow() {
    return toWindow(GetFocus());
}

int32_t showCursor(bool show) {
    return ShowCursor(show ? TRUE : FALSE);
}

int32_t messageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    // The texts are Windows-1252 bytes, which is what the ANSI entry point takes on a
    // Western-European system.
    return MessageBoxA(toHwnd(owner), text, caption, type);
}

bool peekMessage(WindowMessage* message) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    state.lastPeeked = msg;
    message->window = toWindow(msg.hwnd);
    message->message = msg.message;
    message->wParam = uintptr_t(msg.wParam);
    message->lParam = intptr_t(msg.lParam);
    return true;
}

void waitMessage() {
    WaitMessage();
}

void translateMessage(const WindowMessage& message) {
    MSG msg = toMsg(message);
    TranslateMessage(&msg);
}

intptr_t dispatchMessage(const WindowMessage& message) {
    MSG msg = toMsg(message);
    return intptr_t(DispatchMessageA(&msg));
}

void postQuitMessage(int32_t exitCode) {
    PostQuitMessage(exitCode);
}

intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    return intptr_t(DefWindowProcA(toHwnd(window), message, WPARAM(wParam), LPARAM(lParam)));
}

bool swapBuffers(DeviceContext dc) {
    return SwapBuffers(toHdc(dc)) != 0;
}
