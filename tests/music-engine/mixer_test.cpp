#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "music/mixer.h"
#include "music/render.h"
#include "music/song.h"

namespace {

// A sample whose data vector is exactly as large as the player allocates (length + 8), so a
// read before or after it is caught by AddressSanitizer.
struct TestSample {
    std::vector<int16_t> data;
    Sample s{};
    TestSample(std::vector<int16_t> frames, uint8_t kind, uint32_t loopStart, uint32_t loopLength)
        : data(std::move(frames)) {
        uint32_t length = uint32_t(data.size());
        data.resize(sampleStorageFrames(length), 0);
        s.data = data.data();
        s.length = length;
        s.loopStart = loopStart;
        s.loopLength = loopLength;
        s.loopKind = kind;
        s.bitWidth = 16;
        writeGuardFrame(&s);
    }
};

std::vector<int16_t> ramp(int32_t count, int32_t scale) {
    std::vector<int16_t> frames(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) frames[size_t(i)] = int16_t(i * scale);
    return frames;
}

// Voice 0 plays the sample at a 32.32 position and step, gains already in force.
MixVoice& playVoice(const Sample* sample, double position, double step, uint8_t left = 255,
                    uint8_t right = 255) {
    prepareOutputRate(44100);
    MixVoice& v = voices[0];
    v.sample = sample;
    v.positionInt = int32_t(std::floor(position));
    v.positionFrac = uint32_t((position - std::floor(position)) * 4294967296.0);
    v.stepInt = int32_t(std::floor(step));
    v.stepFrac = uint32_t((step - std::floor(step)) * 4294967296.0);
    v.direction = 1;
    v.leftVolume = v.seenLeftVolume = v.currentLeftVolume = left;
    v.rightVolume = v.seenRightVolume = v.currentRightVolume = right;
    return v;
}

std::vector<float> mix(int32_t frames) {
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    mixVoices(out.data(), frames);
    return out;
}

TEST(Mixer, InterpolatesBetweenNeighbouringFrames) {
    std::vector<int16_t> frames(20, 0);
    frames[10] = 1000;
    frames[11] = 2000;
    TestSample t(frames, LOOP_NONE, 0, 20);
    playVoice(&t.s, 10.5, 1.0);
    std::vector<float> out = mix(1);
    EXPECT_NEAR(out[0], 1500.0f, 0.01f);
    EXPECT_NEAR(out[1], 1500.0f, 0.01f);
}

TEST(Mixer, RampsAGainChangeOverRampLengthFrames) {
    TestSample t(std::vector<int16_t>(300, 1000), LOOP_FORWARD, 0, 300);
    MixVoice& v = playVoice(&t.s, 0.0, 1.0, 0, 0);
    v.leftVolume = 255;
    std::vector<float> out = mix(200);
    for (int32_t k = 0; k < 128; k += 16) {
        EXPECT_NEAR(out[size_t(2 * k)], 1000.0f * float(k) / 128.0f, 0.05f) << "frame " << k;
    }
    EXPECT_NEAR(out[2 * 150], 1000.0f, 0.01f);
    for (int32_t k = 0; k < 200; ++k) EXPECT_EQ(out[size_t(2 * k + 1)], 0.0f);
    EXPECT_EQ(v.currentLeftVolume, 255);
    EXPECT_EQ(v.currentRightVolume, 0);
    EXPECT_EQ(v.rampRemaining, 0);
}

TEST(Mixer, RampCarriesAcrossCallsWithTheSameIncrements) {
    TestSample t(std::vector<int16_t>(300, 1000), LOOP_FORWARD, 0, 300);
    MixVoice& v = playVoice(&t.s, 0.0, 1.0, 0, 0);
    v.leftVolume = 255;
    std::vector<float> first = mix(100);
    float increment = v.rampStepLeft;
    EXPECT_EQ(v.rampRemaining, 28);
    std::vector<float> second = mix(28);
    EXPECT_EQ(v.rampStepLeft, increment);
    EXPECT_EQ(v.rampRemaining, 0);
    EXPECT_EQ(v.currentLeftVolume, 255);
    std::vector<float> third = mix(32);
    second.insert(second.end(), third.begin(), third.end());

    // One call over the same 160 frames gives the same samples.
    MixVoice& w = playVoice(&t.s, 0.0, 1.0, 0, 0);
    w.leftVolume = 255;
    std::vector<float> whole = mix(160);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
}

TEST(Mixer, TargetChangeDuringARampRestartsItFromTheGainInForce) {
    TestSample t(std::vector<int16_t>(300, 1000), LOOP_FORWARD, 0, 300);
    MixVoice& v = playVoice(&t.s, 0.0, 1.0, 0, 0);
    v.leftVolume = 255;
    mix(64);
    uint8_t inForce = v.currentLeftVolume;
    EXPECT_NEAR(inForce, 127, 1);
    v.leftVolume = 0;
    std::vector<float> out = mix(1);
    EXPECT_EQ(v.rampRemaining, rampLength - 1);
    EXPECT_NEAR(out[0], 1000.0f * float(inForce) / 255.0f, 0.01f);
    EXPECT_NEAR(v.rampStepLeft, -float(inForce) / 255.0f / 128.0f, 1e-7f);
}

TEST(Mixer, ForwardLoopWrapsAtTheFrameWhereTheEndFalls) {
    TestSample t(ramp(150, 10), LOOP_FORWARD, 100, 50);
    MixVoice& v = playVoice(&t.s, 149.75, 0.5);
    std::vector<float> out = mix(2);
    // 149.75 interpolates toward the guard frame, a copy of frame 100.
    EXPECT_NEAR(out[0], 1490.0f + 0.75f * (1000.0f - 1490.0f), 0.01f);
    EXPECT_NEAR(out[2], 1002.5f, 0.01f);
    EXPECT_EQ(v.positionInt, 100);
    EXPECT_EQ(v.positionFrac, 0xC0000000u);
}

TEST(Mixer, PingPongLoopReflectsAndTurnsBackward) {
    TestSample t(ramp(150, 10), LOOP_PINGPONG, 100, 50);
    MixVoice& v = playVoice(&t.s, 149.75, 0.5);
    mix(1);
    EXPECT_EQ(v.direction, 2);
    EXPECT_EQ(v.positionInt, 149);
    EXPECT_EQ(v.positionFrac, 0xBFFFFFFFu);
    std::vector<float> out = mix(1);
    EXPECT_NEAR(out[0], 1490.0f, 0.01f); // guard frame is a copy of frame 149
    EXPECT_EQ(v.positionInt, 149);
    EXPECT_EQ(v.positionFrac, 0x3FFFFFFFu);
}

TEST(Mixer, NonLoopingSampleSoundsToItsEndThenStops) {
    TestSample t(std::vector<int16_t>(1000, 1000), LOOP_NONE, 0, 1000);
    MixVoice& v = playVoice(&t.s, 0.0, 1.0);
    std::vector<float> out = mix(1500);
    EXPECT_NEAR(out[2 * 999], 1000.0f, 0.01f);
    EXPECT_EQ(out[2 * 1000], 0.0f);
    EXPECT_EQ(out[2 * 1499 + 1], 0.0f);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.positionInt, 0);
    EXPECT_EQ(v.positionFrac, 0u);
}

TEST(Mixer, EndBeyondTwoToTheTwentyFourFramesIsNotLookedFor) {
    // The voice is far from its end point; only the frames it plays need data.
    TestSample t(std::vector<int16_t>(2000, 500), LOOP_NONE, 0, 2000);
    t.s.length = (1u << 24) + 5;
    t.s.loopLength = t.s.length;
    MixVoice& v = playVoice(&t.s, 0.0, 1.0);
    std::vector<float> out = mix(1000);
    EXPECT_EQ(v.sample, &t.s);
    EXPECT_EQ(v.positionInt, 1000);
    EXPECT_NEAR(out[2 * 999], 500.0f, 0.01f);
}

TEST(Mixer, LongSampleAtAHighStepStopsAtItsEndWithinOneCall) {
    // More than 2^24 frames to the end, covered within one long call at step 255.
    const uint32_t length = (1u << 24) + 1000;
    TestSample t(std::vector<int16_t>(length, 300), LOOP_NONE, 0, length);
    MixVoice& v = playVoice(&t.s, 0.0, 255.0);
    const int32_t frames = 70000;
    std::vector<float> out = mix(frames);
    int32_t sounding = (int32_t(length) + 254) / 255;
    EXPECT_NEAR(out[2 * size_t(sounding - 1)], 300.0f, 0.01f);
    EXPECT_EQ(out[2 * size_t(sounding)], 0.0f);
    EXPECT_EQ(v.sample, nullptr);
}

// Positions just short of the end point used to stall the mixer or read the frame before
// the data; every step and loop kind must make progress and stay inside the data.
TEST(Mixer, EveryStepKeepsReadsInsideAShortLoopAtFrameZero) {
    const uint8_t kinds[] = {LOOP_FORWARD, LOOP_PINGPONG};
    const double steps[] = {1.0, 0.5, 1.0 / 3.0, 0.999999999, 3.7, 4.0, 200.25, 255.99};
    for (uint8_t kind : kinds) {
        for (double step : steps) {
            TestSample t(ramp(4, 100), kind, 0, 4);
            MixVoice& v = playVoice(&t.s, 0.0, step);
            for (int32_t call = 0; call < 50; ++call) {
                mix(37);
                ASSERT_EQ(v.sample, &t.s);
                ASSERT_GE(v.positionInt, 0) << "kind " << int(kind) << " step " << step;
                ASSERT_LT(v.positionInt, 4) << "kind " << int(kind) << " step " << step;
            }
        }
    }
}

TEST(Mixer, SplittingACallNeverChangesTheSamples) {
    TestSample t(ramp(500, 60), LOOP_PINGPONG, 50, 400);
    const double steps[] = {0.37, 1.0, 2.71};
    for (double step : steps) {
        MixVoice& v = playVoice(&t.s, 3.0, step, 10, 200);
        v.leftVolume = 240;
        std::vector<float> whole = mix(2001);
        playVoice(&t.s, 3.0, step, 10, 200).leftVolume = 240;
        std::vector<float> pieces;
        const int32_t sizes[] = {1, 2, 3, 127, 128, 5, 999, 736};
        for (int32_t n : sizes) {
            std::vector<float> part = mix(n);
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        EXPECT_EQ(pieces, whole) << "step " << step;
    }
}

TEST(Mixer, ConvertsToPcm16RoundingHalvesToEvenAndClamping) {
    const float in[] = {2.6f,  2.5f, 3.5f,     -40000.0f, 40000.0f,
                        -2.5f, 0.5f, 32767.5f, -32768.4f, 1.5f};
    const int16_t expected[] = {3, 2, 4, -32768, 32767, -2, 0, 32767, -32768, 2};
    int16_t out[10];
    convertToPcm16(out, in, 5);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << "input " << in[i];
}

} // namespace
