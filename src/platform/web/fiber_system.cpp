// Threads and sleep for the threadless page, in browsers that give a page no shared memory.
// A thread is a fiber (emscripten/fiber.h, over ASYNCIFY) on the page's one thread, and runs
// only when the main side lets it: between the slices of the program's waits in the browser
// (runBetweenWaits) and during the main side's own sleep. A thread's sleep hands the thread
// back to the main side. Nothing else can start a fiber: while the program is parked in a
// wait its stack is unwound, and a switch from a timer or the audio callback would have no
// main side to come back to.
//
// A fiber's sleeps are counted from when it was due, not from when it got its turn: after
// the main side has been busy (a slow frame) it runs as often as it would have woken in the
// meantime, up to CATCH_UP_MS worth, so a polling loop keeps its pace on average.
#include "platform/system.h"
#include "platform/web/web_state.h"

#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>

#include <cstdlib>
#include <new>

namespace {

enum : size_t {
    FIBER_STACK_BYTES = 256 * 1024,
    // What ASYNCIFY keeps of a side's frames while it is switched out: the fiber's are few
    // (its procedure and the sleep), the main side's are the program's whole stack at a wait.
    FIBER_UNWIND_BYTES = 16 * 1024,
    MAIN_UNWIND_BYTES = 64 * 1024,
};

const double CATCH_UP_MS = 250.0;

} // namespace

struct PlatformThread {
    emscripten_fiber_t context;
    ThreadProcedure procedure;
    void* parameter;
    void* stack;
    double dueMs;  // when its sleep ends
    double usedMs; // time it has run
    bool finished; // its procedure has returned
    bool released; // releaseThread has let go of the handle
    PlatformThread* next;
    alignas(16) char unwind[FIBER_UNWIND_BYTES];
};

extern "C" {
// The page's script (library_quillo.js): evens out the runtime's keep-alive count when a
// fiber is entered for the first time.
void quilloFiberEntered();
}

namespace {

struct FiberState {
    bool mainReady; // main holds the main side's context
    emscripten_fiber_t main;
    PlatformThread* current; // the fiber running now; null on the main side
    double runStartMs;       // when current got its turn
    PlatformThread* threads; // every fiber not yet freed
};

FiberState fibers;
alignas(16) char mainUnwind[MAIN_UNWIND_BYTES];

void switchToMain(PlatformThread* t) {
    emscripten_fiber_swap(&t->context, &fibers.main);
}

// A fiber's entry has no caller to return to: once its procedure is done it hands the
// thread back for good, and the main side frees it after releaseThread.
void fiberEntry(void* raw) {
    quilloFiberEntered();
    PlatformThread* t = static_cast<PlatformThread*>(raw);
    t->procedure(t->parameter);
    t->finished = true;
    for (;;) switchToMain(t);
}

void runFiber(PlatformThread* t) {
    fibers.current = t;
    fibers.runStartMs = emscripten_get_now();
    emscripten_fiber_swap(&fibers.main, &t->context);
    t->usedMs += emscripten_get_now() - fibers.runStartMs;
    fibers.current = nullptr;
}

void freeFiber(PlatformThread* t) {
    for (PlatformThread** link = &fibers.threads; *link; link = &(*link)->next) {
        if (*link == t) {
            *link = t->next;
            break;
        }
    }
    std::free(t->stack);
    delete t;
}

PlatformThread* dueFiber(double now) {
    PlatformThread* due = nullptr;
    for (PlatformThread* t = fibers.threads; t; t = t->next) {
        if (!t->finished && t->dueMs <= now && (!due || t->dueMs < due->dueMs)) due = t;
    }
    return due;
}

// Runs every fiber that is due, the earliest first, until none is.
void runDueFibers() {
    if (fibers.current) return; // only the main side hands out turns
    while (PlatformThread* t = dueFiber(emscripten_get_now())) {
        runFiber(t);
        if (t->finished && t->released) freeFiber(t);
    }
}

} // namespace

ThreadHandle createThread(ThreadProcedure procedure, void* parameter) {
    if (!procedure) return nullptr;
    PlatformThread* t = new (std::nothrow) PlatformThread{};
    if (!t) return nullptr;
    t->stack = std::aligned_alloc(16, FIBER_STACK_BYTES);
    if (!t->stack) {
        delete t;
        return nullptr;
    }
    // The main side's context is taken on the main side: the first thread is made there.
    if (!fibers.mainReady) {
        emscripten_fiber_init_from_current_context(&fibers.main, mainUnwind, sizeof mainUnwind);
        fibers.mainReady = true;
    }
    t->procedure = procedure;
    t->parameter = parameter;
    emscripten_fiber_init(&t->context, fiberEntry, t, t->stack, FIBER_STACK_BYTES, t->unwind,
                          sizeof t->unwind);
    t->dueMs = emscripten_get_now(); // it starts at the main side's next wait or sleep
    t->next = fibers.threads;
    fibers.threads = t;
    return t;
}

// A fiber runs when it is due, whatever its priority.
bool raiseThreadPriority(ThreadHandle) {
    return false;
}

void releaseThread(ThreadHandle thread) {
    if (!thread) return;
    thread->released = true;
    if (thread->finished && thread != fibers.current) freeFiber(thread);
}

// The page has no CPU clock per thread: a fiber's time is the time it has held the thread,
// the main side's the rest.
double threadCpuSeconds() {
    double now = emscripten_get_now();
    if (fibers.current) return (fibers.current->usedMs + now - fibers.runStartMs) / 1000.0;
    double fiberMs = 0;
    for (PlatformThread* t = fibers.threads; t; t = t->next) fiberMs += t->usedMs;
    return (now - fiberMs) / 1000.0;
}

// On a fiber: hands the thread to the main side until the sleep is over. On the main side:
// waits without giving the browser its turn, as the main thread's sleep does in the threaded
// page, running the fibers that come due; stopPlayback waits so for its thread to finish.
void sleepMilliseconds(uint32_t milliseconds) {
    if (PlatformThread* t = fibers.current) {
        double now = emscripten_get_now();
        double from = t->dueMs > now - CATCH_UP_MS ? t->dueMs : now - CATCH_UP_MS;
        // At least a millisecond, so that a fiber sleeping 0 cannot hold the main side.
        t->dueMs = from + (milliseconds > 0 ? double(milliseconds) : 1.0);
        switchToMain(t);
        return;
    }
    double end = emscripten_get_now() + milliseconds;
    do runDueFibers();
    while (emscripten_get_now() < end);
}

// Slices end when the next fiber is due; with none alive a wait goes in one piece.
int32_t waitSliceMilliseconds() {
    double next = -1;
    for (PlatformThread* t = fibers.threads; t; t = t->next) {
        if (!t->finished && (next < 0 || t->dueMs < next)) next = t->dueMs;
    }
    if (next < 0) return -1;
    double wait = next - emscripten_get_now();
    return wait < 1 ? 1 : int32_t(wait + 0.999);
}

void runBetweenWaits() {
    runDueFibers();
}
