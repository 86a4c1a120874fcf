// The progress bar on a terminal: frames done, frames per second, time left.
#pragma once

#include <cstdint>

struct Progress {
    bool shown = false; // only when stderr is a terminal
    int64_t total = 0;
    double startSeconds = 0;
    double lastShownSeconds = -1;
};

double monotonicSeconds();

void startProgress(Progress* progress, int64_t totalFrames);
// Redraws the bar at most a few times a second, and always for the last frame.
void showProgress(Progress* progress, int64_t framesDone);
// Ends the bar's line.
void endProgress(Progress* progress);
