// Threads, sleeping and read-only file mapping on KERNEL32.
#include "platform/system.h"

#include <windows.h>

#include <new>

// Opaque record behind a thread handle: it owns the thread's HANDLE until releaseThread closes it.
struct PlatformThread {
    HANDLE thread;
};

namespace {

// What the new thread runs; it owns this record and frees it before calling the procedure,
// so the caller's handle record can go at any time.
struct ThreadStart {
    ThreadProcedure procedure;
    void* parameter;
};

// The two fields are copied out before the record is deleted, so the procedure runs with no heap
// record left. Its result is converted to DWORD and becomes the thread's exit code.
DWORD WINAPI threadStart(LPVOID raw) {
    ThreadStart* start = static_cast<ThreadStart*>(raw);
    ThreadProcedure procedure = start->procedure;
    void* parameter = start->parameter;
    delete start;
    return DWORD(procedure(parameter));
}

} // namespace

// Returns null when procedure is null or either allocation fails. Both records exist before
// CreateThread, so a started thread always has its start record.
ThreadHandle createThread(ThreadProcedure procedure, void* parameter) {
    if (!procedure) return nullptr;
    PlatformThread* t = new (std::nothrow) PlatformThread{};
    ThreadStart* start = new (std::nothrow) ThreadStart{procedure, parameter};
    if (!t || !start) {
        delete t;
        delete start;
        return nullptr;
    }
    t->thread = CreateThread(nullptr, 0, threadStart, start, 0, nullptr);
    if (!t->thread) {
        // The thread never started, so its start record is still this function's to free.
        delete start;
        delete t;
        return nullptr;
    }
    return t;
}

bool raiseThreadPriority(ThreadHandle thread) {
    if (!thread) return false;
    return SetThreadPriority(thread->thread, THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

// Closing the handle does not stop the thread; it only drops this record and the handle.
void releaseThread(ThreadHandle thread) {
    if (!thread) return;
    CloseHandle(thread->thread);
    delete thread;
}

// GetThreadTimes counts kernel and user time in 100-nanosecond ticks. The two halves are joined
// and multiplied by 1e-7, so 15,000,000 ticks gives 1.5 seconds. Failure gives 0.
double threadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& t) {
        return (uint64_t(t.dwHighDateTime) << 32) | uint64_t(t.dwLowDateTime);
    };
    return double(ticks(kernel) + ticks(user)) * 1e-7;
}

void sleepMilliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}

bool mapFileReadOnly(const char* path, MappedFile* file) {
    if (!file) return false;
    // The record is cleared first, so every failed call leaves what unmapFile treats as already
    // empty.
    file->data = nullptr;
    file->size = 0;
    file->fileHandle = 0;
    file->mappingHandle = 0;
    if (!path) return false;
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // An empty file has no mapping; a file beyond the address space cannot be viewed whole.
    if (!GetFileSizeEx(handle, &size) || size.QuadPart <= 0 ||
        uint64_t(size.QuadPart) > uint64_t(SIZE_MAX)) {
        CloseHandle(handle);
        return false;
    }
    HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(handle);
        return false;
    }
    // A size of 0 maps the whole file, from offset 0.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        CloseHandle(handle);
        return false;
    }
    file->data = static_cast<const uint8_t*>(view);
    file->size = size_t(size.QuadPart);
    file->fileHandle = reinterpret_cast<intptr_t>(handle);
    file->mappingHandle = reinterpret_cast<intptr_t>(mapping);
    return true;
}

// Unmaps the view before closing the mapping, then the file. A zero field skips its step, so a
// cleared record costs nothing.
void unmapFile(MappedFile* file) {
    if (!file) return;
    if (file->data) UnmapViewOfFile(file->data);
    if (file->mappingHandle) CloseHandle(reinterpret_cast<HANDLE>(file->mappingHandle));
    if (file->fileHandle) CloseHandle(reinterpret_cast<HANDLE>(file->fileHandle));
    file->data = nullptr;
    file->size = 0;
    file->fileHandle = 0;
    file->mappingHandle = 0;
}
