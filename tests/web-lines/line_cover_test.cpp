// The span walk against the two triangles it stands for, rasterised pixel by pixel with
// exact edge functions and the top-left rule: the same pixels, each once, and the colour's
// position along the segment where the triangles would interpolate it.
#include "platform/web/gl/line_cover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

const int32_t WIDTH = 40;
const int32_t HEIGHT = 30;
const int64_t ONE = int64_t(1) << COVER_SUBPIXEL_BITS;

struct Point {
    int64_t x, y;
    float along; // 0 at the segment's first end, 1 at its second
};

struct Coverage {
    std::vector<int32_t> hits = std::vector<int32_t>(WIDTH * HEIGHT, 0);
    std::vector<float> along = std::vector<float>(WIDTH * HEIGHT, -1.0f);
};

// Inside a counter-clockwise triangle (y up), centres on a downward or level-top edge too.
void referenceTriangle(Point a, Point b, Point c, Coverage* out) {
    int64_t area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0) return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    const Point corners[3] = {a, b, c};
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            const int64_t cx = x * ONE + ONE / 2, cy = y * ONE + ONE / 2;
            int64_t weights[3];
            bool inside = true;
            for (int32_t e = 0; e < 3; ++e) {
                const Point& p = corners[(e + 1) % 3];
                const Point& q = corners[(e + 2) % 3];
                const int64_t dx = q.x - p.x, dy = q.y - p.y;
                const int64_t value = dx * (cy - p.y) - dy * (cx - p.x);
                const bool topLeft = dy < 0 || (dy == 0 && dx < 0);
                if (value < 0 || (value == 0 && !topLeft)) inside = false;
                weights[e] = value;
            }
            if (!inside) continue;
            const size_t cell = size_t(y * WIDTH + x);
            out->hits[cell] += 1;
            double along = 0;
            for (int32_t e = 0; e < 3; ++e) along += double(weights[e]) * corners[e].along;
            out->along[cell] = float(along / double(area));
        }
    }
}

// The segment as WebGL would get it: four corners, cut (0,1,2) and (0,2,3).
Coverage reference(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t half, bool vertical) {
    const int64_t ox = vertical ? 0 : half, oy = vertical ? half : 0;
    const Point v0{px - ox, py - oy, 0}, v1{px + ox, py + oy, 0};
    const Point v2{qx + ox, qy + oy, 1}, v3{qx - ox, qy - oy, 1};
    Coverage coverage;
    referenceTriangle(v0, v1, v2, &coverage);
    referenceTriangle(v0, v2, v3, &coverage);
    return coverage;
}

void collect(const CoverSpan& span, void* user) {
    Coverage* coverage = static_cast<Coverage*>(user);
    for (int32_t k = span.low; k <= span.high; ++k) {
        const int32_t x = span.column ? span.at : k, y = span.column ? k : span.at;
        ASSERT_TRUE(x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) << x << "," << y;
        coverage->hits[size_t(y * WIDTH + x)] += 1;
        coverage->along[size_t(y * WIDTH + x)] = span.along;
    }
}

void expectSame(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t half, bool vertical) {
    const Coverage want = reference(px, py, qx, qy, half, vertical);
    Coverage got;
    coverWidenedSegment(px, py, qx, qy, half, vertical, WIDTH, HEIGHT, collect, &got);
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            const size_t cell = size_t(y * WIDTH + x);
            ASSERT_LE(want.hits[cell], 1) << "the reference covered a pixel twice";
            ASSERT_EQ(got.hits[cell], want.hits[cell])
                << "pixel " << x << "," << y << " of (" << px << "," << py << ")-(" << qx << ","
                << qy << ") half " << half << (vertical ? " up/down" : " sideways");
            if (want.hits[cell]) {
                ASSERT_NEAR(got.along[cell], want.along[cell], 1e-4f) << x << "," << y;
            }
        }
    }
}

} // namespace

TEST(LineCover, MatchesTheTwoTrianglesOnRandomSegments) {
    std::mt19937 random(12345);
    // Free positions, positions on the pixel grid's half steps (centres and edges exactly on
    // the edges: the tie rules), short and long, partly outside the area.
    std::uniform_int_distribution<int64_t> free(-4 * ONE, (WIDTH + 4) * ONE);
    std::uniform_int_distribution<int64_t> grid(-4, 2 * WIDTH + 8);
    std::uniform_int_distribution<int64_t> nearby(-3 * ONE, 3 * ONE);
    std::uniform_int_distribution<int32_t> widths(1, 4);
    for (int32_t i = 0; i < 3000; ++i) {
        const int32_t kind = i % 3;
        int64_t px, py, qx, qy;
        if (kind == 0) {
            px = free(random), py = free(random), qx = free(random), qy = free(random);
        } else if (kind == 1) {
            px = grid(random) * ONE / 2, py = grid(random) * ONE / 2;
            qx = grid(random) * ONE / 2, qy = grid(random) * ONE / 2;
        } else {
            px = free(random), py = free(random);
            qx = px + nearby(random), qy = py + nearby(random);
        }
        const int64_t half = widths(random) * ONE / 2;
        expectSame(px, py, qx, qy, half, std::llabs(qx - px) >= std::llabs(qy - py));
        // The other axis too: steep segments widened up and down, flat ones sideways.
        expectSame(px, py, qx, qy, half, std::llabs(qx - px) < std::llabs(qy - py));
        if (HasFatalFailure()) return;
    }
}

TEST(LineCover, CoversNothingForAPointOrOutsideTheArea) {
    const struct {
        int64_t px, py, qx, qy;
        bool vertical;
    } cases[] = {
        {5 * ONE, 5 * ONE, 5 * ONE, 5 * ONE, true},                        // a point
        {5 * ONE, 5 * ONE, 5 * ONE, 5 * ONE, false},                       //
        {-9 * ONE, 3 * ONE, -2 * ONE, 4 * ONE, true},                      // left of the area
        {3 * ONE, (HEIGHT + 3) * ONE, 9 * ONE, (HEIGHT + 9) * ONE, false}, // above it
    };
    for (const auto& c : cases) {
        Coverage got;
        coverWidenedSegment(c.px, c.py, c.qx, c.qy, ONE, c.vertical, WIDTH, HEIGHT, collect, &got);
        for (int32_t hits : got.hits) ASSERT_EQ(hits, 0);
    }
}
