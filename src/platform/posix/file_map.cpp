// Read-only file mapping on POSIX systems. Apart from the threads, so that the threadless
// page, which has no POSIX threads, maps its files with it too.
#include "platform/system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool mapFileReadOnly(const char* path, MappedFile* file) {
    file->data = nullptr;
    file->size = 0;
    file->fileHandle = 0;
    file->mappingHandle = 0;
    if (!path) return false;
    // Non-blocking, so that a FIFO is refused below instead of waiting for a writer.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        // An empty file cannot be mapped, as on Windows.
        close(fd);
        return false;
    }
    void* view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        close(fd);
        return false;
    }
    file->data = static_cast<const uint8_t*>(view);
    file->size = size_t(st.st_size);
    file->fileHandle = fd + 1; // 0 stays "none", so a zeroed record is safe to unmap
    return true;
}

void unmapFile(MappedFile* file) {
    if (!file) return;
    if (file->data) munmap(const_cast<uint8_t*>(file->data), file->size);
    if (file->fileHandle > 0) close(int(file->fileHandle - 1));
    file->data = nullptr;
    file->size = 0;
    file->fileHandle = 0;
    file->mappingHandle = 0;
}
