// Threads, sleeping and read-only file mapping. posix/ serves the SDL and fake backends,
// win32/ the Windows one.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformThread;
typedef PlatformThread* ThreadHandle;
typedef uint32_t (*ThreadProcedure)(void* parameter);

// Starts procedure(parameter) on a new thread at once. Null on failure.
ThreadHandle createThread(ThreadProcedure procedure, void* parameter);

// Raises the thread to the highest priority the platform grants (time-critical where
// allowed); false when it stays where it was.
bool raiseThreadPriority(ThreadHandle thread);

// Lets go of the handle; the thread itself runs on until its procedure returns.
void releaseThread(ThreadHandle thread);

// CPU time the calling thread has used, in seconds.
double threadCpuSeconds();

void sleepMilliseconds(uint32_t milliseconds);

// A whole file mapped read-only. data is null for an empty or unmapped file.
struct MappedFile {
    const uint8_t* data;
    size_t size;
    intptr_t fileHandle;    // backend's file handle; 0 when not open
    intptr_t mappingHandle; // backend's mapping handle where it has one; 0 when none
};

// Opens an existing file shared for reading and maps all of it read-only. On failure
// everything opened so far is closed again and false comes back.
bool mapFileReadOnly(const char* path, MappedFile* file);

// Unmaps the view, closes the mapping and the file. Safe on a zeroed or failed record.
void unmapFile(MappedFile* file);
