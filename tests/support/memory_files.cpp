/*
 * Serves byte vectors held in one process-wide MemoryFiles through the player's file hooks, and
 * logs each hook call as a short text line. memoryOpen looks a path up in the map and returns a
 * heap MemoryHandle holding a pointer to the stored vector and a read position. Read, seek and
 * tell work on that position, and close frees the handle. openHandles counts opens minus closes.
 * loadBytes chains the steps: install the hooks, store the bytes, run the loader.
 */
#include "memory_files.h"

#include <cstring>

namespace {

// Points at the map's vector rather than copying it, so that entry must stay in the map while the
// handle is open.
struct MemoryHandle {
    const std::vector<uint8_t>* bytes;
    int64_t position;
};

} // namespace

void* memoryOpen(const char* path) {
    // The call is logged before the null check, so a failed open still shows as "open (null)".
    memoryFiles().calls.push_back(std::string("open ") + (path ? path : "(null)"));
    if (!path) return nullptr;
    auto found = memoryFiles().files.find(path);
    if (found == memoryFiles().files.end()) return nullptr;
    memoryFiles().openHandles++;
    return new MemoryHandle{&found->second, 0};
}

int memoryClose(void* handle) {
    memoryFiles().calls.push_back("close");
    memoryFiles().openHandles--;
    delete static_cast<MemoryHandle*>(handle);
    return 0;
}

int memoryRead(void* buffer, int32_t size, void* handle) {
    memoryFiles().calls.push_back("read " + std::to_string(size));
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    int64_t available = static_cast<int64_t>(h->bytes->size()) - h->position;
    // At or past the end, for example after a seek beyond the size, a read returns 0. For a
    // 10-byte file at position 8, asking for 5 copies 2 and returns 2.
    if (size <= 0 || available <= 0) return 0;
    int64_t n = size < available ? size : available;
    memcpy(buffer, h->bytes->data() + h->position, static_cast<size_t>(n));
    h->position += n;
    return static_cast<int>(n);
}

int memorySeek(void* handle, int32_t offset, int32_t origin) {
    memoryFiles().calls.push_back("seek " + std::to_string(offset) + " " + std::to_string(origin));
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    // Any origin other than SEEK_FROM_CURRENT counts from 0. From position 4, a current-relative
    // -6 gives -2, so it returns -1 and leaves the position as it was.
    int64_t target = (origin == SEEK_FROM_CURRENT ? h->position : 0) + offset;
    if (target < 0) return -1;
    h->position = target;
    return 0;
}

int32_t memoryTell(void* handle) {
    memoryFiles().calls.push_back("tell");
    return static_cast<int32_t>(static_cast<MemoryHandle*>(handle)->position);
}

MemoryFiles& memoryFiles() {
    static MemoryFiles state;
    return state;
}

void installMemoryHooks() {
    setFileHooks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    // The log is cleared after installing, so it holds only the calls made from here on.
    memoryFiles().calls.clear();
}

Song* loadBytes(const std::vector<uint8_t>& bytes, SampleLoader sampleLoader, XmError* error) {
    installMemoryHooks();
    // Replaces any earlier "song.xm" entry.
    memoryFiles().files["song.xm"] = bytes;
    return loadSong("song.xm", sampleLoader, error);
}
