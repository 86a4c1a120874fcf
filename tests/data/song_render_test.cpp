// xmrender plays one full pass of the generated song: no clipping to speak of, no long
// silence; a WAV of the first minute and a spectrogram are left for a person to check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "data_support.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

// The interleaved 16-bit samples of a PCM WAV file; empty when it is not one.
std::vector<int16_t> wavSamples(const std::vector<uint8_t>& file) {
    std::vector<int16_t> out;
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) ||
        std::memcmp(file.data() + 8, "WAVE", 4))
        return out;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file.data() + at + 4);
        if (!std::memcmp(file.data() + at, "data", 4)) {
            size_t end = std::min(file.size(), at + 8 + size_t(size));
            for (size_t i = at + 8; i + 1 < end; i += 2)
                out.push_back(int16_t(file[i] | file[i + 1] << 8));
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

TEST(DataSongRender, OnePassHasNoClippingAndNoLongSilence) {
    std::string dir = artefactDir();
    std::string wav = dir + "/zididizev-pass.wav";
    ASSERT_TRUE(runCommand(std::string("'") + XMRENDER + "' '" + builtDataDir() +
                           "/ZidiDizev.XM' '" + wav + "' --rules demo"));
    std::vector<uint8_t> file;
    ASSERT_TRUE(readWholeFile(wav, file));
    std::vector<int16_t> samples = wavSamples(file);
    size_t frames = samples.size() / 2;
    ASSERT_GT(frames, size_t(120 * 44100)) << "one pass lasts over two minutes";

    size_t clipped = 0, silentRun = 0, longestSilence = 0;
    for (size_t f = 0; f < frames; f++) {
        int16_t l = samples[2 * f], r = samples[2 * f + 1];
        clipped += (l == 32767 || l == -32768) + (r == 32767 || r == -32768);
        bool silent = std::abs(l) <= 16 && std::abs(r) <= 16; // about -66 dB
        silentRun = silent ? silentRun + 1 : 0;
        longestSilence = std::max(longestSilence, silentRun);
    }
    EXPECT_LE(double(clipped) / double(samples.size()), 0.001);
    EXPECT_LE(longestSilence, size_t(2 * 44100));

    // For listening and looking: the first minute and its spectrogram.
    std::string minute = dir + "/zididizev-60s.wav";
    std::string picture = dir + "/zididizev-spectrogram.png";
    EXPECT_TRUE(runCommand("sox '" + wav + "' '" + minute + "' trim 0 60"));
    EXPECT_TRUE(runCommand("sox '" + minute + "' -n spectrogram -x 1200 -y 257 -t ZidiDizev -o '" +
                           picture + "'"));
    std::vector<uint8_t> png;
    EXPECT_TRUE(readWholeFile(picture, png) && png.size() > 1000);
    std::remove(wav.c_str());
}

} // namespace
