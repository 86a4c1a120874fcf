#include "platform/web/gl/line_cover.h"

namespace {

const int64_t ONE = int64_t(1) << COVER_SUBPIXEL_BITS;
const int64_t CENTRE = ONE / 2;

int64_t floorDivide(int64_t n, int64_t d) { // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

int64_t ceilDivide(int64_t n, int64_t d) { // d > 0
    return -floorDivide(-n, d);
}

int32_t clampTo(int64_t value, int64_t low, int64_t high) {
    return int32_t(value < low ? low : (value > high ? high : value));
}

} // namespace

// The widened segment is a parallelogram: two sides parallel to it and two along the axis
// it was widened on, and the colour it interpolates changes only along the segment. So it
// is covered a column at a time (widened up and down) or a row at a time (left and right),
// each span's ends found by dividing the edge functions exactly. Walking its corners
// counter-clockwise (y up), a centre on an edge is inside when the edge runs downwards or
// is a level top edge, which is what the top-left rule gives the two triangles; their shared
// diagonal lies inside the parallelogram and covers nothing twice.
void coverWidenedSegment(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t half,
                         bool vertical, int32_t width, int32_t height,
                         void (*visit)(const CoverSpan& span, void* user), void* user) {
    if (half <= 0 || width <= 0 || height <= 0) return;
    // Walk from the lower end along the axis the spans run across.
    const bool swapped = vertical ? px > qx : py > qy;
    const int64_t ax = swapped ? qx : px, ay = swapped ? qy : py;
    const int64_t bx = swapped ? px : qx, by = swapped ? py : qy;
    const int64_t dx = bx - ax, dy = by - ay;
    CoverSpan span;
    span.column = vertical;
    if (vertical) {
        // Columns whose centres lie in [ax, bx): the left side belongs to it, the right not.
        // The lower edge runs left to right: inside when it runs downwards; the upper one
        // runs right to left: inside when it runs downwards or is level.
        if (dx == 0) return;
        const bool lowerIncluded = dy < 0;
        const bool upperIncluded = dy >= 0;
        const int64_t first = ceilDivide(ax - CENTRE, ONE);
        const int64_t last = ceilDivide(bx - CENTRE, ONE) - 1;
        const float inverse = 1.0f / float(dx);
        for (int64_t x = first < 0 ? 0 : first; x <= last && x < width; ++x) {
            const int64_t cx = x * ONE + CENTRE;
            // dx times the heights of the two edges at cx, less dx times the centre offset.
            const int64_t rise = dy * (cx - ax) - CENTRE * dx;
            const int64_t lower = dx * (ay - half) + rise;
            const int64_t upper = dx * (ay + half) + rise;
            const int64_t low =
                lowerIncluded ? ceilDivide(lower, ONE * dx) : floorDivide(lower, ONE * dx) + 1;
            const int64_t high =
                upperIncluded ? floorDivide(upper, ONE * dx) : ceilDivide(upper, ONE * dx) - 1;
            if (high < 0 || low >= height || low > high) continue;
            span.at = int32_t(x);
            span.low = clampTo(low, 0, height - 1);
            span.high = clampTo(high, 0, height - 1);
            const float along = float(cx - ax) * inverse;
            span.along = swapped ? 1 - along : along;
            visit(span, user);
        }
        return;
    }
    // Rows whose centres lie in (ay, by]: the top edge belongs to it, the bottom not; the
    // left side runs downwards (inside), the right side upwards (outside).
    if (dy == 0) return;
    const int64_t first = floorDivide(ay - CENTRE, ONE) + 1;
    const int64_t last = floorDivide(by - CENTRE, ONE);
    const float inverse = 1.0f / float(dy);
    for (int64_t y = first < 0 ? 0 : first; y <= last && y < height; ++y) {
        const int64_t cy = y * ONE + CENTRE;
        const int64_t run = dx * (cy - ay) - CENTRE * dy;
        const int64_t low = ceilDivide(dy * (ax - half) + run, ONE * dy);
        const int64_t high = ceilDivide(dy * (ax + half) + run, ONE * dy) - 1;
        if (high < 0 || low >= width || low > high) continue;
        span.at = int32_t(y);
        span.low = clampTo(low, 0, width - 1);
        span.high = clampTo(high, 0, width - 1);
        const float along = float(cy - ay) * inverse;
        span.along = swapped ? 1 - along : along;
        visit(span, user);
    }
}
