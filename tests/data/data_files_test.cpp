// The generated data folder: deterministic, complete, and every file readable by our own
// readers in the formats the scene expects.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data_support.h"
#include "glpng/glpng.h"
#include "image/dib.h"
#include "music/player.h"
#include "music/song.h"
#include "platform/fake/fake_window.h"

namespace {

// Collects a folder's entry names, skipping any that start with a dot ("." and ".." among them). A
// folder that cannot be opened gives an empty set, so the test sees a mismatch against the
// expected names rather than a crash.
std::set<std::string> folderEntries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Reads a little-endian 16-bit value at byte offset at, so at + 1 must lie inside the buffer; for
// example, the bytes 0x36, 0x00 give 54.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8);
}
// Joins two 16-bit halves, the one at at + 2 shifted up 16 bits, so at + 3 must lie inside the
// buffer.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Hashes a decoded pixel buffer so that the pictures can be told apart through a set of 64-bit
// values; only equality between hashes is used.
uint64_t fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Generates the data folder twice, into a and b under one scratch folder. It checks that a holds
// exactly the expected names and that every file is non-empty and byte-identical across the two
// runs, so any output that varies from run to run fails here.
TEST(DataGenerator, TwoRunsWriteTheSameCompleteSetOfFiles) {
    std::string base = std::string(QUILLO_BUILD_DIR) + "/data-twice";
    // Clears what a previous run left, so stale files cannot affect the comparison of folder
    // contents.
    ASSERT_TRUE(runCommand("rm -rf '" + base + "' && mkdir -p '" + base + "'"));
    for (const char* run : {"/a", "/b"})
        ASSERT_TRUE(runCommand(std::string("'") + MAKE_ASSETS + "' '" + base + run + "'")) << run;
    std::vector<std::string> expected = expectedDataFiles();
    EXPECT_EQ(folderEntries(base + "/a"), std::set<std::string>(expected.begin(), expected.end()));
    for (const std::string& name : expected) {
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(readWholeFile(base + "/a/" + name, a)) << name;
        ASSERT_TRUE(readWholeFile(base + "/b/" + name, b)) << name;
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs between two runs";
    }
    // The exit status of this cleanup is not checked.
    runCommand("rm -rf '" + base + "'");
}

// The parent folder does not exist under /proc, so the generator can only succeed by ignoring the
// failure; stderr is discarded to keep the test log quiet.
TEST(DataGenerator, FailsWhenTheFolderCannotBeWritten) {
    EXPECT_FALSE(
        runCommand(std::string("'") + MAKE_ASSETS + "' /proc/no-such-folder/data 2>/dev/null"));
}

// One expected bitmap: its file name, the size of the DIB header that follows the 14-byte file
// header, its bits per pixel and the side of its square image.
struct BitmapCase {
    const char* name;
    uint32_t headerSize; // 40 info, 12 core
    uint32_t bitsPerPixel;
    int32_t side;
};

// Checks each bitmap's raw header against its case, then decodes it with readDibFile and checks
// that no message box appears, that the size is right and that the brightness matches what the
// case needs.
TEST(DataBitmaps, EachUsesItsFormatAndDecodesWithoutAMessage) {
    const BitmapCase cases[] = {
        {"b.bmp", 40, 24, 256},
        {"b3.bmp", 40, 8, 256},
        {"blanc.bmp", 12, 1, 16},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = builtDataDir() + "/" + c.name;
        std::vector<uint8_t> file;
        ASSERT_TRUE(readWholeFile(path, file));
        ASSERT_GT(file.size(), 30u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Bytes 2 to 5 record the file size, which must equal the number of bytes actually read.
        EXPECT_EQ(le32(file, 2), file.size());
        // The DIB header starts at byte 14, and its first field is its own size.
        EXPECT_EQ(le32(file, 14), c.headerSize);
        // In a 12-byte core header the width, height and planes are 16-bit, so the bit count sits
        // at 24; in a 40-byte info header the width and height are 32-bit, which moves it to 28.
        EXPECT_EQ(c.headerSize == 12 ? le16(file, 24) : le16(file, 28), c.bitsPerPixel);

        // Clears the recorded message boxes so that only this decode's messages are counted.
        fakeReset();
        ImageRGB* image = readDibFile(path.c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(fakeMessageBoxes().empty());
        EXPECT_EQ(image->width, c.side);
        EXPECT_EQ(image->height, c.side);
        // The decoded image has 3 bytes per pixel, so b.bmp gives 256 * 256 * 3 = 196608 bytes.
        size_t count = size_t(c.side) * c.side * 3;
        uint64_t sum = 0;
        uint8_t darkest = 255;
        for (size_t i = 0; i < count; i++) {
            sum += image->pixels[i];
            darkest = std::min(darkest, image->pixels[i]);
        }
        double mean = double(sum) / double(count);
        // The 1-bit image is judged by its darkest byte, so a single dark pixel fails it; the
        // others are judged by their mean.
        if (c.bitsPerPixel == 1) {
            EXPECT_GE(darkest, 224) << "the outline must stay white";
        } else {
            // Drawn additively over a dark scene: it has to carry light.
            EXPECT_GT(mean, 50.0);
        }
        releaseImage(image);
    }
}

// Walks pictures 1 to 42 and then back.png as n = 43, under exactly the names the scene uses. It
// checks for square sides, the allowed sizes, 42 distinct pictures, a dark background and all four
// colour types across the set.
TEST(DataPictures, PowerOfTwoSquaresOfEveryColourTypeAndAllDifferent) {
    std::set<int> colourTypes;
    std::set<uint64_t> hashes;
    for (int n = 1; n <= 43; n++) {
        // Extensions are lower case up to 11 and upper case from 12 on, so picture 12 is "12.PNG".
        std::string name = n == 43 ? "back.png" : std::to_string(n) + (n <= 11 ? ".png" : ".PNG");
        SCOPED_TRACE(name);
        std::vector<uint8_t> file;
        ASSERT_TRUE(readWholeFile(builtDataDir() + "/" + name, file));
        // 33 bytes cover the 8-byte signature and the whole IHDR chunk (length, type, 13 data
        // bytes, CRC); the colour type is the tenth data byte, at offset 25.
        ASSERT_GT(file.size(), 33u);
        colourTypes.insert(file[25]); // IHDR colour type
        PngImage image{};
        ASSERT_TRUE(decodePng(file.data(), file.size(), 2.2, true, &image));
        EXPECT_EQ(image.width, image.height);
        if (n == 43) {
            EXPECT_TRUE(image.width == 256 || image.width == 512);
            uint64_t sum = 0;
            size_t count = size_t(image.width) * image.height * image.channels;
            for (size_t i = 0; i < count; i++) sum += image.pixels[i];
            EXPECT_LT(double(sum) / double(count), 40.0) << "the background must stay dark";
        } else {
            EXPECT_TRUE(image.width == 128 || image.width == 256);
            // Only the 42 pictures are hashed; the background does not take part in the
            // distinctness count.
            hashes.insert(fnv1a(image.pixels, size_t(image.width) * image.height * image.channels));
        }
        // Checks the alpha byte of the centre pixel and of the first pixel; for w = 128 the centre
        // alpha is at ((64 * 128 + 64) * 4) + 3 = 33027.
        if (image.channels == 4) {
            // Soft edge: opaque centre, transparent border.
            size_t w = image.width;
            EXPECT_EQ(image.pixels[((w / 2) * w + w / 2) * 4 + 3], 255);
            EXPECT_LT(image.pixels[3], 32);
        }
        releasePngImage(&image);
    }
    EXPECT_EQ(colourTypes, (std::set<int>{0, 2, 3, 6})) << "grey, RGB, palette and RGBA";
    // 42 distinct hashes mean that no two pictures decode to the same pixels.
    EXPECT_EQ(hashes.size(), 42u);
}

// recordBitWidth collects each bit width here and ignores its other arguments; the set is cleared
// before each probe load.
std::set<int32_t> loaderBitWidths;
void recordBitWidth(void*, int32_t, int32_t bitWidth, int32_t, int32_t) {
    loaderBitWidths.insert(bitWidth);
}

// Loads the song twice: first with recordBitWidth as the callback to see which sample widths the
// loader reports, then plainly to check the header ranges, every pattern cell and every
// instrument's single sample.
TEST(DataSong, LoadsAndUsesOnlyWhatThePlayerActsOn) {
    installStandardFileHooks();
    std::string path = builtDataDir() + "/ZidiDizev.XM";
    loaderBitWidths.clear();
    Song* probe = loadSong(path.c_str(), recordBitWidth);
    ASSERT_NE(probe, nullptr);
    freeSong(probe);
    EXPECT_EQ(loaderBitWidths, (std::set<int32_t>{8, 16})) << "a mix of 8-bit and 16-bit samples";

    Song* song = loadSong(path.c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_GE(song->channelCount, 8);
    EXPECT_LE(song->channelCount, 32);
    EXPECT_EQ(song->flags & XM_FLAG_LINEAR_TABLE, XM_FLAG_LINEAR_TABLE) << "linear frequency table";
    EXPECT_GE(song->defaultBpm, 125);
    EXPECT_LE(song->defaultBpm, 140);
    // Playback wraps to restartPosition, so it must be a valid order index.
    EXPECT_LT(song->restartPosition, song->songLength);

    // Effects the engine acts on; anything else would sound different in the demo than in a
    // tracker. Arpeggio is effect 0 with a parameter.
    const std::set<int> allowed = {0x1, 0x2, 0x3, 0x4, 0xA, 0xB, 0xC, 0xD, 0xF};
    for (int32_t p = 0; p < song->patternSlotCount; p++) {
        const Pattern& pattern = song->patterns[p];
        // Cells are stored row by row with channelCount cells per row, so a pattern holds rowCount
        // * channelCount cells.
        for (int32_t i = 0; i < pattern.rowCount * song->channelCount; i++) {
            const Note& n = pattern.cells[i];
            SCOPED_TRACE("pattern " + std::to_string(p) + " cell " + std::to_string(i));
            EXPECT_EQ(n.volumeColumn, 0);
            EXPECT_TRUE(n.note <= 96 || n.note == NOTE_KEY_OFF);
            // Instrument 0 means that none is given; numbers are 1-based, so instrumentCount
            // itself is valid.
            EXPECT_LE(n.instrument, song->instrumentCount);
            if (n.effect == 0) {
                EXPECT_EQ(n.effectParam, 0);
            } else {
                EXPECT_TRUE(allowed.count(n.effect)) << "effect " << int(n.effect);
            }
            // An Fxx cell may only set speed 6 or restate the song's default BPM.
            if (n.effect == 0xF) {
                EXPECT_TRUE(n.effectParam == 6 || n.effectParam == song->defaultBpm);
            }
        }
    }
    std::set<int> loopKinds, pannings;
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        const Instrument& ins = song->instruments[i];
        ASSERT_EQ(ins.sampleCount, 1);
        const Sample* s = ins.samples[0];
        EXPECT_GT(s->length, 0u);
        loopKinds.insert(s->loopKind);
        pannings.insert(s->panning);
        if (s->loopKind != LOOP_NONE) {
            // The loop must end inside the sample data.
            EXPECT_LE(s->loopStart + s->loopLength, s->length);
        }
    }
    EXPECT_TRUE(loopKinds.count(LOOP_FORWARD) && loopKinds.count(LOOP_PINGPONG) &&
                loopKinds.count(LOOP_NONE));
    EXPECT_GE(pannings.size(), 5u) << "sample pannings spread the mix";
    freeSong(song);
}

// Loaded sample of instrument number (1-based), or null.
const Sample* sampleOf(const Song* song, int32_t instrument) {
    // Out-of-range numbers, including 0 for no instrument, give null; only samples[0] is read
    // because each instrument holds one sample.
    if (instrument < 1 || instrument > song->instrumentCount) return nullptr;
    return song->instruments[instrument - 1].samples[0];
}

// Where a loop turns, the wave must bend no more than it does anywhere inside the loop: a
// forward loop's last frames must run on into its first, a ping-pong loop must turn round
// where the wave is flat (the reflection flips its slope). A mismatched seam repeats as a
// click or buzz at the loop rate for as long as the note holds.
TEST(DataSong, LoopsTurnWithoutABend) {
    installStandardFileHooks();
    Song* song = loadSong((builtDataDir() + "/ZidiDizev.XM").c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    int32_t looped = 0;
    for (int32_t i = 1; i <= song->instrumentCount; i++) {
        const Sample* s = sampleOf(song, i);
        if (s->loopKind == LOOP_NONE || s->loopLength < 4) continue;
        looped++;
        SCOPED_TRACE("instrument " + std::to_string(i));
        const int16_t* d = s->data;
        const int64_t start = s->loopStart, end = start + s->loopLength;
        // Starts at 1 so that a perfectly straight loop still allows a seam bend of 1 instead of
        // demanding exactly 0.
        int64_t innerBend = 1;
        // The second difference d[k+1] - 2d[k] + d[k-1] measures the bend at k: 10, 20, 30 gives
        // 0, while 10, 20, 10 gives 20.
        for (int64_t k = start + 1; k + 1 < end; k++)
            innerBend =
                std::max<int64_t>(innerBend, std::llabs(int64_t(d[k + 1]) - 2 * d[k] + d[k - 1]));
        int64_t seamBends[2];
        if (s->loopKind == LOOP_FORWARD) {
            // A forward loop plays start right after end - 1, so the bends are measured at end - 1
            // and at start across that wrap.
            seamBends[0] = std::llabs(int64_t(d[start]) - 2 * d[end - 1] + d[end - 2]);
            seamBends[1] = std::llabs(int64_t(d[start + 1]) - 2 * d[start] + d[end - 1]);
        } else {
            // At a ping-pong turn the sample after end - 1 is end - 2 again, so the second
            // difference there is 2 * (d[end-2] - d[end-1]); the same holds at start.
            seamBends[0] = 2 * std::llabs(int64_t(d[end - 1]) - d[end - 2]);
            seamBends[1] = 2 * std::llabs(int64_t(d[start + 1]) - d[start]);
        }
        EXPECT_LE(seamBends[0], innerBend) << "loop end";
        EXPECT_LE(seamBends[1], innerBend) << "loop start";
    }
    // At least four looped samples must actually be checked, so the test cannot pass with nothing
    // tested.
    EXPECT_GE(looped, 4);
    freeSong(song);
}

// A note struck on a channel whose looped sample still sounds jumps the sample position
// mid-wave: a click. Every such note must be keyed off first (the mixer ramps a key-off
// out), or reached legato by tone portamento. Walks one pass and the wrap to the restart
// position, through pattern breaks, with the channels' state carried along.
TEST(DataSong, NoLoopedNoteIsStruckAgainWhileItSounds) {
    installStandardFileHooks();
    Song* song = loadSong((builtDataDir() + "/ZidiDizev.XM").c_str(), nullptr);
    ASSERT_NE(song, nullptr);
    // For each channel: the last instrument number given, and whether a looped sample is treated
    // as still sounding.
    std::vector<int32_t> instrumentOf(size_t(song->channelCount), 0);
    std::vector<bool> sounding(size_t(song->channelCount), false);
    std::vector<int32_t> positions;
    for (int32_t o = 0; o < song->songLength; o++) positions.push_back(o);
    // After a full pass the walk replays from the restart position, so the channel state left at
    // the song's end meets the rows played after the wrap.
    for (int32_t o = song->restartPosition; o < song->songLength; o++) positions.push_back(o);
    int32_t strikes = 0;
    for (int32_t position : positions) {
        const Pattern& pattern = song->patterns[song->orders[position]];
        for (int32_t row = 0; row < pattern.rowCount; row++) {
            bool leave = false;
            for (int32_t ch = 0; ch < song->channelCount; ch++) {
                const Note& n = pattern.cells[row * song->channelCount + ch];
                // An instrument number without a note still changes the channel's instrument for
                // later notes.
                if (n.instrument) instrumentOf[size_t(ch)] = n.instrument;
                if (n.note == NOTE_KEY_OFF) {
                    sounding[size_t(ch)] = false;
                } else if (n.note >= 1 && n.note <= 96 && n.effect != 0x3) {
                    strikes++;
                    EXPECT_FALSE(sounding[size_t(ch)])
                        << "order " << position << " row " << row << " channel " << ch;
                    const Sample* s = sampleOf(song, instrumentOf[size_t(ch)]);
                    // Only a note with a looped sample marks the channel as sounding; a one-shot
                    // sample or a missing instrument leaves it free.
                    sounding[size_t(ch)] = s && s->loopKind != LOOP_NONE;
                }
                // Bxx and Dxx end the pattern once this row has been read; the walk then goes on
                // to the next listed position rather than to the jump target.
                if (n.effect == 0xB || n.effect == 0xD) leave = true;
            }
            if (leave) break;
        }
    }
    // More than 100 strikes shows the walk really passed through the song's notes.
    EXPECT_GT(strikes, 100);
    freeSong(song);
}

} // namespace
