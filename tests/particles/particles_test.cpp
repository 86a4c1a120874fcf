// The particles' random source, initialisation and trail arithmetic, without GL.
#include "scene/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Holds copies of only the three arrays that init fills from the random source, so two systems can
// be compared without their angle arrays; the test that needs angles checks them on their own.
struct Snapshot {
    float speedA[MAX_PARTICLES], speedB[MAX_PARTICLES], radius[MAX_PARTICLES];
};

// Copies every one of the MAX_PARTICLES entries, not only the first count, so entries that init
// never touched are compared too.
Snapshot snapshot(const LineParticleSystem& s) {
    Snapshot out;
    std::memcpy(out.speedA, s.speedA, sizeof out.speedA);
    std::memcpy(out.speedB, s.speedB, sizeof out.speedB);
    std::memcpy(out.radius, s.radius, sizeof out.radius);
    return out;
}

bool sameSnapshot(const Snapshot& x, const Snapshot& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Zeroed like the scene's static instance.
std::unique_ptr<LineParticleSystem> freshSystem() {
    std::unique_ptr<LineParticleSystem> s(new LineParticleSystem());
    return s;
}

// These six values pin the generator's output from state 1; every other expectation in this file
// that starts from seed 1 rests on this sequence.
TEST(SceneRandom, StartsAtOneWithTheKnownSequence) {
    setSceneRandomState(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int32_t value : expected) EXPECT_EQ(nextSceneRandom(), value);
}

TEST(SceneRandom, RandomDecimalFirstValueAndRanges) {
    // 41 x 18467 = 757147; modulo 9900 = 4747; 100 + 1 + 4747 = 4848.
    setSceneRandomState(1);
    // With 2 decimals the drawn integer 4848 is divided by 100, giving 48.48.
    EXPECT_FLOAT_EQ(randomDecimal(1, 100, 2), 48.48f);

    struct Case {
        float low, high;
        int32_t decimals;
        float min, max;
    } cases[] = {
        {1, 100, 2, 1.01f, 100.0f},
        {100, 300, 2, 100.01f, 300.0f},
        {100, 1, 2, 1.01f, 100.0f}, // swapped bounds
        {-2, 2, 1, -1.9f, 2.0f},
        {0, 1, 7, 1e-5f, 100.0f}, // scaled by 10^7, divided by 10^5 only
    };
    // Reset once before the loop, so all five cases draw from one known, continuous stream.
    setSceneRandomState(1);
    for (const Case& c : cases) {
        // The starting extremes lie far outside every range, so the first draw sets both.
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 20000; ++i) {
            const float v = randomDecimal(c.low, c.high, c.decimals);
            lowest = std::fmin(lowest, v);
            highest = std::fmax(highest, v);
        }
        EXPECT_GE(lowest, c.min) << c.low << ".." << c.high;
        EXPECT_LE(highest, c.max) << c.low << ".." << c.high;
        // The lowest value seen must fall within the first 5% of the range, which shows that the
        // low end is actually reached and not merely bounded.
        EXPECT_LT(lowest, c.min + (c.max - c.min) * 0.05f) << c.low << ".." << c.high;
    }
}

// After each call the state must still be 77, which proves these spans of 0, 0.01 and 0.02 return
// 0 before any draw is taken.
TEST(SceneRandom, NarrowSpanGivesZeroWithoutDrawing) {
    for (float high : {1.0f, 1.01f, 1.02f}) {
        setSceneRandomState(77);
        EXPECT_EQ(randomDecimal(1.0f, high, 2), 0.0f);
        EXPECT_EQ(sceneRandomState(), 77u);
    }
}

// Two zeroed systems seeded identically must end with bit-identical arrays.
TEST(LineParticles, TwoRunsGiveIdenticalParticles) {
    auto first = freshSystem();
    setSceneRandomState(1);
    first->init(100);
    auto second = freshSystem();
    setSceneRandomState(1);
    second->init(100);
    EXPECT_TRUE(sameSnapshot(snapshot(*first), snapshot(*second)));

    // The first particle's speedA is the first randomDecimal(1, 100, 2) value, 48.48, times
    // 0.0001.
    EXPECT_FLOAT_EQ(first->speedA[0], 48.48f * 0.0001f);
    // init(100) fills only particles 0 to 98; the 0.9999 and 1.0001 factors leave float slack
    // around the bounds.
    for (int k = 0; k < 99; ++k) {
        EXPECT_GE(first->speedA[k], 0.000101f * 0.9999f);
        EXPECT_LE(first->speedB[k], 0.01f * 1.0001f);
        EXPECT_GE(first->radius[k], 1.0001f * 0.9999f);
        EXPECT_LE(first->radius[k], 3.0f * 1.0001f);
    }
    // Entries from 99 on must stay zero; since these values are non-negative, their sum is zero
    // only when each one is.
    for (int k = 99; k < MAX_PARTICLES; ++k)
        ASSERT_EQ(first->speedA[k] + first->speedB[k] + first->radius[k], 0.0f) << k;
}

TEST(LineParticles, ReinitContinuesTheSequenceAndRestartsAngles) {
    auto system = freshSystem();
    system->angleA[99] = 5.0f; // beyond count - 2: never touched
    system->speedA[99] = 0.5f;
    setSceneRandomState(1);
    system->init(100);
    TrailPair trail[TRAIL_CAPACITY];
    // Three frames over particles 0 to 298 move the angles, so the check that init resets them to
    // zero means something.
    for (int frame = 0; frame < 3; ++frame)
        for (int k = 0; k < 299; ++k) system->advanceParticle(k, 50, trail, TRAIL_CAPACITY);
    EXPECT_GT(system->angleA[0], 0.0f);
    // There is no reseed here, so this init continues the generator from where the first one left
    // it.
    system->init(100);

    // Six draws per particle: the second init starts 99 x 6 draws into the sequence.
    auto expected = freshSystem();
    setSceneRandomState(1);
    // Skipping 99 x 6 = 594 draws puts the reference system at the same point in the stream.
    for (int i = 0; i < 99 * 6; ++i) nextSceneRandom();
    expected->init(100);
    for (int k = 0; k < 99; ++k) {
        EXPECT_EQ(system->angleA[k], 0.0f);
        EXPECT_EQ(system->angleB[k], 0.0f);
        EXPECT_EQ(system->speedA[k], expected->speedA[k]) << k;
        EXPECT_EQ(system->speedB[k], expected->speedB[k]) << k;
        EXPECT_EQ(system->radius[k], expected->radius[k]) << k;
    }
    // Particle 99 advanced three times at speed 0.5 from 5.0, so 5.0 + 1.5 = 6.5, exact in float;
    // init left it alone.
    EXPECT_EQ(system->angleA[99], 5.0f + 3 * 0.5f);
    EXPECT_EQ(system->speedA[99], 0.5f);
}

// Each count must leave the random state at 1 and the preset angleA[0] of 1.5 unchanged, so
// neither init nor draw touches anything.
TEST(LineParticles, CountsOfOneOrLessDoNothing) {
    auto system = freshSystem();
    system->angleA[0] = 1.5f;
    for (int32_t count : {1, 0, -3}) {
        setSceneRandomState(1);
        system->init(count);
        system->draw(count, 50); // returns before any GL call
        EXPECT_EQ(sceneRandomState(), 1u);
        EXPECT_EQ(system->angleA[0], 1.5f);
        EXPECT_EQ(system->speedA[0], 0.0f);
    }
}

TEST(LineParticles, TrailHoldsOnePairPerSegment) {
    TrailPair trail[TRAIL_CAPACITY];
    // The -7 sentinel shows which members writeTrail overwrites and which it leaves.
    for (TrailPair& p : trail) p = {-7.0f, -7.0f};
    const float angle = 0.25f, speed = 0.003f;
    const int32_t written = writeTrail(angle, speed, 50.0f, trail, TRAIL_CAPACITY, false);
    // The count may come out as 50 or 51, so only the first 49 pairs are checked: pair i-1 holds
    // angle minus (i-1) steps, for example pair 2 holds 0.25 - 2 x 0.003 = 0.244.
    EXPECT_GE(written, 50);
    EXPECT_LE(written, 51);
    for (int i = 1; i <= 49; ++i) EXPECT_NEAR(trail[i - 1].a, angle - (i - 1) * speed, 1e-6f) << i;
    EXPECT_EQ(trail[0].b, -7.0f); // the other member is left alone

    // With zero speed nothing is written, and the sentinel in trail[0].b survives.
    EXPECT_EQ(writeTrail(angle, 0.0f, 50.0f, trail, TRAIL_CAPACITY, true), 0);
    EXPECT_EQ(trail[0].b, -7.0f);

    // Writing stops at the end of the buffer.
    TrailPair small[4] = {};
    // The capacity passed is 3 while the buffer holds 4, so the zeroed fourth entry shows that
    // writing stops at the capacity.
    EXPECT_EQ(writeTrail(angle, speed, 50.0f, small, 3, false), 3);
    EXPECT_EQ(small[3].a, 0.0f);
}

TEST(LineParticles, StripVertexShapeAndColour) {
    const float pi = 3.14159265f;
    struct Case {
        float radius, a, b;
        float x, y;
    } cases[] = {
        {3.0f, 0.0f, pi / 2, 8.0f, 0.0f},
        {1.0f, pi / 2, pi / 4, 0.0f, 40 * 3.14f * 0.5f * 0.06666667f},
        {2.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    // Each case places segment 1 with step 1/50; every vertex sits at depth -5.
    for (const Case& c : cases) {
        const StripVertex v = stripVertex(c.radius, {c.a, c.b}, 1, 1.0f / 50);
        EXPECT_NEAR(v.x, c.x, 1e-4f);
        EXPECT_NEAR(v.y, c.y, 1e-4f);
        EXPECT_EQ(v.z, -5.0f);
    }
    const StripVertex head = stripVertex(1, {0, 0}, 1, 1.0f / 50);
    const StripVertex tail = stripVertex(1, {0, 0}, 49, 1.0f / 50);
    // Green is 0.98 at segment 1 and 0.02 at segment 49 with step 1/50; each equals one minus
    // segment times step.
    EXPECT_FLOAT_EQ(head.green, 0.98f);
    EXPECT_NEAR(tail.green, 0.02f, 1e-6f);
    EXPECT_EQ(head.red, 0.25f);
    EXPECT_EQ(head.blue, 0.5f);
}

// Particles 99 .. 298 never move and reuse particle 98's trail with x = 0: the bright
// centre line.
TEST(LineParticles, UninitialisedParticlesRedrawTheLastTrailOnTheCentreLine) {
    auto system = freshSystem();
    setSceneRandomState(1);
    system->init(100);
    TrailPair trail[TRAIL_CAPACITY] = {};
    // After particles 0 to 98 the buffer holds particle 98's trail; its first 49 pairs are kept
    // for comparison.
    for (int k = 0; k <= 98; ++k) system->advanceParticle(k, 50, trail, TRAIL_CAPACITY);
    TrailPair after98[49];
    std::memcpy(after98, trail, sizeof after98);
    // Particles 99 to 298 have zero speed and radius, so they leave the angle at 0 and the trail
    // as they found it, and with radius 0 every x is 0.
    for (int k = 99; k < 299; ++k) {
        system->advanceParticle(k, 50, trail, TRAIL_CAPACITY);
        EXPECT_EQ(system->angleA[k], 0.0f);
        for (int i = 1; i <= 49; ++i) {
            const StripVertex v = stripVertex(system->radius[k], trail[i - 1], i, 1.0f / 50);
            ASSERT_EQ(v.x, 0.0f);
            ASSERT_EQ(trail[i - 1].a, after98[i - 1].a);
            ASSERT_EQ(trail[i - 1].b, after98[i - 1].b);
        }
    }
    // Particle 98 itself has a non-trivial vertical extent.
    float top = 0;
    // The height is measured with radius 0, the same radius the centre-line particles use, so that
    // line still spans a vertical extent.
    for (int i = 1; i <= 49; ++i)
        top = std::fmax(top, std::fabs(stripVertex(0, after98[i - 1], i, 0.02f).y));
    EXPECT_GT(top, 0.0f);
}

} // namespace
