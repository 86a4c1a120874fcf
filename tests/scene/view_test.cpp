#include "scene/view.h"

#include <gtest/gtest.h>

TEST(ViewTest, ResizeTreatsZeroHeightAsOne) {
    EXPECT_FLOAT_EQ(aspectFor(640, 480), 640.0f / 480.0f);
    EXPECT_EQ(aspectFor(512, 384), aspectFor(640, 480));
    EXPECT_EQ(aspectFor(800, 0), 800.0f);
    // With no context current the GL calls do nothing; the aspect is still stored.
    resizeView(800, 0);
    EXPECT_EQ(viewAspect, 800.0f);
    resizeView(640, 480);
    EXPECT_EQ(viewAspect, aspectFor(640, 480));
}
