// One pass of a song, found from its ticks: how long it plays before it first comes back to
// an order position and row it has already played, where each order position is first
// reached, and how to play silently up to such a position.
#pragma once

#include <cstdint>

#include "music/song.h"

struct PassScan {
    // Frames of the pass at the output rate, at most the limit the scan was given.
    int64_t frames;
    // True when the song came back to a played row before the limit.
    bool returned;
    // The frame at which order position i is first played, or -1 when the pass never plays
    // it (before the limit).
    int64_t orderArrival[MAX_ORDERS];
};

// Runs the song's tick handler from a playback start, mixing nothing, until the first tick
// that starts a row already played (rows that a pattern loop or a pattern delay plays again
// are part of the pass) or until maxFrames frames. Ticks last as long as at the rate
// prepareOutputRate set. The ticks drive the shared channels and voices: never call it while
// a song plays, and reset the song (resetPlayback, startPlayback) before playing it.
void scanPass(Song* song, int64_t maxFrames, PassScan* scan);

// Resets the song for playback and plays it silently (ticks and mixing, into scratch, which
// holds at least scratchFrames stereo frames) up to the first tick that plays a row of order
// position order, that tick included. Rendering on from there gives the frames a playback
// from the start gives from that tick on. Returns the frames played silently before that
// tick, or -1 when the position is not reached within maxFrames (the song is then reset).
// Same threading rule as scanPass.
int64_t advanceToOrder(Song* song, int32_t order, float* scratch, int32_t scratchFrames,
                       int64_t maxFrames);
