// Which pixels a wide line segment covers: the pixel centres inside the two triangles a
// segment widened along one axis is drawn as, with the top-left rule for centres on an edge.
// Plain integer arithmetic, no GL, so that it can be checked natively.
#pragma once

#include <cstdint>

enum : int32_t { COVER_SUBPIXEL_BITS = 8 }; // window coordinates in 1/256 pixel

// Covered pixels of one column (`column`) or one row: pixels low..high of it (rows of a
// column, columns of a row), all inside the area given; `along` is where the centres lie
// between the segment's first end (0) and its second (1).
struct CoverSpan {
    bool column;
    int32_t at;
    int32_t low;
    int32_t high;
    float along;
};

// The segment from (px, py) to (qx, qy), widened by `half` on each side, up and down when
// `vertical`, else left and right; visits the covered spans within [0, width) x [0, height).
// Window coordinates with y up and pixel centres at half pixels; |coordinates| and `half`
// below 2^28 so that the products fit in 64 bits.
void coverWidenedSegment(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t half,
                         bool vertical, int32_t width, int32_t height,
                         void (*visit)(const CoverSpan& span, void* user), void* user);
