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
    LoadedSong(const std::string& path, SongRules rules) {
        installStandardFileHooks();
        song = loadSong(path.c_str(), nullptr, nullptr, rules);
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

// Every module under both rule sets.
struct RealCase {
    std::string path;
    SongRules rules;
};

std::vector<RealCase> realCases() {
    std::vector<RealCase> cases;
    for (const std::string& path : realModulePaths()) {
        cases.push_back({path, SongRules::DEMO});
        cases.push_back({path, SongRules::FULL});
    }
    return cases;
}

const char* rulesName(SongRules rules) {
    return rules == SongRules::FULL ? "full" : "demo";
}

class RealModule : public ::testing::TestWithParam<RealCase> {};

TEST(RealModules, ThePackagedModulesAreInstalled) {
    EXPECT_GE(realModulePaths().size(), 20u) << "scripts/setup --test installs them";
}

TEST_P(RealModule, LoadsAndRenders) {
    LoadedSong loaded(GetParam().path, GetParam().rules);
    ASSERT_NE(loaded.song, nullptr);
    std::vector<int16_t> pcm = render(loaded.song, renderSeconds() * 44100, 884);
    size_t audible = 0;
    for (int16_t s : pcm) audible += s > 256 || s < -256;
    EXPECT_GT(audible, pcm.size() / 20);
}

// Where our rules make the position differ from libxmp's on purpose. None of these modules
// needs one today; an entry names the module, the rule set, the first tick that may differ
// and the rule.
struct AllowedDifference {
    const char* module;
    SongRules rules;
    int32_t fromTick;
    const char* rule;
};
const std::vector<AllowedDifference> ALLOWED_DIFFERENCES = {};

TEST_P(RealModule, TimelineMatchesLibxmp) {
    const int32_t ticks = 2000;
    const RealCase& c = GetParam();
    std::vector<TickPosition> reference = libxmpTimeline(c.path, ticks);
    ASSERT_FALSE(reference.empty()) << "libxmp cannot load " << c.path;
    LoadedSong loaded(c.path, c.rules);
    ASSERT_NE(loaded.song, nullptr);
    int32_t limit = int32_t(reference.size());
    for (const AllowedDifference& a : ALLOWED_DIFFERENCES) {
        if (moduleTestName(c.path) == a.module && a.rules == c.rules && a.fromTick < limit) {
            limit = a.fromTick;
        }
    }
    Song* song = loaded.song;
    for (int32_t t = 0; t < limit; ++t) {
        // A tick plays the position its row started at: read after a row's first tick (which
        // may change it), before each later one (the full rules move on at the end of a
        // row's last tick, the demo's at the start of the next row's first).
        TickPosition before{song->orderPos, song->row, 0, 0};
        bool firstTick = song->tick == 0;
        song->tickHandler(song);
        TickPosition ours{song->orderPos, song->row, song->speed, song->bpm};
        if (!firstTick) {
            ours.order = before.order;
            ours.row = before.row;
        }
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

INSTANTIATE_TEST_SUITE_P(Packaged, RealModule, ::testing::ValuesIn(realCases()),
                         [](const ::testing::TestParamInfo<RealCase>& info) {
                             return moduleTestName(info.param.path) + "_" +
                                    rulesName(info.param.rules);
                         });

TEST(RealModules, BlockSizeNeverChangesTheSamples) {
    std::vector<std::string> paths = realModulePaths();
    ASSERT_FALSE(paths.empty());
    const int32_t frames = 44100 * 8;
    for (SongRules rules : {SongRules::DEMO, SongRules::FULL}) {
        std::vector<int16_t> whole;
        {
            LoadedSong loaded(paths.front(), rules);
            ASSERT_NE(loaded.song, nullptr);
            whole = render(loaded.song, frames, 44100);
        }
        for (int32_t block : {1, 13, 255, 884, 3001}) {
            LoadedSong loaded(paths.front(), rules);
            EXPECT_TRUE(render(loaded.song, frames, block) == whole)
                << rulesName(rules) << " rules, block " << block;
        }
    }
}

} // namespace
