// The picture overlay's per-frame state machine and the frame counters.
#include "scene/assets.h"
#include "scene/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        frameCounter = 0;
        scrollCounter = 0;
        overlayPhase = 0;
        overlayDrift = 0;
        overlayBrightness = 0;
        pictureIndex = 0;
    }

    // Steps 1..frames; steps[f] is frame f (steps[0] unused).
    static std::vector<OverlayStep> run(int frames) {
        std::vector<OverlayStep> steps(1);
        for (int f = 1; f <= frames; f++) steps.push_back(stepOverlay());
        return steps;
    }
};

} // namespace

TEST_F(OverlayTest, FirstPictureCycle) {
    std::vector<OverlayStep> steps = run(647);
    for (int f = 1; f <= 646; f++) {
        SCOPED_TRACE(f);
        ASSERT_EQ(steps[f].picture, 1);
        // Growth up to frame 334, the picture from frame 334 on; 334 does both.
        ASSERT_EQ(steps[f].growing, f <= 334);
        ASSERT_EQ(steps[f].drifting, f >= 334);
    }
    EXPECT_EQ(steps[1].rotation, 0.0f);
    EXPECT_NEAR(steps[1].growPhase, 0.003f, 1e-7);
    EXPECT_NEAR(steps[334].growPhase, 1.002003f, 1e-6);
    EXPECT_NEAR(steps[400].rotation, 360.72f, 0.01);
    EXPECT_NEAR(steps[645].brightness, 0.061f + 0.003f, 0.0005);
    EXPECT_NEAR(steps[645].drift, 24.96f, 0.001);

    EXPECT_EQ(steps[647].picture, 2);
    EXPECT_TRUE(steps[647].growing);
    EXPECT_FALSE(steps[647].drifting);
}

// In the frame that resets, the drawings use the reset values: the outline collapses to its
// top edge (y = 0.5) and the picture to the strip 0.495..0.51, at full brightness, undrifted.
TEST_F(OverlayTest, ResetFrameCollapsesTheOutline) {
    std::vector<OverlayStep> steps = run(646);
    const OverlayStep& reset = steps[646];
    EXPECT_TRUE(reset.drifting);
    EXPECT_FALSE(reset.growing);
    EXPECT_EQ(reset.phase, 0.0f);
    EXPECT_EQ(reset.drift, 0.0f);
    EXPECT_EQ(reset.brightness, 1.0f);
    EXPECT_NEAR(steps[645].phase, 1.002003f, 1e-6);
    EXPECT_GT(steps[645].drift, 24.9f);
    EXPECT_EQ(overlayPhase, 0.0f);
}

TEST_F(OverlayTest, FullCycleOfAllPictures) {
    const int cycle = 646 * PICTURE_COUNT;
    std::vector<OverlayStep> steps = run(cycle + 647);
    for (int picture = 1; picture <= PICTURE_COUNT; picture++) {
        SCOPED_TRACE(picture);
        int first = (picture - 1) * 646 + 1;
        EXPECT_EQ(steps[first].picture, picture);
        EXPECT_EQ(steps[first + 645].picture, picture);
        EXPECT_TRUE(steps[first].growing);
        EXPECT_EQ(steps[first + 333].drifting, true);
        EXPECT_EQ(steps[first + 332].drifting, false);
    }
    EXPECT_EQ(steps[cycle + 1].picture, 1);
    EXPECT_EQ(steps[cycle + 647].picture, 2);
}

TEST_F(OverlayTest, CountersAdvanceIn32BitSteps) {
    for (int f = 0; f < 1000; f++) advanceCounters();
    EXPECT_EQ(frameCounter, 1500.0f);
    // A 32-bit sum of 0.001, rounded at every step, falls short of the exact 1 that a
    // wider accumulator would reach.
    EXPECT_EQ(scrollCounter, 0x1.fffec8p-1f);
}
