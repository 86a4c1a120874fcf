// Modules written by real trackers, as shipped by Debian game packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "music/player.h"
#include "music/song.h"
#include "memory_files.h"
#include "real_modules.h"
#include "song_checks.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// scripts/setup --test installs these packages; each ships XM modules under /usr/share.
TEST(RealModules, EveryShippedModuleLoads) {
    const std::vector<std::string> paths = realModulePaths();
    for (const char* package : {"/heroes/", "/flobopuyo/", "/vodovod/", "/njam/"}) {
        EXPECT_TRUE(
            std::any_of(paths.begin(), paths.end(),
                        [&](const std::string& p) { return p.find(package) != std::string::npos; }))
            << "no module from " << package << "; run scripts/setup --test";
    }
    installStandardFileHooks();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Song* song = loadSong(path.c_str(), nullptr);
        ASSERT_NE(song, nullptr);
        expectSongInvariants(song);
        int32_t samples = 0;
        for (int32_t i = 0; i < song->instrumentCount; i++)
            samples += song->instruments[i].sampleCount;
        EXPECT_GT(samples, 0);
        EXPECT_TRUE(freeSong(song));
    }
}

// Cuts one real module at many points: each prefix either loads or is refused, and what
// loads is sound. The chosen file ends with sample data, so prefixes that cut only that
// data still load.
TEST(RealModules, EveryPrefixLoadsOrIsRefused) {
    const std::vector<std::string> paths = realModulePaths();
    auto chosen = std::find_if(paths.begin(), paths.end(), [](const std::string& p) {
        return p.find("flobopuyo_gameover.xm") != std::string::npos;
    });
    if (chosen == paths.end() && !paths.empty()) chosen = paths.begin();
    ASSERT_NE(chosen, paths.end()) << "no real module installed; run scripts/setup --test";
    std::vector<uint8_t> whole = readFile(*chosen);
    ASSERT_GT(whole.size(), 400u);
    int loaded = 0;
    for (size_t size = 0; size <= whole.size(); size += size < 400 ? 7 : 97) {
        SCOPED_TRACE(size);
        Song* song = loadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
        if (size < 336) {
            EXPECT_EQ(song, nullptr);
        }
        if (song) {
            loaded++;
            expectSongInvariants(song);
        }
        freeSong(song);
        EXPECT_EQ(memoryFiles().openHandles, 0);
    }
    EXPECT_GT(loaded, 0);
    Song* song = loadBytes(whole);
    EXPECT_NE(song, nullptr);
    freeSong(song);
}

} // namespace
