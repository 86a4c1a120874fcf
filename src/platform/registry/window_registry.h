// Window classes and the table of live windows, for the backends that must keep them
// themselves (SDL, the browser); Windows keeps its own. Each backend's PlatformWindow holds
// what is its own; here it is only a pointer.
#pragma once

#include "platform/window.h"

#include <cstddef>

struct PlatformWindow;

enum : size_t {
    MAX_WINDOW_CLASSES = 8,
    MAX_WINDOWS = 8,
};

struct RegisteredClass {
    bool used;
    char name[64];
    WindowProcedure procedure;
};

struct WindowRegistry {
    RegisteredClass classes[MAX_WINDOW_CLASSES];
    PlatformWindow* windows[MAX_WINDOWS]; // null where a slot is free
};

RegisteredClass* findClass(WindowRegistry* registry, const char* name);
// False for a missing procedure, a name too long or already taken, or a full table.
bool addClass(WindowRegistry* registry, const WindowClass& windowClass);
// False when the table of windows is full.
bool rememberWindow(WindowRegistry* registry, PlatformWindow* window);
void forgetWindow(WindowRegistry* registry, PlatformWindow* window);
bool isRemembered(const WindowRegistry* registry, const PlatformWindow* window);
