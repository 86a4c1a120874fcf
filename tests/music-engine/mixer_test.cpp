#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/mixer.h"
#include "music/pcm16.h"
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
        // As the loader does; the wide-path test also mixes with it hidden.
        addFloatFrames(&s);
    }
    TestSample(const TestSample&) = delete;
    TestSample& operator=(const TestSample&) = delete;
    ~TestSample() { free(s.floatData); }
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
    v.rampRemaining = 0;
    v.gainRampFrames = 0;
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

// A voice may ask for its next change to be spread over frames of its own choosing.
TEST(Mixer, AVoicesOwnRampLengthOverridesRampLength) {
    TestSample t(std::vector<int16_t>(300, 1000), LOOP_FORWARD, 0, 300);
    MixVoice& v = playVoice(&t.s, 0.0, 1.0, 0, 0);
    v.leftVolume = 255;
    v.gainRampFrames = 600;
    std::vector<float> out = mix(700);
    for (int32_t k = 0; k < 600; k += 50) {
        EXPECT_NEAR(out[size_t(2 * k)], 1000.0f * float(k) / 600.0f, 0.05f) << "frame " << k;
    }
    EXPECT_NEAR(out[2 * 650], 1000.0f, 0.01f);
    EXPECT_EQ(v.currentLeftVolume, 255);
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

// A backward run whose last step lands exactly on the loop start turns there; it used to
// stand still with nothing left to count, and the mix never returned.
TEST(Mixer, BackwardRunLandingOnTheLoopStartTurns) {
    const uint32_t starts[] = {0, 100};
    for (uint32_t start : starts) {
        TestSample t(ramp(400, 50), LOOP_PINGPONG, start, 300);
        MixVoice& v = playVoice(&t.s, double(start) + 80.0, 2.5);
        v.direction = 2;
        mix(32); // 32 x 2.5 = 80 frames: on the start exactly
        ASSERT_EQ(v.positionInt, int32_t(start));
        ASSERT_EQ(v.positionFrac, 0u);
        mix(8);
        EXPECT_EQ(v.direction, 1) << "start " << start;
        EXPECT_GT(v.positionInt, int32_t(start)) << "start " << start;
    }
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

std::vector<int16_t> noise(int32_t count, uint32_t seed) {
    std::vector<int16_t> frames(static_cast<size_t>(count));
    for (int16_t& f : frames) {
        seed = seed * 1664525u + 1013904223u;
        f = int16_t(seed >> 16);
    }
    frames[0] = -32768;
    frames[size_t(count) / 2] = 32767;
    return frames;
}

const char* const PATH_NAMES[] = {"plain", "AVX2", "AVX-512", "AVX-512 without float frames"};

// Every wide path the processor has gives exactly the plain path's samples on
// every kind of segment: constant gain at steps inside and outside its window, ramps, loop
// turns both ways, the end of a one-shot sample, data too short for a whole window, and
// segments of every length around the wide paths' group sizes. A path the processor lacks
// is reported as a skip, and one line names the paths compared.
TEST(Mixer, WidePathMixesTheSameSamplesAsThePlainPath) {
    struct Case {
        const char* what;
        int32_t length;
        uint8_t kind;
        uint32_t loopStart, loopLength;
        double position, step;
        int32_t direction;
    } cases[] = {
        {"forward loop, slow", 5000, LOOP_FORWARD, 1000, 4000, 10.25, 0.37, 1},
        {"forward loop, window limit", 5000, LOOP_FORWARD, 100, 4900, 0.0, 1.75, 1},
        {"forward loop, just past it", 5000, LOOP_FORWARD, 100, 4900, 0.5, 1.7500001, 1},
        {"forward loop, fast", 3000, LOOP_FORWARD, 0, 3000, 7.0, 3.3, 1},
        {"ping-pong, turning often", 600, LOOP_PINGPONG, 200, 300, 480.0, 0.9, 1},
        {"ping-pong, backward", 600, LOOP_PINGPONG, 200, 300, 450.75, 1.6, 2},
        {"ping-pong, backward fast", 900, LOOP_PINGPONG, 0, 900, 800.0, 2.5, 2},
        {"one-shot to its end", 1500, LOOP_NONE, 0, 1500, 0.0, 1.2, 1},
        {"one-shot, slow", 400, LOOP_NONE, 0, 400, 100.0, 0.26, 1},
        {"short loop at frame 0", 4, LOOP_FORWARD, 0, 4, 0.0, 0.5, 1},
        {"shorter than a window", 10, LOOP_PINGPONG, 0, 10, 2.0, 0.7, 1},
        {"twelve frames forward", 12, LOOP_FORWARD, 2, 10, 0.0, 1.1, 1},
        {"loop of 37 frames", 200, LOOP_FORWARD, 163, 37, 150.0, 1.01, 1},
        {"loop of 17 frames, backward run", 100, LOOP_PINGPONG, 83, 17, 90.0, 0.6, 2},
        {"just under two frames a step", 2000, LOOP_FORWARD, 0, 2000, 3.0, 1.99, 1},
        {"high note on a long sample", 70000, LOOP_FORWARD, 0, 70000, 65000.5, 7.9, 1},
        // Short forward loops run through their repeats, across their end, at any step.
        {"short loop, high note", 300, LOOP_FORWARD, 250, 50, 10.0, 3.3, 1},
        {"short loop, window limit", 300, LOOP_FORWARD, 100, 61, 120.25, 1.75, 1},
        {"loop shorter than a step", 40, LOOP_FORWARD, 30, 3, 0.0, 5.7, 1},
        {"longest repeated loop", 1100, LOOP_FORWARD, 76, 1024, 1000.0, 2.9, 1},
        {"just too long to repeat", 1100, LOOP_FORWARD, 75, 1025, 1000.0, 0.8, 1},
    };
    const int32_t calls[] = {1, 7, 8, 9, 300, 17, 1023, 64, 15, 16, 33};
    bool available[3] = {true, false, false};
    for (int path = MIX_AVX2; path <= MIX_AVX512; ++path) {
        available[path] = setMixPath(MixPath(path)) == path;
    }
    for (const Case& c : cases) {
        TestSample t(noise(c.length, uint32_t(c.length)), c.kind, c.loopStart, c.loopLength);
        // Runs 0-2 by path; run 3 the AVX-512 path on the 16-bit frames alone, as for a
        // sample that has no float copy.
        float* floats = t.s.floatData;
        std::vector<float> results[4];
        for (int run = 0; run < 4; ++run) {
            int path = run < 3 ? run : MIX_AVX512;
            if (!available[path]) continue;
            ASSERT_EQ(setMixPath(MixPath(path)), path);
            t.s.floatData = run == 3 ? nullptr : floats;
            MixVoice& v = playVoice(&t.s, c.position, c.step, 200, 90);
            v.direction = c.direction;
            for (int32_t call = 0; call < int32_t(sizeof calls / sizeof calls[0]); ++call) {
                // Targets change now and then: ramps start, run across calls and end.
                if (call == 2) v.leftVolume = 30;
                if (call == 5) v.rightVolume = 255;
                std::vector<float> part = mix(calls[call]);
                results[run].insert(results[run].end(), part.begin(), part.end());
            }
        }
        t.s.floatData = floats;
        setMixPath(MIX_AVX512);
        for (int path = 1; path < 4; ++path) {
            if (!available[path < 3 ? path : MIX_AVX512]) continue;
            ASSERT_EQ(results[path].size(), results[MIX_PLAIN].size());
            size_t differing = 0;
            for (size_t i = 0; i < results[path].size(); ++i) {
                // Bit patterns, so that even a signed zero would count.
                differing +=
                    std::memcmp(&results[MIX_PLAIN][i], &results[path][i], sizeof(float)) != 0;
            }
            EXPECT_EQ(differing, 0u) << c.what << ", path " << PATH_NAMES[path];
        }
    }
    std::string compared = "plain", missing;
    for (int path = MIX_AVX2; path <= MIX_AVX512; ++path) {
        std::string& list = available[path] ? compared : missing;
        list += std::string(list.empty() ? "" : ", ") + PATH_NAMES[path];
    }
    std::printf("mixer paths: %s compared%s%s\n", compared.c_str(),
                missing.empty() ? "" : "; not on this processor: ", missing.c_str());
    if (!missing.empty()) GTEST_SKIP() << "this processor lacks " << missing;
}

// At higher output rates a ramp outlasts the chunks in which the AVX-512 path forms its
// gains; every path still mixes it exactly as the plain one does, going both ways.
TEST(Mixer, RampsLongerThanAChunkMixTheSameOnEveryPath) {
    TestSample t(noise(3000, 5), LOOP_PINGPONG, 100, 2900);
    for (int32_t direction : {1, 2}) {
        std::vector<float> results[3];
        for (int path = MIX_PLAIN; path <= MIX_AVX512; ++path) {
            if (setMixPath(MixPath(path)) != path) continue;
            MixVoice& v = playVoice(&t.s, 1500.5, 1.3, 10, 250);
            v.direction = direction;
            rampLength = 300;
            rampReciprocal = 1.0f / 300.0f;
            v.leftVolume = 255;
            v.rightVolume = 0;
            for (int32_t n : {1, 298, 401}) {
                std::vector<float> part = mix(n);
                results[path].insert(results[path].end(), part.begin(), part.end());
            }
            EXPECT_EQ(v.currentLeftVolume, 255) << PATH_NAMES[path];
            if (path == MIX_PLAIN) continue;
            ASSERT_EQ(results[path].size(), results[MIX_PLAIN].size());
            EXPECT_EQ(std::memcmp(results[path].data(), results[MIX_PLAIN].data(),
                                  results[path].size() * sizeof(float)),
                      0)
                << PATH_NAMES[path] << ", direction " << direction;
        }
    }
    prepareOutputRate(44100);
    setMixPath(MIX_AVX512);
}

// The AVX-512 path forms a ramp's gains sixteen frames at a time from guesses that it checks:
// a ramp between any two gains, up or down, with the other side moving too or staying, at a
// step inside the windows and one beyond them, mixed in pieces of any length, sounds exactly
// as the plain path's chain of additions frame by frame.
TEST(Mixer, RampsBetweenAnyTwoGainsMixTheSameOnEveryPath) {
    if (setMixPath(MIX_AVX512) != MIX_AVX512) GTEST_SKIP() << "this processor lacks AVX-512";
    TestSample t(noise(600, 7), LOOP_FORWARD, 0, 600);
    int32_t differing = 0;
    for (double step : {0.9, 2.3}) {
        for (int32_t from = 0; from < 256; ++from) {
            for (int32_t to = 0; to < 256; ++to) {
                std::vector<float> results[2];
                for (int32_t run = 0; run < 2; ++run) {
                    setMixPath(run == 0 ? MIX_PLAIN : MIX_AVX512);
                    // The right side stays on every other step.
                    uint8_t right = uint8_t(step < 1.0 ? to : from);
                    MixVoice& v = playVoice(&t.s, 5.25, step, uint8_t(from), right);
                    v.leftVolume = uint8_t(to);
                    v.rightVolume = uint8_t(from);
                    // In pieces that end inside groups of sixteen frames, then past the ramp.
                    for (int32_t frames : {15, 1, 33, 91}) {
                        std::vector<float> part = mix(frames);
                        results[run].insert(results[run].end(), part.begin(), part.end());
                    }
                }
                differing += std::memcmp(results[0].data(), results[1].data(),
                                         results[0].size() * sizeof(float)) != 0;
            }
        }
    }
    setMixPath(MIX_AVX512);
    EXPECT_EQ(differing, 0) << "ramps that differ";
}

// Frames placed right after a page that may not be read, so that any read before the first
// frame faults: the wide paths read whole windows, which must never start before the data.
struct FencedFrames {
    void* mapping = MAP_FAILED;
    size_t size = 0;
    void* start = nullptr;
    explicit FencedFrames(size_t bytes) {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        size = page + (bytes + page - 1) / page * page;
        mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        mprotect(mapping, page, PROT_NONE);
        start = static_cast<char*>(mapping) + page;
    }
    FencedFrames(const FencedFrames&) = delete;
    FencedFrames& operator=(const FencedFrames&) = delete;
    ~FencedFrames() {
        if (mapping != MAP_FAILED) munmap(mapping, size);
    }
};

// Backward runs down to a loop that starts at frame 0 end their segments with short groups
// whose unused lanes lie before frame 0; the window they read must start at the last lane in
// use. Every path, with and without the float frames, on data fenced off in front.
TEST(Mixer, BackwardRunsToFrameZeroNeverReadBeforeTheData) {
    const int32_t length = 64;
    std::vector<int16_t> frames = noise(length, 7);
    FencedFrames shorts(sampleStorageFrames(length) * sizeof(int16_t));
    FencedFrames floats(sampleStorageFrames(length) * sizeof(float));
    ASSERT_NE(shorts.start, nullptr);
    ASSERT_NE(floats.start, nullptr);
    Sample s{};
    s.data = static_cast<int16_t*>(shorts.start);
    std::memset(s.data, 0, sampleStorageFrames(length) * sizeof(int16_t));
    std::memcpy(s.data, frames.data(), frames.size() * sizeof(int16_t));
    s.length = length;
    s.loopStart = 0;
    s.loopLength = length;
    s.loopKind = LOOP_PINGPONG;
    s.bitWidth = 16;
    writeGuardFrame(&s);
    float* copy = static_cast<float*>(floats.start);
    for (uint32_t k = 0; k < sampleStorageFrames(length); ++k) copy[k] = float(s.data[k]);
    for (double step : {0.3, 0.6, 1.01, 1.6, 1.75}) {
        for (int run = 0; run < 4; ++run) {
            int path = run < 3 ? run : MIX_AVX512;
            if (setMixPath(MixPath(path)) != path) continue;
            s.floatData = run == 3 ? nullptr : copy;
            MixVoice& v = playVoice(&s, 20.25, step);
            v.direction = 2;
            for (int32_t n : {5, 13, 31, 200, 7, 600}) mix(n);
            EXPECT_NE(v.sample, nullptr) << "step " << step << ", " << PATH_NAMES[run];
        }
    }
    setMixPath(MIX_AVX512);
}

TEST(Mixer, ConvertsToPcm16RoundingHalvesToEvenAndClamping) {
    const float in[] = {2.6f,  2.5f, 3.5f,     -40000.0f, 40000.0f,
                        -2.5f, 0.5f, 32767.5f, -32768.4f, 1.5f};
    const int16_t expected[] = {3, 2, 4, -32768, 32767, -2, 0, 32767, -32768, 2};
    int16_t out[10];
    convertToPcm16(out, in, 5);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << "input " << in[i];
}

// The clip count of the conversion: a sample counts when its rounded value leaves the 16-bit
// range (halves go to even, so 32767.5 clips and -32768.5 does not) or is not a number; the
// loudest samples of each sign are kept, never a NaN. Every path the processor has gives
// the same samples and counts, at lengths that leave tails after its groups.
TEST(Mixer, ConversionCountsWhatItClampsOnEveryPath) {
    const float nan = std::nanf("");
    const float special[] = {32767.49f, 32767.5f, -32768.5f, -32768.51f, nan,
                             1e9f,      -1e9f,    0.0f,      -0.0f,      32767.0f};
    bool skipped = false;
    for (int path = MIX_PLAIN; path <= MIX_AVX512; ++path) {
        if (setMixPath(MixPath(path)) != path) {
            skipped = true;
            continue;
        }
        for (int32_t frames : {1, 5, 8, 9, 19, 64, 4095}) {
            std::vector<float> in(size_t(frames) * 2);
            int64_t expectedClips = 0;
            float highest = 0, lowest = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                float x = i < 10 ? special[(i + size_t(frames)) % 10]
                                 : float(int32_t(i * 7919 % 80000) - 40000) + 0.5f;
                in[i] = x;
                expectedClips += !(x < 32767.5f && x >= -32768.5f);
                if (x > highest) highest = x;
                if (x < lowest) lowest = x;
            }
            std::vector<int16_t> counted(in.size()), plain(in.size());
            ClipCount clips;
            clips.samples = 100; // counts add to what is there
            clips.clipped = 1;
            convertToPcm16(counted.data(), in.data(), frames, &clips);
            convertToPcm16(plain.data(), in.data(), frames);
            EXPECT_EQ(counted, plain) << PATH_NAMES[path] << ", " << frames << " frames";
            EXPECT_EQ(clips.samples, 100 + 2 * int64_t(frames));
            EXPECT_EQ(clips.clipped, 1 + expectedClips) << PATH_NAMES[path] << ", " << frames;
            EXPECT_EQ(clips.highest, highest) << PATH_NAMES[path] << ", " << frames;
            EXPECT_EQ(clips.lowest, lowest) << PATH_NAMES[path] << ", " << frames;
            // The samples are the plain path's reference conversion, whatever path ran.
            setMixPath(MIX_PLAIN);
            std::vector<int16_t> reference(in.size());
            convertToPcm16(reference.data(), in.data(), frames);
            setMixPath(MixPath(path));
            EXPECT_EQ(counted, reference) << PATH_NAMES[path] << ", " << frames << " frames";
        }
    }
    setMixPath(MIX_AVX512);
    if (skipped) GTEST_SKIP() << "this processor lacks a wide path; the others were compared";
}

} // namespace
