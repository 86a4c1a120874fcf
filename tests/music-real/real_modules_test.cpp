#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "music/player.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "libxmp_timeline.h"
#include "real_modules.h"

namespace {

// 60 s of every module; sanitizer builds may ask for less through QUILLO_REAL_SECONDS.
int32_t renderSeconds() {
    const char* value = std::getenv("QUILLO_REAL_SECONDS");
    int32_t seconds = value != nullptr ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : 60;
}

struct LoadedSong {
    Song* song;
    explicit LoadedSong(const std::string& path) {
        installStandardFileHooks();
        song = loadSong(path.c_str(), nullptr);
        if (song != nullptr) {
            prepareOutputRate(44100);
            resetPlayback(song);
        }
    }
    ~LoadedSong() { freeSong(song); }
};

std::vector<int16_t> render(Song* song, int32_t frames, int32_t block) {
    std::vector<int16_t> pcm(size_t(frames) * 2);
    std::vector<float> mix(size_t(block) * 2);
    for (int32_t done = 0; done < frames; done += block) {
        int32_t n = frames - done < block ? frames - done : block;
        renderPcm16(song, pcm.data() + size_t(done) * 2, mix.data(), n);
    }
    return pcm;
}

class RealModule : public ::testing::TestWithParam<std::string> {};

TEST(RealModules, ThePackagedModulesAreInstalled) {
    EXPECT_GE(realModulePaths().size(), 20u) << "scripts/setup --test installs them";
}

TEST_P(RealModule, LoadsAndRenders) {
    LoadedSong loaded(GetParam());
    ASSERT_NE(loaded.song, nullptr);
    std::vector<int16_t> pcm = render(loaded.song, renderSeconds() * 44100, 884);
    size_t audible = 0;
    for (int16_t s : pcm) audible += s > 256 || s < -256;
    EXPECT_GT(audible, pcm.size() / 20);
}

// Where our rules make the position differ from libxmp's on purpose. None of these modules
// needs one today; an entry names the module, the first tick that may differ and the rule.
struct AllowedDifference {
    const char* module;
    int32_t fromTick;
    const char* rule;
};
const std::vector<AllowedDifference> ALLOWED_DIFFERENCES = {};

TEST_P(RealModule, TimelineMatchesLibxmp) {
    const int32_t ticks = 2000;
    std::vector<TickPosition> reference = libxmpTimeline(GetParam(), ticks);
    ASSERT_FALSE(reference.empty()) << "libxmp cannot load " << GetParam();
    LoadedSong loaded(GetParam());
    ASSERT_NE(loaded.song, nullptr);
    int32_t limit = int32_t(reference.size());
    for (const AllowedDifference& a : ALLOWED_DIFFERENCES) {
        if (moduleTestName(GetParam()) == a.module && a.fromTick < limit) limit = a.fromTick;
    }
    Song* song = loaded.song;
    for (int32_t t = 0; t < limit; ++t) {
        song->tickHandler(song);
        TickPosition ours{song->orderPos, song->row, song->speed, song->bpm};
        const TickPosition& theirs = reference[size_t(t)];
        ASSERT_TRUE(ours == theirs)
            << "tick " << t << ": ours order " << ours.order << " row " << ours.row << " speed "
            << ours.speed << " bpm " << ours.bpm << ", libxmp order " << theirs.order << " row "
            << theirs.row << " speed " << theirs.speed << " bpm " << theirs.bpm;
    }
    if (limit == ticks) {
        EXPECT_EQ(int32_t(reference.size()), ticks);
    }
}

INSTANTIATE_TEST_SUITE_P(Packaged, RealModule, ::testing::ValuesIn(realModulePaths()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return moduleTestName(info.param);
                         });

TEST(RealModules, BlockSizeNeverChangesTheSamples) {
    std::vector<std::string> paths = realModulePaths();
    ASSERT_FALSE(paths.empty());
    const int32_t frames = 44100 * 8;
    std::vector<int16_t> whole;
    {
        LoadedSong loaded(paths.front());
        ASSERT_NE(loaded.song, nullptr);
        whole = render(loaded.song, frames, 44100);
    }
    for (int32_t block : {1, 13, 255, 884, 3001}) {
        LoadedSong loaded(paths.front());
        EXPECT_TRUE(render(loaded.song, frames, block) == whole) << "block " << block;
    }
}

} // namespace
