// The wave output against the fake device: sizes, the catch-up rule, the pre-filled ring
// and the start/stop lifecycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/mixer.h"
#include "music/output.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"
#include "platform/fake/fake_audio.h"
#include "platform/system.h"
#include "test_song.h"

namespace {

// What offline rendering gives for the first frames of song at rate.
std::vector<int16_t> renderOffline(Song* song, uint32_t rate, int32_t frames) {
    prepareOutputRate(rate);
    resetPlayback(song);
    std::vector<float> mix(size_t(frames) * 2);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    renderPcm16(song, pcm.data(), mix.data(), frames);
    return pcm;
}

// Waits up to two seconds until the output thread has polled the device count times.
bool waitForPolls(uint32_t count) {
    for (int i = 0; i < 2000 && fakeAudio().positionQueries.load() < count; ++i)
        sleepMilliseconds(1);
    return fakeAudio().positionQueries.load() >= count;
}

bool voicesSilent() {
    for (const MixVoice& voice : voices) {
        if (voice.sample != nullptr || voice.leftVolume != 0 || voice.rightVolume != 0)
            return false;
    }
    return true;
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        installStandardFileHooks();
        setOutputThreadEnabled(true);
        resetFakeAudio();
    }
    void TearDown() override {
        if (song) freeSong(song);
        song = nullptr;
        closeOutput();
        setOutputThreadEnabled(true);
        EXPECT_EQ(fakeAudio().misuseCount, 0);
        resetFakeAudio();
    }
    Song* song = nullptr;
};

TEST_F(OutputTest, SizesFollowTheRate) {
    struct Case {
        uint32_t rate;
        int32_t block, ring, bytes, ramp;
    };
    const Case cases[] = {
        {8000, 160, 16000, 64000, 23},    {11025, 220, 22000, 88000, 32},
        {22050, 444, 44400, 177600, 64},  {44100, 884, 88400, 353600, 128},
        {48000, 960, 96000, 384000, 139},
    };
    song = makeTestSong();
    setOutputThreadEnabled(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(openOutput(c.rate));
        EXPECT_EQ(fakeAudio().rate, c.rate);
        EXPECT_EQ(outputBlockLength(), c.block);
        EXPECT_EQ(outputRingLength(), c.ring);
        EXPECT_EQ(outputBlockCount(), 100);
        EXPECT_EQ(rampLength, c.ramp);
        EXPECT_FLOAT_EQ(rampReciprocal, 1.0f / float(c.ramp));
        ASSERT_TRUE(startPlayback(song));
        EXPECT_EQ(fakeAudio().bytes, uint32_t(c.bytes));
        EXPECT_EQ(outputFillIndex(), 0);
        EXPECT_TRUE(stopPlayback(song));
    }
}

TEST_F(OutputTest, OpenFailsWithoutHooksOrDevice) {
    setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(openOutput(44100));
    EXPECT_EQ(fakeAudio().openCalls, 0);

    installStandardFileHooks();
    fakeAudio().failOpen = true;
    EXPECT_FALSE(openOutput(44100));
    EXPECT_EQ(fakeAudio().openCalls, 1);
    EXPECT_FALSE(openOutput(0));
    EXPECT_EQ(fakeAudio().openCalls, 1);

    // A start without a device is refused and touches nothing.
    song = makeTestSong();
    EXPECT_FALSE(startPlayback(song));
    EXPECT_EQ(fakeAudio().playCalls, 0);
    EXPECT_EQ(outputRing(), nullptr);
    EXPECT_FALSE(startPlayback(nullptr));
    EXPECT_FALSE(stopPlayback(nullptr));
}

// The player's device name and pull size must reach the device it opens.
TEST_F(OutputTest, DeviceNameAndPullSizeReachTheDevice) {
    fakeAudio().deviceNames = {"Speakers", "Headphones"};
    struct Case {
        const char* name;
        uint32_t pullFrames;
        bool opens;
    };
    const Case cases[] = {
        {nullptr, 0, true},       {"Headphones", 0, true},  {nullptr, 4096, true},
        {"Speakers", 8192, true}, {"Missing", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "default") << ", " << c.pullFrames);
        EXPECT_EQ(openOutputDevice(44100, c.name, c.pullFrames), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(fakeAudio().openedName, c.name ? c.name : "");
        EXPECT_EQ(fakeAudio().pullFrames, c.pullFrames);
        closeOutput();
    }
}

TEST_F(OutputTest, FailedReopenLeavesNoDeviceBehind) {
    ASSERT_TRUE(openOutput(44100));
    fakeAudio().failOpen = true;
    EXPECT_FALSE(openOutput(44100));
    EXPECT_FALSE(fakeAudio().isOpen);
    closeOutput(); // must not close the old device a second time (TearDown checks misuse)
    EXPECT_EQ(fakeAudio().closeCalls, 1);
}

TEST_F(OutputTest, CatchUpRendersBehindThePlayBlockOnly) {
    // Blocks counted from the ring's start without wrapping: 100 rendered is the first ring.
    struct Case {
        int64_t renderedBefore, playBlock;
        int32_t rendered, fillAfter;
    };
    const Case cases[] = {
        {198, 101, 3, 1}, // 98, 99 and 0, across the end of the ring
        {198, 100, 2, 0}, // 98 and 99
        {198, 102, 4, 2}, // a late poll: the device is past block 1 already
        {103, 5, 2, 5},      {105, 5, 0, 5}, {150, 99, 49, 99},
        {199, 98, 0, 99},    // a reading a little behind the last one renders nothing
        {200, 99, 0, 0},     // the same just after the end of the ring
        {150, 160, 110, 60}, // more than a ring late: every block in turn, none skipped
    };
    song = makeTestSong();
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderedBefore << " -> " << c.playBlock);
        setOutputRenderedBlocks(c.renderedBefore);
        EXPECT_EQ(catchUp(c.playBlock), c.rendered);
        EXPECT_EQ(outputFillIndex(), c.fillAfter);
    }
}

// Positions as a device gives them when it takes several blocks at a time, or as a thread
// that wakes late sees them: readings up to three blocks apart, which now and then step
// over the ring's first blocks. The ring must still hold, ahead of the device, the song
// that follows what it is playing.
TEST_F(OutputTest, CoarsePositionsKeepTheRingAheadOfTheDevice) {
    song = makeTestSong();
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    const int32_t blockBytes = 884 * 4, ringFrames = 88400;
    int64_t position = 0;
    for (int poll = 0; poll < 150; ++poll) {
        position += blockBytes * 2 + (poll % 3) * blockBytes / 2 + 4 * (poll % 5);
        catchUp(trackPlayBlock(uint32_t(position)));
    }
    int64_t playBlock = position / blockBytes;
    int32_t slot = int32_t(playBlock % 100);
    std::vector<int16_t> ring(outputRing(), outputRing() + size_t(ringFrames) * 2);
    ASSERT_TRUE(stopPlayback(song));
    // From the block after the device's, a whole lap of the ring is the song in order.
    int64_t firstFrame = (playBlock + 1) * 884;
    std::vector<int16_t> expected = renderOffline(song, 44100, int32_t(firstFrame) + ringFrames);
    for (int32_t i = 0; i < 99; ++i) {
        int32_t block = (slot + 1 + i) % 100;
        SCOPED_TRACE(testing::Message() << "block " << block);
        ASSERT_TRUE(std::equal(ring.begin() + block * 884 * 2, ring.begin() + (block + 1) * 884 * 2,
                               expected.begin() + (firstFrame + i * 884) * 2));
    }
}

TEST_F(OutputTest, RingHoldsTheOfflineRenderAfterStart) {
    song = makeTestSong();
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song)); // with the thread: the ring is copied before it starts
    ASSERT_EQ(fakeAudio().playCalls, 1);
    std::vector<int16_t> played = fakeAudio().firstPlayed;
    ASSERT_TRUE(stopPlayback(song));

    std::vector<int16_t> expected = renderOffline(song, 44100, 88400);
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
    // The song must actually sound, or the comparison proves little.
    int nonZero = 0;
    for (int16_t s : played) nonZero += s != 0;
    EXPECT_GT(nonZero, 10000);
}

TEST_F(OutputTest, FirstRenderWaitsForBlockOneAndRedoesBlockZero) {
    song = makeTestSong();
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    const int32_t blockBytes = 884 * 4;
    EXPECT_EQ(catchUp(trackPlayBlock(0)), 0);
    EXPECT_EQ(catchUp(trackPlayBlock(blockBytes - 4)), 0);
    EXPECT_EQ(catchUp(trackPlayBlock(blockBytes)), 1);
    EXPECT_EQ(outputFillIndex(), 1);

    // Block 0 now holds the stretch of song that follows the whole ring.
    std::vector<int16_t> ring(outputRing(), outputRing() + 884 * 2);
    ASSERT_TRUE(stopPlayback(song));
    std::vector<int16_t> expected = renderOffline(song, 44100, 88400 + 884);
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), expected.begin() + 88400 * 2));
}

TEST_F(OutputTest, PlayBlockStaysContinuousWhenTheDeviceCounterWraps) {
    song = makeTestSong();
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    const uint64_t ringBytes = 353600;
    // Readings every 2^30 bytes up to and past 2^32, then a little further.
    uint64_t total = 0;
    for (int step = 1; step <= 4; ++step) {
        total += 1u << 30;
        trackPlayBlock(uint32_t(total));
    }
    total += 7 * 884 * 4 + 100;
    int64_t block = trackPlayBlock(uint32_t(total));
    EXPECT_EQ(block % 100, int64_t((total % ringBytes) / (884 * 4)));
    EXPECT_EQ(block, int64_t(total / (884 * 4)));
    // The 32-bit reading alone would give a different block here.
    EXPECT_NE(block % 100, int64_t((uint32_t(total) % ringBytes) / (884 * 4)));
}

TEST_F(OutputTest, ReadingThatStepsBackDoesNotShiftThePlayBlock) {
    song = makeTestSong();
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    const uint64_t blockBytes = 884 * 4, wrap = uint64_t(1) << 32;
    // Readings as a jittery driver gives them, some a little behind the one before, also
    // across the counter's wrap (with readings every 2^30 bytes on the way there): each
    // must give the block of its true position.
    const uint64_t readings[] = {
        10 * blockBytes,
        10 * blockBytes - 4,
        12 * blockBytes + 8,
        12 * blockBytes,
        13 * blockBytes,
        wrap / 4,
        wrap / 2,
        wrap / 4 * 3,
        wrap - 8,
        wrap + 2 * blockBytes,
        wrap + 2 * blockBytes - 16,
        wrap + 5 * blockBytes,
    };
    for (uint64_t reading : readings) {
        SCOPED_TRACE(reading);
        EXPECT_EQ(trackPlayBlock(uint32_t(reading)), int64_t(reading / blockBytes));
    }
}

// The tick handler of the counting song: starts voice 0 at step 1.0 on the first tick, then
// records where each tick falls (block being rendered, frames mixed so far).
struct TickRecord {
    int32_t block;
    int32_t frame;
};
std::vector<TickRecord> tickRecords;
Song* countingSong = nullptr;

void recordTick(Song*) {
    MixVoice& voice = voices[0];
    if (tickRecords.empty()) {
        std::memset(&voice, 0, sizeof voice);
        voice.sample = countingSample(countingSong);
        voice.stepInt = 1;
        voice.direction = 1;
        voice.volume = 255;
        voice.panning = 128;
        voice.leftVolume = voice.rightVolume = 128;
    }
    tickRecords.push_back({outputFillIndex(), voice.positionInt});
}

TEST_F(OutputTest, TickBoundariesSplitBlocks) {
    tickRecords.clear();
    song = countingSong = makeCountingSong(recordTick);
    setOutputThreadEnabled(false);
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    EXPECT_EQ(song->samplesPerTick, 882);
    ASSERT_GE(tickRecords.size(), 5u);
    // Ticks every 882 frames in 884-frame blocks: block 0 mixes 882 + 2 frames, block 1
    // 880 + 4, block 2 878 + 6: the boundary moves two frames earlier in each block.
    const TickRecord expected[] = {{0, 0}, {0, 882}, {1, 880}, {2, 878}, {3, 876}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tickRecords[i].block, expected[i].block);
        EXPECT_EQ(tickRecords[i].frame - tickRecords[i].block * 884, expected[i].frame);
    }
    ASSERT_TRUE(stopPlayback(song));
    countingSong = nullptr;
}

TEST_F(OutputTest, StopSilencesAndReleasesAndIsRepeatable) {
    song = makeTestSong();
    ASSERT_TRUE(openOutput(44100));
    ASSERT_TRUE(startPlayback(song));
    EXPECT_FALSE(voicesSilent()); // the first row's note is playing
    ASSERT_NE(outputRing(), nullptr);
    int resetsBefore = fakeAudio().resetCalls;
    EXPECT_TRUE(stopPlayback(song));
    EXPECT_TRUE(voicesSilent());
    EXPECT_EQ(outputRing(), nullptr);
    EXPECT_FALSE(fakeAudio().playing);
    EXPECT_TRUE(threadFinished.load());
    EXPECT_TRUE(stopPlayback(song)); // nothing left to release
    EXPECT_EQ(fakeAudio().resetCalls, resetsBefore + 2);
}

TEST_F(OutputTest, ReopeningWhilePlayingStopsTheThreadFirst) {
    song = makeTestSong();
    ASSERT_TRUE(openOutput(44100));
    fakeAudio().advancePerQuery = 884 * 4; // the thread keeps rendering
    ASSERT_TRUE(startPlayback(song));
    ASSERT_TRUE(waitForPolls(5));
    ASSERT_TRUE(openOutput(44100));
    EXPECT_TRUE(threadFinished.load());
    EXPECT_EQ(outputRing(), nullptr);
    EXPECT_TRUE(voicesSilent());
    EXPECT_EQ(fakeAudio().closeCalls, 1);
    EXPECT_TRUE(fakeAudio().isOpen);

    // A second start on the new device plays the song from its beginning again.
    ASSERT_TRUE(startPlayback(song));
    std::vector<int16_t> played = fakeAudio().firstPlayed;
    ASSERT_TRUE(waitForPolls(10));
    // Closing under a playing song ends the thread before the device goes.
    closeOutput();
    EXPECT_TRUE(threadFinished.load());
    EXPECT_EQ(outputRing(), nullptr);
    EXPECT_FALSE(fakeAudio().isOpen);
    EXPECT_TRUE(played == renderOffline(song, 44100, 88400));
}

// Held, like the demo's song, until the process ends.
Song* songAtExit = nullptr;

// Registered before the output's own exit handler, so it runs after it: by then the thread
// must have ended and the device must be closed, before any static object goes.
void reportOutputAtExit() {
    bool stopped = threadFinished.load() && outputRing() == nullptr && !fakeAudio().playing &&
                   !fakeAudio().isOpen;
    std::fputs(stopped ? "output stopped at exit\n" : "output still running at exit\n", stderr);
    if (stopped) freeSong(songAtExit);
}

TEST(OutputExitTest, ExitStopsAndClosesAPlayingOutput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, no handler yet
    EXPECT_EXIT(
        {
            std::atexit(reportOutputAtExit);
            installStandardFileHooks();
            resetFakeAudio();
            openOutput(44100);
            fakeAudio().advancePerQuery = 884 * 4; // the thread keeps rendering
            songAtExit = makeTestSong();
            startPlayback(songAtExit);
            waitForPolls(5);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "output stopped at exit");
}

} // namespace
