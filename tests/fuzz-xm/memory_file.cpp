/*
 * Serves one byte buffer to the player's file hooks as if it were a file, so that loadSong reads
 * fuzz input without touching the disk. serveMemoryFile fills the single shared MemoryFile and
 * installs the five hooks; every open ignores the name, rewinds to zero and hands back that same
 * object. Reads copy at most what remains from the current position, and seeks only move the
 * position. sampleLoaderFor lets one bit of the input choose whether a sample loader is used.
 */
#include "memory_file.h"

#include <cstring>

#include "music/player.h"

namespace {

struct MemoryFile {
    const uint8_t* bytes;
    int64_t size;
    int64_t position;
};

MemoryFile memoryFile;

void* memoryOpen(const char*) {
    memoryFile.position = 0;
    return &memoryFile;
}

int memoryClose(void*) {
    return 0;
}

int memoryRead(void* buffer, int32_t size, void* handle) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    int64_t available = file->size - file->position;
    // A non-positive request or a position at or past the end returns 0 bytes. For example, size
    // 10 at position 8 copies 2.
    if (size <= 0 || available <= 0) return 0;
    int64_t n = size < available ? size : available;
    memcpy(buffer, file->bytes + file->position, static_cast<size_t>(n));
    file->position += n;
    return static_cast<int>(n);
}

int memorySeek(void* handle, int32_t offset, int32_t origin) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    // Any origin other than SEEK_FROM_CURRENT counts from the start. A target beyond the end is
    // accepted, and later reads then return 0.
    int64_t target = (origin == SEEK_FROM_CURRENT ? file->position : 0) + offset;
    if (target < 0) return -1;
    file->position = target;
    return 0;
}

int32_t memoryTell(void* handle) {
    return static_cast<int32_t>(static_cast<MemoryFile*>(handle)->position);
}

void fillingLoader(void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
    memset(buffer, 0x5A, static_cast<size_t>(byteCount) + 16);
}

} // namespace

void serveMemoryFile(const uint8_t* bytes, size_t size) {
    memoryFile = MemoryFile{bytes, static_cast<int64_t>(size), 0};
    setFileHooks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

SampleLoader sampleLoaderFor(const uint8_t* bytes, size_t size) {
    // Byte 37 exists only when size is at least 38; its low bit decides, so the input itself picks
    // the load with or without the filling loader.
    return size > 37 && (bytes[37] & 1) ? fillingLoader : nullptr;
}
