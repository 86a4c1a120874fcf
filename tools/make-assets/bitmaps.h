// The three Windows bitmaps of the scene: tunnel texture, scrolling panel, overlay outline.
#pragma once

#include "bytes.h"

// 256 x 256, 24 bits: glowing lines that tile seamlessly.
Bytes makeTunnelBitmap();
// 256 x 256, 8-bit palette: bands and large lettering that scroll vertically.
Bytes makeScrollBitmap();
// 16 x 16, 1 bit, core header: near-white outline texture.
Bytes makeFrameBitmap();
