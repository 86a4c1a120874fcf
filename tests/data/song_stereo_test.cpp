// The generated song's stereo image is the same in our engine as in libopenmpt: the first
// 20 s rendered by both correlate in their sum (L+R) and, what a mirrored panning law would
// turn negative, in their difference (L-R).
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "data_support.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"

namespace {

const int RATE = 44100;
const int SECONDS = 20;
const int BLOCK = 1024;

// Interleaved float stereo, full scale 1.0.
std::vector<float> engineRender(const std::string& path) {
    std::vector<float> out;
    installStandardFileHooks();
    Song* song = loadSong(path.c_str(), nullptr);
    if (!song) return out;
    prepareOutputRate(RATE);
    resetPlayback(song);
    out.assign(size_t(RATE) * SECONDS * 2, 0.0f);
    for (size_t at = 0; at < out.size(); at += 2 * BLOCK) {
        int32_t frames = int32_t(std::min(out.size() - at, size_t(2 * BLOCK)) / 2);
        renderFrames(song, out.data() + at, frames);
    }
    freeSong(song);
    for (float& v : out) v /= 32768.0f;
    return out;
}

std::vector<float> libopenmptRender(const std::string& path) {
    std::vector<float> out;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return out;
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
    if (!module) return out;
    // Linear interpolation, as our mixer does; the rest stays at libopenmpt's defaults.
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    out.assign(size_t(RATE) * SECONDS * 2, 0.0f);
    size_t at = 0;
    while (at < out.size()) {
        size_t frames = std::min(out.size() - at, size_t(2 * BLOCK)) / 2;
        size_t got = openmpt_module_read_interleaved_float_stereo(module, RATE, frames, &out[at]);
        if (got == 0) break;
        at += 2 * got;
    }
    openmpt_module_destroy(module);
    return out;
}

// Pearson correlation of a + sign * b between the two renders (sign +1: mono, -1: side).
double correlation(const std::vector<float>& x, const std::vector<float>& y, float sign) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    size_t n = std::min(x.size(), y.size()) / 2;
    for (size_t i = 0; i < n; ++i) {
        double a = double(x[2 * i]) + sign * x[2 * i + 1];
        double b = double(y[2 * i]) + sign * y[2 * i + 1];
        sx += a;
        sy += b;
        sxx += a * a;
        syy += b * b;
        sxy += a * b;
    }
    double cov = sxy - sx * sy / double(n);
    double vx = sxx - sx * sx / double(n), vy = syy - sy * sy / double(n);
    return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0.0;
}

TEST(DataSongStereo, SideSignalFollowsLibopenmpt) {
    std::string path = builtDataDir() + "/ZidiDizev.XM";
    std::vector<float> ours = engineRender(path);
    std::vector<float> theirs = libopenmptRender(path);
    ASSERT_EQ(ours.size(), size_t(RATE) * SECONDS * 2);
    ASSERT_EQ(theirs.size(), ours.size());
    double mono = correlation(ours, theirs, 1.0f);
    double side = correlation(ours, theirs, -1.0f);
    std::printf("first %d s against libopenmpt: mono correlation %.3f, side correlation %.3f\n",
                SECONDS, mono, side);
    EXPECT_GT(mono, 0.5);
    // A mirrored image gives a side correlation near -1.
    EXPECT_GT(side, 0.5);
}

} // namespace
