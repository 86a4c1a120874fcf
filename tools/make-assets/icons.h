// The application icon: one of the demo's own pictures, scaled to the sizes desktops look up.
#pragma once

#include "png_writer.h"

// The sizes written under hicolor/NxN/apps/.
const int32_t ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

// The icon at size x size pixels, RGB.
Picture makeIcon(int32_t size);
