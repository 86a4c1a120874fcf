// What a player asks of the output stage beyond the demo's start: one pass's length and where
// each order position is first reached, a start at an order position with a gain and an end,
// the position and level being heard, and pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "music/output.h"
#include "music/pass.h"
#include "music/player.h"
#include "music/render.h"
#include "platform/fake/fake_audio.h"
#include "platform/system.h"
#include "song_fixture.h"

namespace {

enum : uint8_t { POSITION_JUMP = 11 };

// Three 4-row patterns at speed 2 and 125 BPM (882 frames a tick): order positions 0, 1, 2
// start at 0, 7056 and 14112 frames, and the song comes back to its start at 21168.
// Channel 0 strikes a long looped note at the start that sounds on through every order
// without being struck again, so where a voice stands depends on all the frames before.
std::unique_ptr<SongFixture> makePassSong() {
    auto f = std::make_unique<SongFixture>(2, std::vector<int32_t>{4, 4, 4});
    f->song.defaultSpeed = 2;
    f->song.defaultBpm = 125;
    std::vector<int16_t> tone(3000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(9000 * std::sin(double(i) * 0.07));
    f->addInstrument(tone, LOOP_FORWARD, 1000, 1777);
    f->set(0, 0, 0, 49, 1);
    f->set(1, 2, 1, 61, 1);
    f->set(2, 1, 1, 56, 1);
    return f;
}

// Offline: frames from frame first on, as a render from the start gives them.
std::vector<int16_t> renderFrom(Song* song, int64_t first, int32_t frames, float gain) {
    prepareOutputRate(44100);
    resetPlayback(song);
    size_t total = size_t(first + frames);
    std::vector<float> mix(total * 2);
    std::vector<int16_t> pcm(total * 2);
    renderPcm16(song, pcm.data(), mix.data(), int32_t(total), gain);
    return std::vector<int16_t>(pcm.begin() + first * 2, pcm.end());
}

TEST(PassScan, LengthAndFirstArrivals) {
    struct Case {
        const char* name;
        bool jumpBack; // order 1, row 1 jumps back to order 0
        int64_t maxFrames;
        int64_t frames;
        bool returned;
        int64_t arrivals[3];
    } cases[] = {
        {"plain", false, 1 << 30, 21168, true, {0, 7056, 14112}},
        {"jump back", true, 1 << 30, 10584, true, {0, 7056, -1}},
        {"limit first", false, 10000, 10000, false, {0, 7056, -1}},
        {"limit on a tick", false, 14112, 14112, false, {0, 7056, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SongFixture> f = makePassSong();
        if (c.jumpBack) f->set(1, 1, 1, 0, 0, POSITION_JUMP, 0);
        prepareOutputRate(44100);
        static PassScan scan;
        scanPass(&f->song, c.maxFrames, &scan);
        EXPECT_EQ(scan.frames, c.frames);
        EXPECT_EQ(scan.returned, c.returned);
        for (int order = 0; order < 3; ++order)
            EXPECT_EQ(scan.orderArrival[order], c.arrivals[order]) << order;
        EXPECT_EQ(scan.orderArrival[3], -1);
    }
}

class PlayerStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        installStandardFileHooks();
        resetFakeAudio();
        setOutputThreadEnabled(false);
        ASSERT_TRUE(openOutput(44100));
    }
    void TearDown() override {
        stopPlayback(&f->song);
        pauseOutput(false);
        closeOutput();
        setOutputThreadEnabled(true);
        EXPECT_EQ(fakeAudio().misuseCount, 0);
        resetFakeAudio();
    }
    std::unique_ptr<SongFixture> f = makePassSong();
};

TEST_F(PlayerStartTest, StartsAtTheFirstArrivalWithGainAndEnd) {
    const int64_t arrival = 14112;
    const int32_t heard = 1000; // frames before the end
    std::vector<int16_t> expected = renderFrom(&f->song, arrival, heard, 0.5f);
    PlaybackStart start;
    start.order = 2;
    start.gain = 0.5f;
    start.endFrame = arrival + heard;
    ASSERT_TRUE(startPlaybackAt(&f->song, start));
    const std::vector<int16_t>& ring = fakeAudio().firstPlayed;
    ASSERT_EQ(ring.size(), size_t(outputRingLength()) * 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ring.begin()));
    EXPECT_TRUE(std::all_of(ring.begin() + heard * 2, ring.end(), [](int16_t s) { return s == 0; }))
        << "the ring holds silence after the end frame";
    HeardPosition position;
    ASSERT_TRUE(heardPosition(&position));
    EXPECT_EQ(position.frame, arrival);
    EXPECT_EQ(position.order, 2);
}

TEST_F(PlayerStartTest, AnOrderThePassNeverReachesStartsNothing) {
    f->set(1, 1, 1, 0, 0, POSITION_JUMP, 0);
    PlaybackStart start;
    start.order = 2;
    start.endFrame = 21168;
    EXPECT_FALSE(startPlaybackAt(&f->song, start));
    EXPECT_EQ(outputRing(), nullptr);
    HeardPosition position;
    EXPECT_FALSE(heardPosition(&position));
}

TEST_F(PlayerStartTest, PauseBelongsToTheDeviceAcrossStarts) {
    pauseOutput(true);
    EXPECT_TRUE(fakeAudio().paused.load());
    ASSERT_TRUE(startPlayback(&f->song));
    EXPECT_TRUE(fakeAudio().paused.load()) << "a start while paused waits for the resume";
    EXPECT_TRUE(outputPaused());
    pauseOutput(false);
    EXPECT_FALSE(fakeAudio().paused.load());
    EXPECT_EQ(fakeAudio().pauseCalls, 1);
    EXPECT_EQ(fakeAudio().resumeCalls, 1);
}

// With the output thread running: the position the device reports picks the block, and the
// block's record is the song's position and peak where that block was rendered, a ring
// behind the sequencer.
TEST_F(PlayerStartTest, HeardPositionIsTheBlockTheDevicePlays) {
    setOutputThreadEnabled(true);
    PlaybackStart start;
    start.order = 1;
    ASSERT_TRUE(startPlaybackAt(&f->song, start));
    const int32_t block = outputBlockLength();
    const int64_t played = 5 * block + 10; // inside block 5
    std::vector<int16_t> ring = fakeAudio().firstPlayed;
    fakeAudio().position.store(uint32_t(played * 4));
    uint32_t queries = fakeAudio().positionQueries.load();
    for (int i = 0; i < 2000 && fakeAudio().positionQueries.load() < queries + 2; ++i)
        sleepMilliseconds(1);
    HeardPosition position;
    ASSERT_TRUE(heardPosition(&position));
    EXPECT_EQ(position.frame, 7056 + played);
    int32_t peak = 0;
    for (int64_t i = 5 * block * 2; i < 6 * block * 2; ++i)
        peak = std::max(peak, std::abs(int32_t(ring[size_t(i)])));
    EXPECT_EQ(position.peak, peak);
    EXPECT_GT(peak, 0);
    stopPlayback(&f->song);
    // Where the song stands after the frames up to the end of block 5, rendered offline.
    renderFrom(&f->song, 7056 + 6 * block, 0, 1.0f);
    EXPECT_EQ(position.order, f->song.orderPos);
    EXPECT_EQ(position.row, f->song.row);
}

} // namespace
