// The ripple mesh: what the generator writes and which points the drawing reads.
#include "scene/ripple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float UNWRITTEN = 12345.0f;

void fillMesh(float value) {
    for (MeshPoint& point : rippleMesh) point = {value, value, value};
}

bool written(const MeshPoint& point) {
    return point.x != UNWRITTEN || point.y != UNWRITTEN || point.z != UNWRITTEN;
}

} // namespace

TEST(RippleMesh, GeneratorWrites49RingsOf50Points) {
    fillMesh(UNWRITTEN);
    ripplePhase = 0;
    generateRippleMesh(50);

    for (int k = 0; k < RIPPLE_MESH_POINTS; k++) ASSERT_EQ(written(rippleMesh[k]), k < 2450) << k;
    EXPECT_NEAR(ripplePhase, -0.0392f, 1e-6);

    // Ring 0 on the first frame: d = -1, radius sin(-0.5), mirrored through the axis.
    const double r0 = std::sin(-0.5);
    EXPECT_EQ(rippleMesh[0].x, 0.0f);
    EXPECT_EQ(rippleMesh[0].y, -5.0f);
    EXPECT_FLOAT_EQ(rippleMesh[0].z, float(r0 * 50));
    // The last point of ring 0 is at 49 steps of 0.12560001, short of a full turn.
    EXPECT_FLOAT_EQ(rippleMesh[49].x, float(r0 * std::sin(49 * double(0.12560001f))));
    EXPECT_EQ(rippleMesh[49].y, -5.0f);
    // Ring 1 starts at point 50, one row step on, with the phase moved once.
    const double d1 = -1.0 + 2.0 / 49;
    EXPECT_FLOAT_EQ(rippleMesh[50].y, float(5 * d1));
    EXPECT_FLOAT_EQ(rippleMesh[50].z, float(std::sin((double(-0.0008f) + d1) * 0.5) * 50));
    EXPECT_FLOAT_EQ(rippleMesh[2449].y, float(5 * (-1.0 + 48 * 2.0 / 49)));

    // The next frame moves on from where this one stopped.
    float before = ripplePhase;
    generateRippleMesh(50);
    EXPECT_NEAR(ripplePhase, before - 0.0392f, 1e-6);
    EXPECT_FALSE(written(rippleMesh[2450]));
}

namespace {

struct QuadLog {
    std::vector<int32_t> first;
    int32_t lowest = 1 << 30;
    int32_t highest = -1;
};

void logQuad(int32_t k, int32_t, int32_t, int32_t n, void* user) {
    QuadLog* log = static_cast<QuadLog*>(user);
    log->first.push_back(k);
    log->lowest = std::min(log->lowest, k);
    log->highest = std::max(log->highest, k + n + 1);
}

} // namespace

TEST(RippleMesh, DrawingSize45ReadsPoints0To2024) {
    QuadLog log;
    forEachRippleQuad(45, logQuad, &log);
    ASSERT_EQ(log.first.size(), 1936u);
    EXPECT_EQ(log.lowest, 0);
    EXPECT_EQ(log.highest, 2024);
    // Row by row in rows of 45: the second row starts at point 45, not 50.
    EXPECT_EQ(log.first[43], 43);
    EXPECT_EQ(log.first[44], 45);
    EXPECT_EQ(log.first.back(), 43 * 45 + 43);
}

TEST(RippleMesh, OversizedGridsStayInsideTheStorage) {
    fillMesh(UNWRITTEN);
    generateRippleMesh(80); // 79 rings of 80 points would not fit
    QuadLog log;
    forEachRippleQuad(80, logQuad, &log);
    EXPECT_LT(log.highest, RIPPLE_MESH_POINTS);
    EXPECT_FALSE(log.first.empty());
}
