// The output thread against the real SDL device (its disk driver, faster than real time):
// the thread writes blocks of the ring that SDL's callback copies a ring later. Under
// ThreadSanitizer every block the device plays must be ordered after its render, and what
// it plays must be the song in order, lap after lap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/output.h"
#include "music/player.h"
#include "music/render.h"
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
    // second, still slow enough that the thread never falls a ring behind. Each callback
    // moves the position by six and a half blocks, so it passes the ring's end in any of
    // the first blocks.
    setenv("SDL_DISKAUDIODELAY", "32", 1);

    installStandardFileHooks();
    ASSERT_TRUE(openOutput(8000));
    Song* song = makeTestSong();
    const long ringBytes = long(outputRingLength()) * 4;
    const int32_t frames = int32_t(ringBytes * 3 / 4);
    std::vector<int16_t> expected(size_t(frames) * 2);
    std::vector<float> mix(expected.size());
    resetPlayback(song);
    renderPcm16(song, expected.data(), mix.data(), frames);

    ASSERT_TRUE(startPlayback(song));
    // Past the second lap, so the device has played blocks the thread re-rendered.
    for (int i = 0; i < 1000 && fileSize(capture) < ringBytes * 3 + 65536; ++i)
        sleepMilliseconds(10);
    EXPECT_GE(fileSize(capture), ringBytes * 3);
    EXPECT_TRUE(freeSong(song));
    closeOutput();

    // The device plays silence until the loop starts: the song begins at its first sound.
    std::vector<int16_t> captured(size_t(fileSize(capture)) / 2);
    if (FILE* file = std::fopen(capture.c_str(), "rb")) {
        captured.resize(std::fread(captured.data(), 2, captured.size(), file));
        std::fclose(file);
    }
    std::remove(capture.c_str());
    size_t heard = 0, rendered = 0;
    while (heard < captured.size() && captured[heard] == 0) ++heard;
    while (rendered < expected.size() && expected[rendered] == 0) ++rendered;
    ASSERT_LT(rendered, expected.size());
    size_t compared = expected.size() - rendered;
    ASSERT_GE(captured.size() - heard, compared);
    size_t first = 0;
    while (first < compared && captured[heard + first] == expected[rendered + first]) ++first;
    EXPECT_EQ(first, compared) << "the capture leaves the render at frame " << first / 2;
}

} // namespace
