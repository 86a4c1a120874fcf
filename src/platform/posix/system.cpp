// Threads and sleep on POSIX systems; file mapping is in file_map.cpp.
#include "platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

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
