// The SDL device plays the caller's buffer in a loop from its start, counts what it has
// played, and lets go of the buffer on reset; SDL's disk driver records what was played.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace {

std::vector<int16_t> readCapture(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return samples;
    int16_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, sizeof(int16_t), 4096, file)) > 0)
        samples.insert(samples.end(), buffer, buffer + n);
    std::fclose(file);
    return samples;
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = "/tmp/quillo-audio-sdl-" + std::to_string(getpid()) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1); // no need to wait in real time here
    }
    void TearDown() override {
        SDL_Quit();
        std::remove(capture.c_str());
    }
    std::string capture;
};

TEST_F(SdlAudioTest, LoopsTheBufferAndCountsPlayedBytes) {
    // 1000 frames of a ramp that is never zero, so the capture's silence is easy to skip.
    std::vector<int16_t> ring(2000);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = int16_t(100 + int(i));
    WaveOutHandle device = openWaveOut(22050);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(playLooping(device, ring.data(), uint32_t(ring.size() * 2)));
    for (int i = 0; i < 4000 && wavePosition(device) < 5 * 4000u; ++i) SDL_Delay(1);
    resetWaveOut(device);
    ring.assign(ring.size(), 0); // the device has let go of it
    uint32_t played = wavePosition(device);
    EXPECT_GE(played, 5 * 4000u);
    SDL_Delay(50);
    EXPECT_EQ(wavePosition(device), played);
    closeWaveOut(device);

    std::vector<int16_t> captured = readCapture(capture);
    size_t start = 0;
    while (start < captured.size() && captured[start] == 0) ++start;
    ASSERT_LT(start, captured.size());
    ASSERT_GE(captured.size() - start, size_t(played / 2));
    for (size_t i = 0; i < played / 2; ++i) {
        ASSERT_EQ(captured[start + i], int16_t(100 + int(i % 2000))) << "sample " << i;
    }
    // Past what was counted the device played silence.
    for (size_t i = start + played / 2; i < captured.size(); ++i)
        ASSERT_EQ(captured[i], 0) << "sample " << i;
}

TEST_F(SdlAudioTest, OpeningFailsWithoutAUsableDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(openWaveOut(44100), nullptr);
    EXPECT_FALSE(playLooping(nullptr, nullptr, 0));
    EXPECT_EQ(wavePosition(nullptr), 0u);
    resetWaveOut(nullptr);
    closeWaveOut(nullptr);
}

} // namespace
