// The player's file hooks, the per-load stream, loadSong and freeSong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "music/player.h"
#include "music/song.h"
#include "song_checks.h"
#include "memory_files.h"
#include "xm_image.h"

namespace {

// Counts logged hook calls whose text begins with prefix, so a test can check how many opens and
// closes happened without pinning the whole call order.
int callsStartingWith(const std::string& prefix) {
    const std::vector<std::string>& calls = memoryFiles().calls;
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Leaves out each of the five hooks in turn, from open at 0 to tell at 4. After each partial
// install the player must report no hooks, and loadSong must fail without calling any hook.
TEST(FileHooks, AnyMissingHookClearsAll) {
    for (int missing = 0; missing < 5; missing++) {
        SCOPED_TRACE(missing);
        // Reinstalls the full set first, so each round starts with hooks installed and an empty
        // call log.
        installMemoryHooks();
        ASSERT_TRUE(fileHooksInstalled());
        setFileHooks(missing == 0 ? nullptr : memoryOpen, missing == 1 ? nullptr : memoryClose,
                     missing == 2 ? nullptr : memoryRead, missing == 3 ? nullptr : memorySeek,
                     missing == 4 ? nullptr : memoryTell);
        EXPECT_FALSE(fileHooksInstalled());
        // The file exists in memory, so a null result here can come only from the missing hook,
        // not from a failed open.
        memoryFiles().files["song.xm"] = writeXm(XmImage{});
        EXPECT_EQ(loadSong("song.xm", nullptr), nullptr);
        EXPECT_TRUE(memoryFiles().calls.empty());
    }
}

// Each stream function given a null stream must return 0 or do nothing, without reaching any
// memory hook.
TEST(FileHooks, NullStreamCallsNoHook) {
    installMemoryHooks();
    char buffer[4];
    EXPECT_EQ(streamRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 10, SEEK_FROM_START);
    streamClose(nullptr);
    EXPECT_TRUE(memoryFiles().calls.empty());
}

// Each stream call must map onto exactly one hook call, in order. A failed open is still logged.
// Seeking to 1 from the start and then 1 from the current position gives 2. A read of 8 from the
// five-byte file then returns the 3 bytes left, starting with the value 3.
TEST(FileHooks, StreamPassesThroughToTheHooks) {
    installMemoryHooks();
    memoryFiles().files["f"] = {1, 2, 3, 4, 5};
    EXPECT_EQ(streamOpen("missing"), nullptr);
    SongStream* stream = streamOpen("f");
    ASSERT_NE(stream, nullptr);
    streamSeek(stream, 1, SEEK_FROM_START);
    streamSeek(stream, 1, SEEK_FROM_CURRENT);
    EXPECT_EQ(streamTell(stream), 2);
    uint8_t buffer[8] = {};
    EXPECT_EQ(streamRead(buffer, 8, stream), 3);
    EXPECT_EQ(buffer[0], 3);
    streamClose(stream);
    // Seeks are logged as offset then origin, so the 0 and 1 here are the origin codes as passed
    // through.
    std::vector<std::string> expected = {"open missing", "open f", "seek 1 0", "seek 1 1",
                                         "tell",         "read 8", "close"};
    EXPECT_EQ(memoryFiles().calls, expected);
    EXPECT_EQ(memoryFiles().openHandles, 0);
}

// A missing file costs one open attempt and no close, since no handle came back.
TEST(LoadSong, FileThatCannotBeOpened) {
    installMemoryHooks();
    EXPECT_EQ(loadSong("nowhere.xm", nullptr), nullptr);
    std::vector<std::string> expected = {"open nowhere.xm"};
    EXPECT_EQ(memoryFiles().calls, expected);
}

// A null path is refused before open is reached.
TEST(LoadSong, NullPathCallsNoHook) {
    installMemoryHooks();
    EXPECT_EQ(loadSong(nullptr, nullptr), nullptr);
    EXPECT_TRUE(memoryFiles().calls.empty());
}

// Loads a default image and one declaring 40 channels, which is expected to load only if 40 fits
// MAX_CHANNELS. Either way the file is opened once, its close is the last call, and no handle
// stays open.
TEST(LoadSong, OpensAndClosesOnceWhetherLoadedOrRefused) {
    XmImage refused;
    refused.channelCount = 40;
    for (const XmImage& xm : {XmImage{}, refused}) {
        Song* song = loadBytes(writeXm(xm));
        EXPECT_EQ(song != nullptr, xm.channelCount <= MAX_CHANNELS);
        EXPECT_EQ(callsStartingWith("open"), 1);
        EXPECT_EQ(callsStartingWith("close"), 1);
        EXPECT_EQ(memoryFiles().calls.back(), "close");
        EXPECT_EQ(memoryFiles().openHandles, 0);
        freeSong(song);
    }
}

// freeSong reports false when there is nothing to free.
TEST(FreeSong, NullSongIsFalse) {
    EXPECT_FALSE(freeSong(nullptr));
}

// Leaks and frees of the shared empty sample show under the sanitizer build.
TEST(FreeSong, ReleasesOnlyTheSongsOwnSamples) {
    // Builds an instrument with two 2-byte samples. The second order names pattern 3, which the
    // image does not contain, since it keeps its single default pattern.
    XmInstrumentImage two;
    XmSampleImage s;
    s.lengthBytes = 2;
    s.data = {1, 2};
    two.samples = {s, s};
    XmImage xm;
    xm.songLength = 2;
    xm.orders = {0, 3};
    xm.instruments = {two, XmInstrumentImage{}, two};
    Song* song = loadBytes(writeXm(xm));
    ASSERT_NE(song, nullptr);
    // Slots past an instrument's sample count point at the shared emptySample; instrument 0 has
    // two samples, so slot 2 is the first such slot.
    EXPECT_EQ(song->instruments[0].samples[2], &emptySample);
    EXPECT_TRUE(freeSong(song));
    // The shared empty sample must still be empty after the free, so freeSong did not release it
    // as one of the song's own samples.
    EXPECT_EQ(emptySample.data, nullptr);
    EXPECT_EQ(emptySample.length, 0u);
}

// A file refused half-way through its instruments leaves nothing behind.
TEST(FreeSong, RefusedHalfWayReleasesWhatWasRead) {
    XmInstrumentImage two;
    XmSampleImage s;
    s.lengthBytes = 2;
    s.data = {1, 2};
    two.samples = {s, s};
    XmInstrumentImage tooMany;
    // Declares 17 samples but writes none, so the file is refused after the first instrument's
    // samples were read. The open-handle count at zero shows the file was still closed on that
    // path.
    tooMany.declaredSampleCount = 17;
    XmImage xm;
    xm.instruments = {two, tooMany, two};
    EXPECT_EQ(loadBytes(writeXm(xm)), nullptr);
    EXPECT_EQ(memoryFiles().openHandles, 0);
}

// Writes a default image to a temporary file and loads it through the standard hooks. A missing
// path and a null path must also fail under those hooks.
TEST(StandardFileHooks, LoadFromADiskFile) {
    std::string path = testing::TempDir() + "quillo-loader-test.xm";
    std::vector<uint8_t> bytes = writeXm(XmImage{});
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    installStandardFileHooks();
    EXPECT_TRUE(fileHooksInstalled());
    Song* song = loadSong(path.c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    expectSongInvariants(song);
    freeSong(song);
    EXPECT_EQ(loadSong((path + ".missing").c_str(), nullptr), nullptr);
    EXPECT_EQ(loadSong(nullptr, nullptr), nullptr);
    remove(path.c_str());
}

} // namespace
