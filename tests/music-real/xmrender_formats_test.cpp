// xmrender's output formats, one table: every file opens with libsndfile and with ffprobe at
// 44100 Hz stereo and lasts the seconds asked (lossless exactly, lossy within its encoder's
// delay and padding); FLAC decodes to exactly the WAV's samples, and Ogg Vorbis and MP3
// follow them closely once the encoder's delay is aligned.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int32_t RATE = 44100;
const int32_t SECONDS = 4;

std::string outputFolder() {
    const char* artefacts = std::getenv("QUILLO_ARTEFACTS");
    std::string folder =
        std::string(artefacts != nullptr ? artefacts : "/tmp") + "/xmrender-formats";
    std::system(("mkdir -p '" + folder + "'").c_str());
    return folder;
}

bool render(const std::string& path) {
    std::string command = std::string("'") + QUILLO_XMRENDER + "' '" + QUILLO_SONG + "' '" + path +
                          "' --seconds " + std::to_string(SECONDS) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Decoded {
    bool opened = false;
    int rate = 0, channels = 0;
    std::vector<float> samples; // interleaved stereo, full scale 1.0
};

Decoded decode(const std::string& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return d;
    d.opened = true;
    d.rate = info.samplerate;
    d.channels = info.channels;
    std::vector<float> block(4096 * size_t(info.channels > 0 ? info.channels : 1));
    sf_count_t got;
    // Read to the end rather than trusting the frame count the header claims.
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0) {
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + got * info.channels);
    }
    sf_close(file);
    return d;
}

struct Probe {
    int rate = 0, channels = 0;
    double duration = -1;
};

Probe probe(const std::string& path) {
    Probe p;
    std::string command = "ffprobe -v error -select_streams a:0 -show_entries "
                          "stream=sample_rate,channels:format=duration -of default=nw=1 '" +
                          path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return p;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::sscanf(line, "sample_rate=%d", &p.rate);
        std::sscanf(line, "channels=%d", &p.channels);
        std::sscanf(line, "duration=%lf", &p.duration);
    }
    pclose(pipe);
    return p;
}

// Correlation of the left+right sums of a and b, b read lag frames later, over the frames
// both have.
double correlation(const std::vector<float>& a, const std::vector<float>& b, int32_t lag,
                   int32_t from, int32_t count) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int32_t n = 0;
    for (int32_t i = from; i < from + count; ++i) {
        int64_t j = int64_t(i) + lag;
        if (2 * size_t(i) + 1 >= a.size() || j < 0 || 2 * size_t(j) + 1 >= b.size()) continue;
        double x = double(a[2 * size_t(i)]) + a[2 * size_t(i) + 1];
        double y = double(b[2 * size_t(j)]) + b[2 * size_t(j) + 1];
        sa += x;
        sb += y;
        saa += x * x;
        sbb += y * y;
        sab += x * y;
        ++n;
    }
    if (n == 0) return 0;
    double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

TEST(XmrenderFormats, EveryFormatOpensAndKeepsTheRender) {
    const std::string folder = outputFolder();
    const std::string wavPath = folder + "/song.wav";
    ASSERT_TRUE(render(wavPath));
    Decoded wav = decode(wavPath);
    ASSERT_TRUE(wav.opened);
    double level = correlation(wav.samples, wav.samples, 0, 0, SECONDS * RATE);
    ASSERT_GT(level, 0.99) << "the song is silent, nothing to compare";

    struct Format {
        const char* extension;
        bool lossless;
    } formats[] = {{"wav", true}, {"flac", true}, {"ogg", false}, {"mp3", false}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        std::string path = folder + "/song." + f.extension;
        if (std::string(f.extension) != "wav") {
            ASSERT_TRUE(render(path));
        }
        Decoded d = decode(path);
        ASSERT_TRUE(d.opened) << "libsndfile cannot open " << path;
        EXPECT_EQ(d.rate, RATE);
        EXPECT_EQ(d.channels, 2);
        Probe p = probe(path);
        EXPECT_EQ(p.rate, RATE);
        EXPECT_EQ(p.channels, 2);
        double frames = double(d.samples.size() / 2);
        if (f.lossless) {
            EXPECT_EQ(frames, double(SECONDS * RATE));
            EXPECT_NEAR(p.duration, SECONDS, 1e-3);
        } else {
            EXPECT_NEAR(frames / RATE, SECONDS, 0.1);
            EXPECT_NEAR(p.duration, SECONDS, 0.1);
        }
        if (std::string(f.extension) == "flac") {
            EXPECT_TRUE(d.samples == wav.samples) << "FLAC does not give back the WAV's samples";
        } else if (!f.lossless) {
            // The encoder's delay, found on the first second, then the whole render compared
            // (its first and last tenths aside, where the encoders fade in and pad).
            int32_t best = 0;
            double bestValue = -2;
            for (int32_t lag = -3000; lag <= 3000; ++lag) {
                double c = correlation(wav.samples, d.samples, lag, RATE / 2, RATE / 4);
                if (c > bestValue) {
                    bestValue = c;
                    best = lag;
                }
            }
            double whole =
                correlation(wav.samples, d.samples, best, RATE / 10, SECONDS * RATE - RATE / 5);
            EXPECT_GT(whole, 0.99) << "delay " << best << " frames";
            std::printf("xmrender .%s: %.0f frames, delay %d frames, correlation %.5f\n",
                        f.extension, frames, best, whole);
        }
    }
}

} // namespace
