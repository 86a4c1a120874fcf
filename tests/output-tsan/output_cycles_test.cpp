// Many start/stop/free cycles while the output thread renders: under ThreadSanitizer any
// access of the player's state that the three flags do not order shows up as a report.
#include <gtest/gtest.h>

#include "music/output.h"
#include "music/player.h"
#include "platform/system.h"
#include "platform/fake/fake_audio.h"
#include "test_song.h"

namespace {

// Waits (bounded) until the output thread has polled the device a few more times.
void letThreadRun(uint32_t polls) {
    uint32_t target = fakeAudio().positionQueries.load() + polls;
    for (int i = 0; i < 5000 && fakeAudio().positionQueries.load() < target; ++i)
        sleepMilliseconds(1);
}

TEST(OutputCycles, StartStopFreeWithTheThreadRunning) {
    installStandardFileHooks();
    resetFakeAudio();
    ASSERT_TRUE(openOutput(8000));
    // One block per poll, so the thread renders on every cycle it gets.
    fakeAudio().advancePerQuery = 160 * 4;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        Song* song = makeTestSong();
        ASSERT_TRUE(startPlayback(song));
        switch (cycle % 4) {
        case 0: // stopped before the thread may have run at all
            break;
        case 1:
            letThreadRun(2);
            ASSERT_TRUE(stopPlayback(song));
            break;
        case 2: // as a window re-creation does: the device reopens under a playing song
            letThreadRun(1);
            ASSERT_TRUE(openOutput(8000));
            break;
        default: letThreadRun(3); break;
        }
        ASSERT_TRUE(freeSong(song)); // stops whatever still plays before releasing
        ASSERT_TRUE(threadFinished.load());
        ASSERT_EQ(outputRing(), nullptr);
    }
    closeOutput();
    EXPECT_EQ(fakeAudio().misuseCount, 0);
}

// A player's front end: reads what is heard, pauses, resumes and seeks while the output
// thread renders; the position and records must come through the atomics alone.
TEST(OutputCycles, HeardPositionPauseAndSeekWithTheThreadRunning) {
    installStandardFileHooks();
    resetFakeAudio();
    ASSERT_TRUE(openOutput(8000));
    fakeAudio().advancePerQuery = 160 * 4;
    Song* song = makeTestSong();
    ASSERT_TRUE(startPlayback(song));
    int64_t lastFrame = 0;
    for (int cycle = 0; cycle < 400; ++cycle) {
        HeardPosition heard;
        ASSERT_TRUE(heardPosition(&heard));
        ASSERT_GE(heard.frame, lastFrame);
        ASSERT_LE(heard.peak, 32768);
        lastFrame = heard.frame;
        if (cycle % 50 == 10) pauseOutput(true);
        if (cycle % 50 == 20) pauseOutput(false);
        if (cycle % 100 == 99) {
            PlaybackStart start;
            start.gain = 0.5f;
            start.endFrame = 20000;
            ASSERT_TRUE(startPlaybackAt(song, start));
            lastFrame = 0;
        }
        letThreadRun(1);
    }
    pauseOutput(false);
    ASSERT_TRUE(freeSong(song));
    closeOutput();
    EXPECT_EQ(fakeAudio().misuseCount, 0);
}

} // namespace
