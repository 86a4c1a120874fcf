// The windowing operations the shell is written against: window class, display mode,
// window, device context, pixel format, GL context, message pump, message boxes, cursor,
// buffer swap. Each backend (sdl/, win32/, fake/) implements every function here.
// Numbers (messages, styles, key codes, box flags, answers) are the Windows values, so the
// shell reads the same on every backend and keys arrive as virtual-key codes.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformDeviceContext;
struct PlatformRenderContext;
typedef PlatformWindow* WindowHandle;
typedef PlatformDeviceContext* DeviceContext;
typedef PlatformRenderContext* RenderContext;
typedef void* InstanceHandle;

// Messages delivered to the window procedure.
enum : uint32_t {
    MSG_SIZE = 0x0005,
    MSG_ACTIVATE = 0x0006,
    MSG_CLOSE = 0x0010,
    MSG_QUIT = 0x0012,
    MSG_KEYDOWN = 0x0100,
    MSG_KEYUP = 0x0101,
    MSG_SYSCOMMAND = 0x0112,
};

// System commands (wParam of MSG_SYSCOMMAND).
enum : uintptr_t {
    SYSCMD_SCREENSAVE = 0xF140,
    SYSCMD_MONITORPOWER = 0xF170,
};

// Virtual-key codes the shell reads.
enum : uint8_t {
    KEY_ESCAPE = 27,
    KEY_F1 = 112,
};

// Class styles.
enum : uint32_t {
    CLASS_VREDRAW = 0x0001,
    CLASS_HREDRAW = 0x0002,
    CLASS_OWNDC = 0x0020,
};

// Window styles and extended styles.
enum : uint32_t {
    STYLE_POPUP = 0x80000000u,
    STYLE_CLIPSIBLINGS = 0x04000000u,
    STYLE_CLIPCHILDREN = 0x02000000u,
    STYLE_OVERLAPPEDWINDOW = 0x00CF0000u,
    EXSTYLE_WINDOWEDGE = 0x00000100u,
    EXSTYLE_APPWINDOW = 0x00040000u,
};

// Stock icon and cursor identifiers.
enum : int {
    ICON_WINLOGO = 32517,
    CURSOR_ARROW = 32512,
};

// Message-box types and answers.
enum : uint32_t {
    BOX_OK = 0x00,
    BOX_YESNO = 0x04,
    BOX_ICONSTOP = 0x10,
    BOX_ICONQUESTION = 0x20,
    BOX_ICONEXCLAMATION = 0x30,
    BOX_ICONINFORMATION = 0x40,
};
enum : int {
    ANSWER_OK = 1,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
};

// Display-mode change: flags and results.
enum : uint32_t {
    DISPLAY_FULLSCREEN = 0x04,
};
enum : int32_t {
    DISPLAY_CHANGE_SUCCESSFUL = 0,
    DISPLAY_CHANGE_FAILED = -1,
};

// Pixel-format request flags and values.
enum : uint32_t {
    PIXEL_DRAW_TO_WINDOW = 0x04,
    PIXEL_SUPPORT_OPENGL = 0x20,
    PIXEL_DOUBLEBUFFER = 0x01,
};
enum : uint8_t {
    PIXEL_TYPE_RGBA = 0,
    PIXEL_MAIN_PLANE = 0,
};

// Window procedure: window, message, wParam, lParam; returns the message result.
typedef intptr_t (*WindowProcedure)(WindowHandle, uint32_t, uintptr_t, intptr_t);

struct WindowClass {
    uint32_t style;
    WindowProcedure procedure;
    int32_t classExtraBytes;
    int32_t windowExtraBytes;
    InstanceHandle instance;
    int32_t icon;    // stock icon id, loaded with no module
    int32_t cursor;  // stock cursor id
    bool background; // false: no background brush
    const char* menuName;
    const char* className;
};

struct DisplayModeRequest {
    uint32_t fields; // which of the following are set (0x1C0000: bits, width, height)
    uint32_t bitsPerPixel;
    uint32_t width;
    uint32_t height;
};

struct PixelFormatRequest {
    uint16_t size;
    uint16_t version;
    uint32_t flags;
    uint8_t pixelType;
    uint8_t colourBits;
    uint8_t depthBits;
    uint8_t stencilBits;
    uint8_t auxBuffers;
    uint8_t layerType;
};

struct WindowRect {
    int32_t left, top, right, bottom;
};

struct WindowMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

InstanceHandle moduleHandle();
bool registerWindowClass(const WindowClass& windowClass);
bool unregisterWindowClass(const char* className, InstanceHandle instance);

// mode null restores the desktop mode. Returns DISPLAY_CHANGE_SUCCESSFUL or a failure code.
int32_t changeDisplayMode(const DisplayModeRequest* mode, uint32_t flags);

// Grows a client rectangle to the outer window size for the style.
bool adjustWindowRect(WindowRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle);
WindowHandle createWindow(uint32_t exStyle, const char* className, const char* title,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, InstanceHandle instance);
bool destroyWindow(WindowHandle window);
DeviceContext getDeviceContext(WindowHandle window);
bool releaseDeviceContext(WindowHandle window, DeviceContext dc);

// Returns a 1-based format index, 0 when none fits.
int32_t choosePixelFormat(DeviceContext dc, const PixelFormatRequest& request);
bool setPixelFormat(DeviceContext dc, int32_t format, const PixelFormatRequest& request);

RenderContext createRenderContext(DeviceContext dc);
// dc and rc both null releases the current context.
bool makeRenderContextCurrent(DeviceContext dc, RenderContext rc);
bool deleteRenderContext(RenderContext rc);

void showWindow(WindowHandle window);
void setForegroundWindow(WindowHandle window);
void setFocus(WindowHandle window);
// The window that has the keyboard focus, or null.
WindowHandle focusedWindow();

// Returns the display counter, as the Windows call does.
int32_t showCursor(bool show);

// text and caption are Windows-1252. Returns ANSWER_*.
int32_t messageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type);

// Takes the next waiting message off the thread's queue; false when none waits.
bool peekMessage(WindowMessage* message);
// Blocks the thread until a message arrives for it; returns at once when one is already
// waiting. It may also return with none waiting, so callers peek again and loop.
void waitMessage();
void translateMessage(const WindowMessage& message);
intptr_t dispatchMessage(const WindowMessage& message);
void postQuitMessage(int32_t exitCode);
intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

bool swapBuffers(DeviceContext dc);
