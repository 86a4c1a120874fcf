/*
 * Keeps fixed tables of window classes and live windows and searches them in a straight line.
 * addClass puts a new name in the first free class slot, and only after findClass confirms the
 * name is not taken. rememberWindow, forgetWindow and isRemembered keep the window table, where
 * null marks a free slot.
 */
#include "platform/registry/window_registry.h"

#include <cstring>

RegisteredClass* findClass(WindowRegistry* registry, const char* name) {
    if (!name) return nullptr;
    for (RegisteredClass& entry : registry->classes) {
        if (entry.used && std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

bool addClass(WindowRegistry* registry, const WindowClass& windowClass) {
    // The name must leave room for its terminator, so at most 63 characters fit the 64-byte name
    // field.
    if (!windowClass.className || !windowClass.procedure ||
        std::strlen(windowClass.className) >= sizeof(RegisteredClass::name) ||
        findClass(registry, windowClass.className)) {
        return false;
    }
    for (RegisteredClass& entry : registry->classes) {
        if (!entry.used) {
            entry.used = true;
            std::strcpy(entry.name, windowClass.className);
            entry.procedure = windowClass.procedure;
            return true;
        }
    }
    return false;
}

bool rememberWindow(WindowRegistry* registry, PlatformWindow* window) {
    for (PlatformWindow*& slot : registry->windows) {
        if (!slot) {
            slot = window;
            return true;
        }
    }
    return false;
}

void forgetWindow(WindowRegistry* registry, PlatformWindow* window) {
    for (PlatformWindow*& slot : registry->windows) {
        // Clears every slot that holds the window and does not stop at the first.
        if (slot == window) slot = nullptr;
    }
}

bool isRemembered(const WindowRegistry* registry, const PlatformWindow* window) {
    // Null is never reported as remembered, even though free slots hold null.
    if (!window) return false;
    for (const PlatformWindow* slot : registry->windows) {
        if (slot == window) return true;
    }
    return false;
}
