// One line redrawn with a carriage return; nothing at all when stderr is not a terminal.
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

const int BAR_WIDTH = 30;
const double REDRAW_SECONDS = 0.25;

} // namespace

double monotonicSeconds() {
    timespec now;
    // The monotonic clock is used so that changes to the wall clock cannot skew elapsed time, the
    // rate or the time left.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void startProgress(Progress* progress, int64_t totalFrames) {
    progress->shown = isatty(STDERR_FILENO) != 0;
    progress->total = totalFrames;
    progress->startSeconds = monotonicSeconds();
    progress->lastShownSeconds = -1;
}

void showProgress(Progress* progress, int64_t framesDone) {
    if (!progress->shown) return;
    double now = monotonicSeconds();
    bool last = framesDone >= progress->total;
    // Skips a redraw within 0.25 s of the last one, except for the first call (lastShownSeconds
    // still -1) and the final frame.
    if (!last && progress->lastShownSeconds >= 0 &&
        now - progress->lastShownSeconds < REDRAW_SECONDS)
        return;
    progress->lastShownSeconds = now;
    double elapsed = now - progress->startSeconds;
    double rate = elapsed > 0 ? double(framesDone) / elapsed : 0;
    // Integer division rounds down: 150 of 600 frames gives 150×30/600 = 7 '#'.
    int filled = progress->total > 0 ? int(framesDone * BAR_WIDTH / progress->total) : 0;
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '-';
    bar[BAR_WIDTH] = 0;
    char left[32] = "--:--";
    if (rate > 0) {
        // Rounded to whole seconds: 450 frames left at 60 frames/s is 7.5 s, which with the +0.5
        // becomes 8 and prints as "0:08".
        long seconds = long(double(progress->total - framesDone) / rate + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    // Starting with \r redraws the same line; the trailing space clears leftovers when the text
    // gets shorter.
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %6.1f frames/s  %s left ", bar,
                 (long long)framesDone, (long long)progress->total, rate, left);
    std::fflush(stderr);
}

void endProgress(Progress* progress) {
    if (progress->shown) std::fputc('\n', stderr);
}
