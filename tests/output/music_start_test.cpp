// The scene's music start: its two messages, and a re-run (window re-creation) that plays
// the song again from its beginning.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/output.h"
#include "music/player.h"
#include "platform/fake/fake_audio.h"
#include "platform/system.h"
#include "scene/music_start.h"

namespace {

// Any real XM module serves; these come with the test packages.
const char* const PACKAGED_SONGS[] = {
    "/usr/share/games/njam/data/dali.xm",
    "/usr/share/games/heroes/mod/menu.xm",
};

bool copyFile(const char* from, const std::string& to) {
    FILE* in = std::fopen(from, "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    return std::fclose(out) == 0;
}

// Waits up to two seconds until the output thread has polled the device count times.
bool waitForPolls(uint32_t count) {
    // Counts are absolute since the last resetFakeAudio, which SetUp calls, and the wait is 2000
    // sleeps of 1 ms each.
    for (int i = 0; i < 2000 && fakeAudio().positionQueries.load() < count; ++i)
        sleepMilliseconds(1);
    return fakeAudio().positionQueries.load() >= count;
}

class MusicStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the Xs in place, so pattern then holds the path of the created folder.
        char pattern[] = "/tmp/quillo-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The working folder is saved and moved into the temporary one, so the relative data
        // folder that provideSong creates is where startSceneMusic loads from; TearDown moves
        // back.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        resetFakeAudio();
    }
    void TearDown() override {
        // The song is freed before the device closes, and misuse is read before resetFakeAudio
        // clears the count.
        if (sceneSong) freeSong(sceneSong);
        sceneSong = nullptr;
        closeOutput();
        EXPECT_EQ(fakeAudio().misuseCount, 0);
        resetFakeAudio();
        EXPECT_EQ(chdir(previous), 0);
        int removed = std::system(("rm -rf '" + dir + "'").c_str());
        (void)removed;
    }
    bool provideSong() {
        // This only succeeds in a fresh folder, because mkdir fails if data already exists; the
        // first packaged module that copies wins.
        if (mkdir("data", 0755) != 0) return false;
        for (const char* path : PACKAGED_SONGS) {
            if (copyFile(path, "data/ZidiDizev.XM")) return true;
        }
        return false;
    }
    std::string dir;
    char previous[4096];
};

TEST_F(MusicStartTest, MessagesForMissingSongAndMissingDevice) {
    testing::internal::CaptureStdout();
    // With no data folder the load fails; the second run shows the device message printed before
    // the load message.
    startSceneMusic();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error loading song\n");
    EXPECT_EQ(sceneSong, nullptr);
    EXPECT_EQ(fakeAudio().playCalls, 0);

    fakeAudio().failOpen = true;
    testing::internal::CaptureStdout();
    startSceneMusic();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error upon initialization\nError loading song\n");
}

TEST_F(MusicStartTest, SongLoadsButNoDevice) {
    ASSERT_TRUE(provideSong()) << "no packaged XM module found";
    fakeAudio().failOpen = true;
    testing::internal::CaptureStdout();
    // The song still loads while the device fails, so the scene keeps a song that never reaches
    // play.
    startSceneMusic();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error upon initialization\n");
    ASSERT_NE(sceneSong, nullptr);
    EXPECT_EQ(fakeAudio().playCalls, 0); // runs silently
}

TEST_F(MusicStartTest, RerunRestartsTheSongFromItsBeginning) {
    ASSERT_TRUE(provideSong()) << "no packaged XM module found";
    testing::internal::CaptureStdout();
    startSceneMusic();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(sceneSong, nullptr);
    ASSERT_EQ(fakeAudio().playCalls, 1);
    EXPECT_EQ(fakeAudio().rate, 44100u);
    // The first ring handed to the device is kept for comparison with what the re-run plays.
    std::vector<int16_t> first = fakeAudio().firstPlayed;

    // Let the thread move the song on, then re-run as a window re-creation does.
    fakeAudio().advancePerQuery = 884 * 4;
    // At one 884-frame block per poll, ten polls move the song ten blocks on, so an identical
    // first ring after the re-run proves a restart from the beginning rather than a resume.
    ASSERT_TRUE(waitForPolls(10));
    startSceneMusic();
    ASSERT_NE(sceneSong, nullptr);
    EXPECT_EQ(fakeAudio().playCalls, 2);
    // The re-run closes the old device once before it opens the new one.
    EXPECT_EQ(fakeAudio().closeCalls, 1);
    EXPECT_TRUE(fakeAudio().firstPlayed == first);
}

} // namespace
