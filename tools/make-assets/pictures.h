// The overlay's 42 pictures and the background panel, generated procedurally.
#pragma once

#include "png_writer.h"

enum : int32_t { PICTURE_TOTAL = 42 };

// Picture number 1..42.
Picture makePicture(int32_t number);
// Dark, so the additive layers drawn over it glow.
Picture makeBackground();
