// A small module made in code that exercises every path of the engine at once: four
// channels, all loop kinds, notes, volume and tempo changes, portamento and vibrato.
#pragma once

#include <memory>
#include <string>

#include "song_fixture.h"

std::unique_ptr<SongFixture> makeDemoSong();

// Per-tick trace of the demo song: order, row and tick, then each sounding voice's sample,
// position, step and gains, mixing each tick's frames between the lines.
std::string traceDemoSong(int32_t ticks);
