// Windows bitmap files in the three layouts the demo reads: 24-bit and 8-bit palettised with
// an info header, 1-bit with a core header. All with the 14-byte file header, rows bottom-up.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"

struct Rgb {
    uint8_t r, g, b;
};

// pixels: width x height, top row first (converted to the file's bottom-up order here).
Bytes makeBmp24(int32_t width, int32_t height, const std::vector<Rgb>& pixels);
// indices: one byte per pixel, top row first; palette of up to 256 entries.
Bytes makeBmp8(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
               const std::vector<Rgb>& palette);
// bits: 0 or 1 per pixel, top row first; two palette entries.
Bytes makeBmp1Core(int32_t width, int32_t height, const std::vector<uint8_t>& bits,
                   const Rgb palette[2]);
