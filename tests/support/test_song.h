// Small songs built in code for the output tests, allocated the way the loader allocates,
// so that freeSong releases them.
#pragma once

#include <cstdint>

struct Song;

// Two channels, one looping sawtooth instrument, one 16-row pattern with a few notes;
// speed 6, 125 BPM (882 frames per tick at 44100 Hz), linear periods.
Song* makeTestSong();

// A song without pattern data whose tick handler is the caller's; its one sample is a long
// forward loop, so a voice on it at step 1.0 counts the frames mixed in its position.
Song* makeCountingSong(void (*tickHandler)(Song*));
const struct Sample* countingSample(Song* song);
