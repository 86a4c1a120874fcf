// Frames of the demo as lossless PNG pictures: the exact pixels a video would start from,
// for comparing the demo drawn elsewhere (the page) frame for frame.
#pragma once

#include <string>

#include "options.h"

// Draws frames 1 to options.stillFrame offscreen and writes that one to options.outPath, or
// with stillFrame 0 every frame of the recording's length, each to outPath with its number
// before ".png" (shot.png: shot-000001.png ...). No sound. False with error set on failure.
bool writeStills(const RecordOptions& options, std::string* error);
