// Threads, sleep and file mapping on POSIX systems.
#include "platform/system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

struct PlatformThread {
    pthread_t thread;
    ThreadProcedure procedure;
    void* parameter;
    // The running thread and the handle's holder; whichever lets go last frees the record.
    std::atomic<int> owners;
};

namespace {

void dropOwner(PlatformThread* t) {
    if (t->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

void* threadStart(void* raw) {
    PlatformThread* t = static_cast<PlatformThread*>(raw);
    t->procedure(t->parameter);
    dropOwner(t);
    return nullptr;
}

} // namespace

ThreadHandle createThread(ThreadProcedure procedure, void* parameter) {
    PlatformThread* t = new (std::nothrow) PlatformThread{};
    if (!t) return nullptr;
    t->procedure = procedure;
    t->parameter = parameter;
    t->owners.store(2, std::memory_order_relaxed);
    if (pthread_create(&t->thread, nullptr, threadStart, t) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

bool raiseThreadPriority(ThreadHandle thread) {
    if (!thread) return false;
    // Real-time scheduling needs a privilege most desktop sessions lack; without it the
    // thread stays at normal priority, which the ring's two seconds of buffering absorb.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(thread->thread, SCHED_FIFO, &param) == 0;
}

void releaseThread(ThreadHandle thread) {
    if (!thread) return;
    pthread_detach(thread->thread);
    dropOwner(thread);
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void sleepMilliseconds(uint32_t milliseconds) {
    timespec ts{};
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {}
}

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
