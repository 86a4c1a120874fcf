// The output thread against the real SDL device (its disk driver, faster than real time):
// the thread writes blocks of the ring that SDL's callback copies a ring later. Under
// ThreadSanitizer every block the device plays must be ordered after its render.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/output.h"
#include "music/player.h"
#include "platform/system.h"
#include "test_song.h"

namespace {

long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

TEST(OutputSdl, DevicePlaysRenderedBlocksWithoutARace) {
    std::string capture = "/tmp/quillo-output-sdl-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    // 1024 frames every 32 ms at 8000 Hz: four times real time, a ring in about half a
    // second, still slow enough that the thread never falls a ring behind.
    setenv("SDL_DISKAUDIODELAY", "32", 1);

    installStandardFileHooks();
    ASSERT_TRUE(openOutput(8000));
    Song* song = makeTestSong();
    ASSERT_TRUE(startPlayback(song));
    const long ringBytes = long(outputRingLength()) * 4;
    // Past the second lap, so the device has played blocks the thread re-rendered.
    for (int i = 0; i < 1000 && fileSize(capture) < ringBytes * 5 / 2; ++i) sleepMilliseconds(10);
    EXPECT_GE(fileSize(capture), ringBytes * 5 / 2);
    EXPECT_TRUE(freeSong(song));
    closeOutput();
    std::remove(capture.c_str());
}

} // namespace
