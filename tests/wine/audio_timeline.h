// Judges a recording of the demo's sound against the song rendered offline, as one
// continuous play: short windows of the recording are found in the reference one after the
// other, and the place each is found must advance with the recording. Both are mono sums of
// 16-bit stereo at 44100 Hz.
#pragma once

#include <string>
#include <vector>

enum : int {
    TIMELINE_RATE = 44100,
    // What a sound device's ring can hold: a timeline shorter than a few of these could be
    // one ring played over and over by a device whose feeding thread has died.
    TIMELINE_RING_SECONDS = 2,
};

struct TimelineVerdict {
    bool match = false;
    double judgedSeconds = 0;  // from the first sound to the end of the recording
    double matchedSeconds = 0; // from the first to the last window on the timeline
    int windows = 0;
    int onTimeline = 0;
    std::string log; // one line per event (start, jump, gap, fault) and a closing line
};

// The recording must start within the reference's first seconds (Wine's sound path may start
// late), may jump once within its first seconds, may pause in short silences after which it
// goes on from where it was, and must cover several ring lengths on one timeline. Silence
// after its end is the caller's to cut: the whole recording from its first sound is judged.
// The reference must be at least as long as what is judged.
TimelineVerdict judgeTimeline(const std::vector<float>& recording,
                              const std::vector<float>& reference);
