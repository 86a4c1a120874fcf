/*
 * Checks whole-song rendering of the demo song and of small fixture songs. The 16-bit output must
 * not depend on the block size a caller renders in. A tick runs before the frames it governs, and
 * a block that ends inside a tick carries the rest of that tick into the next block. A zero tempo
 * still moves the song on, a reset clears every voice, and the gain ramp length follows the output
 * rate. A per-tick trace must match a golden file line for line. The tests share the mixer's
 * global voices, channels and rate, so a test that changes the rate sets 44100 again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_song.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/sequencer.h"

namespace {

// Renders the demo song from its start in blocks of the given size to 16-bit PCM.
std::vector<int16_t> renderDemo(int32_t totalFrames, int32_t blockFrames) {
    // Each render builds and starts its own fixture, so every block size begins from the top of
    // the song.
    std::unique_ptr<SongFixture> f = makeDemoSong();
    f->start();
    std::vector<int16_t> pcm(size_t(totalFrames) * 2);
    std::vector<float> mix(size_t(blockFrames) * 2);
    for (int32_t done = 0; done < totalFrames; done += blockFrames) {
        // The last block takes only what is left: 132300 frames in blocks of 1000 end with a block
        // of 300.
        int32_t n = totalFrames - done < blockFrames ? totalFrames - done : blockFrames;
        // The float buffer is scratch for the stereo mix of one block, and each block's PCM goes
        // to its own place in the output.
        renderPcm16(&f->song, pcm.data() + 2 * size_t(done), mix.data(), n);
    }
    return pcm;
}

TEST(Render, AnyBlockSizeGivesTheSameSamples) {
    const int32_t total = 44100 * 3;
    std::vector<int16_t> whole = renderDemo(total, total);
    int32_t loud = 0;
    // Samples of both channels are counted, so more than a quarter of the frame count must exceed
    // 1000 in magnitude.
    for (int16_t s : whole) loud += std::abs(s) > 1000;
    ASSERT_GT(loud, total / 4) << "the demo song should be audible";
    // The sizes lie on and beside 128, the ramp length at 44100 Hz, and on and beside 882, the
    // frames in a tick at 125 BPM, so blocks end inside ramps and inside ticks.
    const int32_t sizes[] = {1, 7, 127, 128, 881, 882, 884, 1000, 4097, 65537};
    for (int32_t size : sizes) {
        EXPECT_TRUE(renderDemo(total, size) == whole) << "block " << size;
    }
}

TEST(Render, TickBoundaryMovesTwoFramesEarlierPerBlock) {
    std::unique_ptr<SongFixture> f = makeDemoSong();
    f->song.defaultBpm = 125;
    f->start();
    std::vector<float> mix(884 * 2);
    // A tick is 882 frames: the first block plays one whole tick and 2 frames of the next, leaving
    // 880, and each later block leaves 2 fewer.
    const int32_t left[] = {880, 878, 876};
    for (int32_t expected : left) {
        renderFrames(&f->song, mix.data(), 884);
        EXPECT_EQ(f->song.samplesLeftInTick, expected);
    }
}

TEST(Render, FirstTickIsProcessedBeforeTheFirstFrame) {
    std::unique_ptr<SongFixture> f = makeDemoSong();
    f->start();
    std::vector<float> mix(2, 0.0f);
    renderFrames(&f->song, mix.data(), 1);
    // Tick 0 has already run, and it started the first row's note on voice 0.
    EXPECT_EQ(f->song.tick, 1);
    EXPECT_NE(voices[0].sample, nullptr);
    // A tick of the demo song lasts 787 frames, and one of them has been played.
    EXPECT_EQ(f->song.samplesLeftInTick, 787 - 1);
}

TEST(Render, ZeroTempoStillAdvances) {
    SongFixture f(1, {64});
    f.song.defaultBpm = 0;
    f.song.defaultSpeed = 3;
    f.start();
    std::vector<float> mix(2 * 100, 0.0f);
    // With speed 3, the 100 ticks start rows at ticks 0, 3, …, 99, which is 34 rows, so the song
    // stands at row 33.
    renderFrames(&f.song, mix.data(), 100); // one tick per frame
    EXPECT_EQ(f.song.samplesPerTick, 1);
    EXPECT_EQ(f.song.row, 33);
}

TEST(Render, ResetPlaybackSilencesEveryVoice) {
    std::unique_ptr<SongFixture> f = makeDemoSong();
    f->start();
    std::vector<float> mix(2 * 3000, 0.0f);
    renderFrames(&f->song, mix.data(), 3000);
    ASSERT_NE(voices[0].sample, nullptr);
    // Voice MAX_CHANNELS - 1 has no channel in this song, so it shows whether the reset reaches
    // every voice.
    voices[MAX_CHANNELS - 1].sample = voices[0].sample; // beyond the song's channels
    resetPlayback(&f->song);
    for (const MixVoice& v : voices) {
        EXPECT_EQ(v.sample, nullptr);
        EXPECT_EQ(v.currentLeftVolume, 0);
        EXPECT_EQ(v.rampRemaining, 0);
        EXPECT_EQ(v.stepInt, 1);
    }
    EXPECT_EQ(channels[3].voice, &voices[3]);
    EXPECT_EQ(channels[3].index, 3);
    EXPECT_EQ(f->song.row, 0);
}

TEST(Render, RampLengthFollowsTheRate) {
    struct Case {
        uint32_t rate;
        int32_t ramp;
    } cases[] = {{8000, 23}, {11025, 32}, {22050, 64}, {44100, 128}, {48000, 139}, {100, 1}};
    for (const Case& c : cases) {
        prepareOutputRate(c.rate);
        EXPECT_EQ(rampLength, c.ramp) << c.rate;
        EXPECT_EQ(rampReciprocal, 1.0f / float(c.ramp));
    }
    // Later tests expect the 128-frame ramp of 44100 Hz.
    prepareOutputRate(44100);
}

TEST(Render, GoldenPerTickTrace) {
    std::ifstream file(QUILLO_MUSIC_TRACE);
    ASSERT_TRUE(file.good()) << QUILLO_MUSIC_TRACE;
    std::stringstream golden;
    golden << file.rdbuf();
    std::string trace = traceDemoSong(160);
    // Compare line by line so that a failure names the first tick that differs.
    std::istringstream a(golden.str()), b(trace);
    std::string expected, actual;
    int32_t line = 0;
    while (std::getline(a, expected)) {
        ++line;
        // A golden line with no matching trace line fails here instead of being compared to stale
        // text.
        ASSERT_TRUE(std::getline(b, actual)) << "trace ends early at line " << line;
        ASSERT_EQ(actual, expected) << "line " << line
                                    << " (regenerate with the regenerate-music-trace target only"
                                       " if the change is intended)";
    }
    EXPECT_FALSE(std::getline(b, actual)) << "trace longer than the golden file";
}

} // namespace
