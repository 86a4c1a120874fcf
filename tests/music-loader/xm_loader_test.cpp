// The XM loader on small modules written in code: header, patterns, cells, instruments,
// samples, and the files it must refuse.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "music/player.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "song_checks.h"
#include "memory_files.h"
#include "xm_image.h"

// Failures name the reason, not its number.
void PrintTo(XmError error, std::ostream* out) {
    *out << xmErrorText(error);
}

namespace {

// Owns a loaded song for the length of a test.
struct Loaded {
    // Stays nullptr when the load was refused; tests check it with ASSERT before reading through
    // operator->.
    Song* song;
    explicit Loaded(Song* loaded) : song(loaded) {}
    // The destructor frees the song on every way out of a test, including an ASSERT failure that
    // returns early.
    ~Loaded() { freeSong(song); }
    // Lets a test read fields as loaded->field instead of loaded.song->field.
    Song* operator->() const { return song; }
};

// Builds an 8-bit sample whose declared byte length matches the data given; loop start and length
// are byte counts, and type 0 (no loop bits) makes the loader ignore them.
XmSampleImage sample8(std::vector<uint8_t> data, uint8_t type = 0, uint32_t loopStart = 0,
                      uint32_t loopLength = 0) {
    XmSampleImage s;
    // The length is taken before data is moved away at the end, when data.size() would no longer
    // describe the sample.
    s.lengthBytes = static_cast<uint32_t>(data.size());
    s.loopStartBytes = loopStart;
    s.loopLengthBytes = loopLength;
    s.type = type;
    s.data = std::move(data);
    return s;
}

// An image with default header fields and this one instrument.
XmImage withInstrument(XmInstrumentImage instrument) {
    XmImage xm;
    xm.instruments.push_back(std::move(instrument));
    return xm;
}

// An image with one default instrument holding the given samples.
XmImage withSamples(std::vector<XmSampleImage> samples) {
    XmInstrumentImage instrument;
    instrument.samples = std::move(samples);
    return withInstrument(instrument);
}

TEST(XmHeader, FieldsAndFixedValues) {
    XmImage xm;
    xm.songLength = 3;
    xm.restartPosition = 2;
    xm.channelCount = 5;
    // An arbitrary flag word, expected back unchanged.
    xm.flags = 0xFFFE;
    xm.speed = 3;
    xm.bpm = 150;
    xm.orders = {0, 0, 0};
    // The full 256-entry order table is written, so the last entry can be checked.
    xm.orders.resize(256, 0);
    xm.orders[255] = 77; // kept although past the song length
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(loaded->songLength, 3);
    EXPECT_EQ(loaded->restartPosition, 2);
    EXPECT_EQ(loaded->channelCount, 5);
    EXPECT_EQ(loaded->flags, 0xFFFE);
    EXPECT_EQ(loaded->defaultSpeed, 3);
    EXPECT_EQ(loaded->defaultBpm, 150);
    EXPECT_EQ(loaded->orders[255], 77);
    // Set by the loader itself: no field of the image above supplies it.
    EXPECT_EQ(loaded->defaultGlobalVolume, 64);
    // Loading installs processTick as the song's tick handler.
    EXPECT_EQ(loaded->tickHandler, &processTick);
    EXPECT_EQ(loaded->instrumentCount, 0);
    EXPECT_EQ(loaded->instruments, nullptr);
    // Playback fields are left for startPlayback.
    EXPECT_EQ(loaded->speed, 0);
    EXPECT_EQ(loaded->bpm, 0);
    EXPECT_EQ(loaded->samplesPerTick, 0);
    EXPECT_EQ(loaded->nextRow, 0);
    expectSongInvariants(loaded.song);
}

// Only the exact 17-byte signature is accepted; a file holding the signature and nothing after it
// is refused as well.
TEST(XmHeader, Signature) {
    std::vector<uint8_t> good = writeXm(XmImage{});
    std::vector<uint8_t> lowercase = good;
    // Byte 9 becomes a lowercase 'm'; the case expects refusal, so the comparison is
    // case-sensitive.
    lowercase[9] = 'm'; // "Extended module: "
    std::vector<uint8_t> noSpace = good;
    // Byte 16 is the signature's last byte.
    noSpace[16] = '\t';
    // Shorter than the signature itself.
    std::vector<uint8_t> short16(good.begin(), good.begin() + 16);
    // Exactly the signature, with no header after it.
    std::vector<uint8_t> only17(good.begin(), good.begin() + 17);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool loads;
    } cases[] = {
        {"exact", &good, true},
        {"one letter in another case", &lowercase, false},
        {"last byte differs", &noSpace, false},
        {"16 bytes", &short16, false},
        {"signature only", &only17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song* song = loadBytes(*c.bytes);
        // Compares only whether a song came back, with the case name in the failure trace.
        EXPECT_EQ(song != nullptr, c.loads);
        freeSong(song);
    }
}

// A wrong first byte makes the loader stop after reading the 17 signature bytes: the recorded
// calls show one seek, one 17-byte read and a close, and nothing further read.
TEST(XmHeader, SignatureMismatchTouchesOnlyTheSignature) {
    std::vector<uint8_t> bytes = writeXm(XmImage{});
    bytes[0] = 'e';
    EXPECT_EQ(loadBytes(bytes), nullptr);
    std::vector<std::string> expected = {"open song.xm", "seek 0 0", "read 17", "close"};
    EXPECT_EQ(memoryFiles().calls, expected);
}

TEST(XmHeader, HeaderSizePlacesTheFirstPattern) {
    // 276 is the header size writeXm uses unless told otherwise; 300 adds 24 bytes the loader has
    // to skip.
    for (uint32_t headerSize : {276u, 300u}) {
        SCOPED_TRACE(headerSize);
        XmImage xm;
        xm.headerSize = headerSize;
        // Flag byte 0x81 carries only a note, here 49, in cell 0.
        xm.patterns[0].packed = {0x81, 49};
        std::vector<uint8_t> bytes = writeXm(xm);
        // Rubbish where the skipped part of a longer header lies.
        for (uint32_t k = 336; k < 60 + headerSize; k++) bytes[k] = 0xEE;
        Loaded loaded(loadBytes(bytes));
        ASSERT_NE(loaded.song, nullptr);
        EXPECT_EQ(loaded->patterns[0].cells[0].note, 49);
        // The eighth recorded file call must be the seek to 60 + headerSize, where the first
        // pattern header begins.
        EXPECT_EQ(memoryFiles().calls[7], "seek " + std::to_string(60 + headerSize) + " 0");
    }
}

TEST(XmHeader, RestartPositionOutsideTheSongIsZero) {
    // With song length 1 only position 0 is valid: 1 equals the length, 2 lies past it and 0x8000
    // has the top bit set; each becomes 0.
    for (uint16_t restart : {1, 2, 0x8000}) {
        XmImage xm;
        xm.songLength = 1;
        xm.restartPosition = restart;
        Loaded loaded(loadBytes(writeXm(xm)));
        ASSERT_NE(loaded.song, nullptr);
        EXPECT_EQ(loaded->restartPosition, 0) << restart;
    }
}

// The orders within the song length reach pattern 5 while the file holds only patterns 0 and 1, so
// slots 2 to 5 are made up as empty 64-row patterns, including 3 and 4 that no order uses.
TEST(XmPatterns, MissingPatternsAreSuppliedAsEmpty64Rows) {
    XmImage xm;
    xm.songLength = 3;
    xm.channelCount = 2;
    xm.orders = {0, 5, 2, 9}; // the 9 lies past the song length and does not count
    xm.patterns = {XmPatternImage{}, XmPatternImage{}};
    xm.patterns[1].rows = 3;
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    // Highest order inside the song length (5) plus one: 6 slots.
    EXPECT_EQ(loaded->usedPatternCount, 6);
    EXPECT_EQ(loaded->patternSlotCount, 6);
    EXPECT_EQ(loaded->patterns[1].rowCount, 3);
    // Each supplied pattern has 64 rows × 2 channels = 128 cells.
    for (int p = 2; p < 6; p++) {
        EXPECT_EQ(loaded->patterns[p].rowCount, 64);
        for (int c = 0; c < 64 * 2; c++) EXPECT_EQ(loaded->patterns[p].cells[c].note, 0);
    }
    expectSongInvariants(loaded.song);
}

// usedPatternCount follows the orders, which reach only pattern 0 here, while patternSlotCount
// keeps all 4 patterns the file holds.
TEST(XmPatterns, UnusedFilePatternsAreKept) {
    XmImage xm;
    xm.patterns.resize(4);
    xm.patterns[3].packed = {0x81, 12};
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(loaded->usedPatternCount, 1);
    EXPECT_EQ(loaded->patternSlotCount, 4);
    EXPECT_EQ(loaded->patterns[3].cells[0].note, 12);
}

TEST(XmPatterns, CellDecoding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Note expected;
    };
    const Case cases[] = {
        {"0x80 is an empty cell", {0x80}, {0, 0, 0, 0, 0}},
        {"0x83: note and instrument", {0x83, 49, 1}, {49, 1, 0, 0, 0}},
        {"0x98: effect and parameter", {0x98, 0x0F, 0x06}, {0, 0, 0, 15, 6}},
        {"0x84: volume column only", {0x84, 0x40}, {0, 0, 0x40, 0, 0}},
        {"0x9F: every field", {0x9F, 96, 128, 0x10, 20, 0xFF}, {96, 128, 0x10, 20, 0xFF}},
        {"0xE1: bits 5 and 6 ignored", {0xE1, 5}, {5, 0, 0, 0, 0}},
        {"unpacked cell", {61, 1, 0, 0, 0}, {61, 1, 0, 0, 0}},
        {"unpacked note 97 is key off", {97, 2, 0, 0, 0}, {255, 2, 0, 0, 0}},
        {"packed note 97 is key off", {0x81, 97}, {255, 0, 0, 0, 0}},
        {"note 98 is no note", {0x81, 98}, {0, 0, 0, 0, 0}},
        {"note 254 is no note", {0x81, 254}, {0, 0, 0, 0, 0}},
        {"unpacked note 127 is no note", {127, 3, 0, 0, 0}, {0, 3, 0, 0, 0}},
        {"instrument 129 is none", {0x82, 129}, {0, 0, 0, 0, 0}},
        {"instrument 255 is none", {1, 255, 7, 8, 9}, {1, 0, 7, 8, 9}},
    };
    XmImage xm;
    // One channel per case: 14 channels, so every case becomes one cell of row 0.
    xm.channelCount = sizeof cases / sizeof cases[0];
    for (const Case& c : cases) {
        // The cases' bytes follow one another in channel order.
        xm.patterns[0].packed.insert(xm.patterns[0].packed.end(), c.bytes.begin(), c.bytes.end());
    }
    // A second pattern shows that exactly the cells' bytes were consumed.
    XmPatternImage second;
    // Note 33 in channel 0; the resize pads with 13 empty-cell bytes (0x80), making 15 bytes = 14
    // cells.
    second.packed = {0x81, 33};
    second.packed.resize(1 + xm.channelCount, 0x80);
    xm.patterns.push_back(second);
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    // Each channel is compared field by field, with its case's name in the trace.
    for (size_t i = 0; i < xm.channelCount; i++) {
        SCOPED_TRACE(cases[i].name);
        const Note& got = loaded->patterns[0].cells[i];
        const Note& want = cases[i].expected;
        EXPECT_EQ(got.note, want.note);
        EXPECT_EQ(got.instrument, want.instrument);
        EXPECT_EQ(got.volumeColumn, want.volumeColumn);
        EXPECT_EQ(got.effect, want.effect);
        EXPECT_EQ(got.effectParam, want.effectParam);
    }
    // If decoding pattern 0 had used more or fewer bytes than its cells hold, pattern 1 would not
    // start on the 0x81 flag, and its first note would not be 33.
    EXPECT_EQ(loaded->patterns[1].cells[0].note, 33);
}

TEST(XmPatterns, CellsAreRowMajor) {
    XmImage xm;
    xm.channelCount = 2;
    xm.patterns[0].rows = 2;
    // Read in order, the notes are 1 (row 0, channel 0), 2 (row 0, channel 1), 3 (row 1, channel
    // 0) and 4 (row 1, channel 1).
    xm.patterns[0].packed = {0x81, 1, 0x81, 2, 0x81, 3, 0x81, 4};
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    // Cell index is row × channelCount + channel: 1 × 2 + 0 = 2 holds the third note read.
    EXPECT_EQ(loaded->patterns[0].cells[1 * 2 + 0].note, 3); // row 1, channel 0
    EXPECT_EQ(loaded->patterns[0].cells[0 * 2 + 1].note, 2); // row 0, channel 1
}

TEST(XmPatterns, NoPackedDataAndNoRows) {
    XmImage xm;
    xm.channelCount = 3;
    xm.patterns.resize(3);
    xm.patterns[0].rows = 20; // packed size 0: empty, nothing consumed
    xm.patterns[1].rows = 0;  // plays as one empty row
    xm.patterns[2].rows = 1;
    // One row, three channels: note 50, then two empty cells.
    xm.patterns[2].packed = {0x81, 50, 0x80, 0x80};
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(loaded->patterns[0].rowCount, 20);
    // All 20 × 3 = 60 cells of the pattern with no packed data are empty.
    for (int c = 0; c < 20 * 3; c++) EXPECT_EQ(loaded->patterns[0].cells[c].note, 0);
    EXPECT_EQ(loaded->patterns[1].rowCount, 1);
    EXPECT_EQ(loaded->patterns[2].cells[0].note, 50);
    expectSongInvariants(loaded.song);
}

TEST(XmInstruments, HeaderFieldsAndEmptySlots) {
    XmInstrumentImage with;
    with.samples = {sample8({1, 2}), sample8({3})};
    // Sample map entries are copied as written, even 20, which names a sample this instrument
    // lacks.
    with.sampleMap[0] = 1;
    with.sampleMap[95] = 20;
    // The loader doubles the fadeout: 0x0FFF × 2 = 0x1FFE.
    with.fadeout = 0x0FFF;
    with.headerSize = 300; // 37 reserved bytes before the sample headers
    XmInstrumentImage without;
    without.headerSize = 33; // 4 bytes beyond the 29 it reads
    XmImage xm;
    // The third instrument only decodes right if the loader skipped the first one's 37 reserved
    // bytes and the second one's 4 extra bytes.
    xm.instruments = {with, without, with};
    Loaded loaded(loadBytes(writeXm(xm)));
    ASSERT_NE(loaded.song, nullptr);
    ASSERT_EQ(loaded->instrumentCount, 3);
    const Instrument& first = loaded->instruments[0];
    EXPECT_EQ(first.sampleCount, 2);
    EXPECT_EQ(first.sampleMap[0], 1);
    EXPECT_EQ(first.sampleMap[95], 20);
    EXPECT_EQ(first.fadeout, 0x1FFE);
    // One byte of 3 decodes to frame 3, widened to 16 bits as 3 × 256 = 768.
    EXPECT_EQ(first.samples[1]->data[0], 3 * 256);
    EXPECT_EQ(loaded->instruments[1].sampleCount, 0);
    // An instrument with no samples has every slot pointing at the shared emptySample.
    for (Sample* slot : loaded->instruments[1].samples) EXPECT_EQ(slot, &emptySample);
    // Deltas 1 and 2 give frames 1 and 3; the second is 3 × 256.
    EXPECT_EQ(loaded->instruments[2].samples[0]->data[1], 3 * 256);
    expectSongInvariants(loaded.song);
}

// The sample headers begin at the instrument's start plus its stated header size, also
// when that lies before the end of the 241 bytes of fields the loader reads.
TEST(XmInstruments, SampleHeadersStartAtTheStatedHeaderSize) {
    XmInstrumentImage instrument;
    instrument.samples = {sample8({5, 5})};
    instrument.sampleMap[0] = 3;
    // The header size writeXm writes for this instrument, so that full holds the unshortened
    // layout.
    instrument.headerSize = 263;
    XmImage xm;
    xm.instruments = {instrument, instrument};
    const std::vector<uint8_t> full = writeXm(xm);
    // 60 + 276 is the end of the song header.
    const size_t start = 60 + 276 + 9; // after the one empty pattern
    // 263 is the whole written header, 241 ends exactly at the fields read, and 200 and 140 cut
    // into those fields.
    for (uint32_t size : {263u, 241u, 200u, 140u}) {
        SCOPED_TRACE(size);
        // The first instrument's header is cut to the stated size: its sample header follows
        // at once, and the fields read past it come from the sample header and data.
        std::vector<uint8_t> bytes = full;
        // Removes the bytes between the stated size and 263, so the sample header follows right
        // after the shortened header.
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start + size),
                    bytes.begin() + static_cast<std::ptrdiff_t>(start + 263));
        // Writes the new size into the instrument's first four bytes, least significant byte
        // first.
        for (int b = 0; b < 4; b++) bytes[start + b] = static_cast<uint8_t>(size >> (8 * b));
        Loaded loaded(loadBytes(bytes));
        ASSERT_NE(loaded.song, nullptr);
        // The second instrument decodes right only if reading continued from the correct place
        // after the first.
        for (int32_t i = 0; i < 2; i++) {
            const Instrument& got = loaded->instruments[i];
            ASSERT_EQ(got.sampleCount, 1);
            EXPECT_EQ(got.sampleMap[0], 3);
            EXPECT_EQ(got.samples[0]->length, 2u) << "instrument " << i;
            // Deltas 5 and 5 give frames 5 and 10, times 256.
            EXPECT_EQ(got.samples[0]->data[0], 5 * 256) << "instrument " << i;
            EXPECT_EQ(got.samples[0]->data[1], 10 * 256) << "instrument " << i;
        }
        expectSongInvariants(loaded.song);
    }
}

// 16-bit sample fields are byte counts; the loader halves them into frames.
TEST(XmSamples, LoopNormalisation) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
        uint32_t length, loopStart, loopLength;
        uint8_t loopKind;
    };
    const Case cases[] = {
        {"16-bit forward loop halved", 0x11, 100, 20, 40, 50, 10, 20, LOOP_FORWARD},
        {"16-bit odd byte length", 0x10, 101, 0, 0, 50, 0, 50, LOOP_NONE},
        {"type 0 ignores the loop values", 0x00, 10, 2, 4, 10, 0, 10, LOOP_NONE},
        {"forward loop of length 0 is no loop", 0x01, 10, 4, 0, 10, 0, 10, LOOP_NONE},
        {"bits 0 and 1: ping-pong", 0x03, 10, 2, 4, 10, 2, 4, LOOP_PINGPONG},
        {"ping-pong", 0x02, 10, 2, 4, 10, 2, 4, LOOP_PINGPONG},
        {"other type bits ignored", 0xE1, 10, 2, 4, 10, 2, 4, LOOP_FORWARD},
        {"loop past the data is clamped", 0x01, 10, 6, 10, 10, 6, 4, LOOP_FORWARD},
        {"loop ending 7 past the data is clamped", 0x02, 10, 6, 11, 10, 6, 4, LOOP_PINGPONG},
        {"loop starting at the end is no loop", 0x01, 10, 10, 4, 10, 0, 10, LOOP_NONE},
        {"loop start far past the data", 0x01, 10, 0xFFFFFFF0u, 0x20, 10, 0, 10, LOOP_NONE},
        {"16-bit loop of 1 byte is no loop", 0x11, 8, 2, 1, 4, 0, 4, LOOP_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSampleImage s;
        s.type = c.type;
        s.lengthBytes = c.lengthBytes;
        s.loopStartBytes = c.loopStartBytes;
        s.loopLengthBytes = c.loopLengthBytes;
        // The file holds every declared byte, including the odd 101st, so no case is cut short.
        s.data.assign(c.lengthBytes, 1);
        Loaded loaded(loadBytes(writeXm(withSamples({s}))));
        ASSERT_NE(loaded.song, nullptr);
        const Sample* got = loaded->instruments[0].samples[0];
        EXPECT_EQ(got->length, c.length);
        EXPECT_EQ(got->loopStart, c.loopStart);
        EXPECT_EQ(got->loopLength, c.loopLength);
        EXPECT_EQ(got->loopKind, c.loopKind);
        // Stored frames are 16-bit whatever the file's width.
        EXPECT_EQ(got->bitWidth, 16);
        expectSongInvariants(loaded.song);
    }
}

TEST(XmSamples, OtherHeaderFields) {
    XmSampleImage s = sample8({0});
    s.volume = 70; // out of range, kept
    // The smallest signed byte, kept as it is.
    s.finetune = -128;
    s.panning = 255;
    s.relativeNote = -12;
    // Loop type and loop values but no data: the result is a zero-length sample with no buffer.
    XmSampleImage empty;
    empty.type = 0x01;
    empty.loopStartBytes = 4;
    empty.loopLengthBytes = 8;
    Loaded loaded(loadBytes(writeXm(withSamples({s, empty}))));
    ASSERT_NE(loaded.song, nullptr);
    const Sample* got = loaded->instruments[0].samples[0];
    EXPECT_EQ(got->volume, 70);
    EXPECT_EQ(got->finetune, -128);
    EXPECT_EQ(got->panning, 255);
    EXPECT_EQ(got->relativeNote, -12);
    const Sample* none = loaded->instruments[0].samples[1];
    EXPECT_EQ(none->length, 0u);
    EXPECT_EQ(none->data, nullptr);
    EXPECT_EQ(none->bitWidth, 8); // keeps the file's width
    expectSongInvariants(loaded.song);
}

// Copies the sample's frames together with the guard frames after them, so tests compare both; the
// sample needs a data buffer.
std::vector<int16_t> framesOf(const Sample* sample) {
    return std::vector<int16_t>(sample->data, sample->data + sample->length + SAMPLE_GUARD_FRAMES);
}

TEST(XmSamples, DeltaDecodingAndGuardFrames) {
    // Deltas 0x10, 0x10 and 0xE0 (-32) give 16, 32, 0; times 256 these are 4096, 8192, 0.
    XmSampleImage eight = sample8({0x10, 0x10, 0xE0});
    XmSampleImage sixteen;
    sixteen.type = 0x10;
    sixteen.lengthBytes = 4;
    // Little-endian words 0x03E8 and 0xFE0C; the running sum is 1000, then 1000 - 500 = 500, with
    // no scaling for 16-bit data.
    sixteen.data = {0xE8, 0x03, 0x0C, 0xFE};    // 1000, -500 as deltas
    XmSampleImage wrap = sample8({0x7F, 0x7F}); // 127 + 127 wraps to -2
    // Deltas giving frames 10, 20, 30, 40, 50, 60, 70 with a loop over frames 2..4.
    std::vector<uint8_t> ramp(7, 10);
    // Loop start 2 and length 3 cover frames 2, 3 and 4: 7680, 10240 and 12800.
    XmSampleImage forward = sample8(ramp, 0x01, 2, 3);
    XmSampleImage pingpong = sample8(ramp, 0x02, 2, 3);
    Loaded loaded(loadBytes(writeXm(withSamples({eight, sixteen, wrap, forward, pingpong}))));
    ASSERT_NE(loaded.song, nullptr);
    Sample* const* samples = loaded->instruments[0].samples;
    // The guard frames that follow the sample data are expected to be zero.
    std::vector<int16_t> z(SAMPLE_GUARD_FRAMES, 0);
    auto with = [&](std::vector<int16_t> head) {
        head.insert(head.end(), z.begin(), z.end());
        return head;
    };
    EXPECT_EQ(framesOf(samples[0]), with({4096, 8192, 0}));
    EXPECT_EQ(framesOf(samples[1]), with({1000, 500}));
    EXPECT_EQ(framesOf(samples[2]), with({127 * 256, -2 * 256}));
    std::vector<int16_t> frames = {2560, 5120, 7680, 10240, 12800, 15360, 17920};
    std::vector<int16_t> forwardFrames = with(frames);
    // Index 5 is the frame right after the loop's end (2 + 3), which differs from the decoded ramp
    // value; the guards after the data stay zero.
    forwardFrames[5] = 7680; // guard: copy of the loop's first frame
    EXPECT_EQ(framesOf(samples[3]), forwardFrames);
    std::vector<int16_t> pingpongFrames = with(frames);
    // Index 4 is the loop's last frame, 12800.
    pingpongFrames[5] = 12800; // guard: copy of the loop's last frame
    EXPECT_EQ(framesOf(samples[4]), pingpongFrames);
}

TEST(XmSamples, OddSixteenBitLengthShiftsTheNextData) {
    XmSampleImage odd;
    odd.type = 0x10;
    // Three bytes declared: one whole 16-bit frame.
    odd.lengthBytes = 3;
    odd.data = {0x01, 0x00}; // one frame; the header's third byte belongs to the next sample
    XmSampleImage next = sample8({0x05, 0x01});
    Loaded loaded(loadBytes(writeXm(withSamples({odd, next}))));
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(loaded->instruments[0].samples[0]->length, 1u);
    // Little-endian 0x0001 decodes to frame 1, not scaled.
    EXPECT_EQ(loaded->instruments[0].samples[0]->data[0], 1);
    // The next sample's data starts after the odd sample's 2 bytes: deltas 5 and 1 give 5 and 6,
    // times 256.
    EXPECT_EQ(loaded->instruments[0].samples[1]->data[0], 5 * 256);
    EXPECT_EQ(loaded->instruments[0].samples[1]->data[1], 6 * 256);
}

TEST(XmSamples, DataCutShortIsKeptAsFarAsItGoes) {
    // Declares 10 bytes with a loop of 6 from byte 2.
    XmSampleImage eight = sample8({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0x01, 2, 6);
    eight.data.resize(5); // the file ends after 5 of its 10 bytes
    Loaded loaded(loadBytes(writeXm(withSamples({eight}))));
    ASSERT_NE(loaded.song, nullptr);
    const Sample* got = loaded->instruments[0].samples[0];
    EXPECT_EQ(got->length, 5u);
    EXPECT_EQ(got->loopStart, 2u);
    // Clamped to the 5 frames present: 5 - 2 = 3.
    EXPECT_EQ(got->loopLength, 3u);
    // Five deltas of 1 give frame 5, times 256.
    EXPECT_EQ(got->data[4], 5 * 256);
    expectSongInvariants(loaded.song);

    XmSampleImage sixteen;
    sixteen.type = 0x11;
    sixteen.lengthBytes = 0x7FFFFFF0; // far more than the file holds
    // 0x8000 frames, far past the 2 frames present, so no loop remains.
    sixteen.loopStartBytes = 0x10000;
    sixteen.loopLengthBytes = 0x100;
    // Frame 0 is 0x0010; the second frame has only its low byte 0x20, so its delta is 0x20 and the
    // frame is 0x10 + 0x20 = 0x30.
    sixteen.data = {0x10, 0x00, 0x20};
    XmSampleImage after = sample8({9});
    // Declares one byte but the file ends before it.
    after.data.clear();
    Loaded cut(loadBytes(writeXm(withSamples({sixteen, after}))));
    ASSERT_NE(cut.song, nullptr);
    const Sample* partial = cut->instruments[0].samples[0];
    EXPECT_EQ(partial->length, 2u);
    EXPECT_EQ(partial->data[0], 0x10);
    EXPECT_EQ(partial->data[1], 0x30); // the half frame present, its high byte 0
    EXPECT_EQ(partial->loopKind, LOOP_NONE);
    EXPECT_EQ(cut->instruments[0].samples[1]->length, 0u); // nothing left for it
    expectSongInvariants(cut.song);
}

// The arguments of one sampleLoader call, compared with the expected calls after loading.
struct LoaderCall {
    int32_t byteCount, bitWidth, instrument, sample;
};
// Global so the plain function pointer can reach it; each test using it clears it first.
std::vector<LoaderCall> loaderCalls;

// Final values, not deltas: 8-bit byte k is k + 1, 16-bit frame k is -(k + 1).
void recordingLoader(void* buffer, int32_t byteCount, int32_t bitWidth, int32_t instrument,
                     int32_t sample) {
    loaderCalls.push_back({byteCount, bitWidth, instrument, sample});
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // The loader must hand over a buffer of zeros covering byteCount and 16 bytes beyond.
    for (int32_t k = 0; k < byteCount + 16; k++) EXPECT_EQ(bytes[k], 0) << "buffer not zeroed";
    for (int32_t k = 0; k < byteCount; k++) {
        if (bitWidth == 8) {
            bytes[k] = static_cast<uint8_t>(k + 1);
        } else {
            // Frame k/2 is written as -(k/2 + 1), low byte at even k and high byte at odd k; frame
            // 0 is -1, stored as 0xFF 0xFF.
            uint16_t value = static_cast<uint16_t>(-(k / 2 + 1));
            bytes[k] = static_cast<uint8_t>(k & 1 ? value >> 8 : value);
        }
    }
}

TEST(XmSamples, SampleLoaderReplacesTheFileData) {
    XmSampleImage sixteen;
    sixteen.type = 0x10;
    sixteen.lengthBytes = 6;
    sixteen.data.assign(6, 0x55);
    XmInstrumentImage first;
    // The empty middle sample gets no call, so the 16-bit one is reported as sample 2.
    first.samples = {sample8({7, 7, 7}), XmSampleImage{}, sixteen};
    XmInstrumentImage second;
    second.samples = {sample8({1, 2, 3, 4})};
    XmImage xm;
    // The empty instrument 1 gets no call; the second one with samples is reported as instrument
    // 2.
    xm.instruments = {first, XmInstrumentImage{}, second};
    loaderCalls.clear();
    Loaded loaded(loadBytes(writeXm(xm), recordingLoader));
    ASSERT_NE(loaded.song, nullptr);
    EXPECT_EQ(loaded->sampleLoader, &recordingLoader);
    ASSERT_EQ(loaderCalls.size(), 3u);
    // Each entry is byte count, bit width, instrument, sample: three 16-bit frames come as 6
    // bytes.
    const LoaderCall expected[] = {{3, 8, 0, 0}, {6, 16, 0, 2}, {4, 8, 2, 0}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaderCalls[i].byteCount, expected[i].byteCount);
        EXPECT_EQ(loaderCalls[i].bitWidth, expected[i].bitWidth);
        EXPECT_EQ(loaderCalls[i].instrument, expected[i].instrument);
        EXPECT_EQ(loaderCalls[i].sample, expected[i].sample);
    }
    Sample* const* samples = loaded->instruments[0].samples;
    // The loader wrote 1, 2, 3; frame 2 is 3 × 256, whereas delta decoding would have given 6 ×
    // 256.
    EXPECT_EQ(framesOf(samples[0])[2], 3 * 256); // widened, not delta-decoded
    EXPECT_EQ(samples[0]->bitWidth, 16);
    // Frame 2 as written by recordingLoader: -(2 + 1) = -3, not scaled.
    EXPECT_EQ(framesOf(samples[2])[2], -3);
    // Byte 3 of the second instrument's sample is 4, times 256.
    EXPECT_EQ(loaded->instruments[2].samples[0]->data[3], 4 * 256);
    expectSongInvariants(loaded.song);
}

TEST(XmSamples, SampleLoaderNeedsTheDataInTheFile) {
    XmSampleImage s = sample8({1, 2, 3, 4});
    // One of four bytes missing: without a loader such data is kept as far as it goes, but with
    // one the load is refused before any call.
    s.data.resize(3);
    loaderCalls.clear();
    XmError error = XmError::NONE;
    EXPECT_EQ(loadBytes(writeXm(withSamples({s})), recordingLoader, &error), nullptr);
    EXPECT_EQ(error, XmError::TRUNCATED);
    EXPECT_TRUE(loaderCalls.empty());
}

// Each file differs from a good one by one fault, named in the case with the reason the
// loader must give for it.
TEST(XmMalformed, RefusedFiles) {
    // Serialises an image for the cases that need no change to its bytes.
    auto bytesOf = [](XmImage xm) { return writeXm(xm); };
    // Keeps only the first keep bytes, as if the file ended there.
    auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    XmImage packed;
    packed.channelCount = 4;
    // One row of 4 channels: note and instrument 1 in channel 0, then three empty cells.
    packed.patterns[0].packed = {0x83, 1, 1, 0x80, 0x80, 0x80};
    std::vector<uint8_t> packedBytes = writeXm(packed);
    XmImage instrument = withSamples({sample8({1, 2, 3})});
    std::vector<uint8_t> instrumentBytes = writeXm(instrument);
    std::vector<uint8_t> headerPast = writeXm(XmImage{});
    headerPast[61] = 0x10; // header size 0x1014: the pattern header lies past the end
    // Where the first instrument header begins: end of the song header plus one 9-byte empty
    // pattern.
    size_t instrumentStart = 60 + 276 + 9;

    XmImage channels0, channels33, length0, length257, negativeLength, instruments, seventeen, huge,
        manyEmpty;
    channels0.channelCount = 0;
    // One channel more than MAX_CHANNELS.
    channels33.channelCount = MAX_CHANNELS + 1;
    length0.songLength = 0;
    length257.songLength = 257;
    // 0xFFFF, which a signed 16-bit count would read as -1.
    negativeLength.songLength = 0xFFFF;
    instruments.declaredInstrumentCount = 0x8000;
    XmInstrumentImage tooMany;
    tooMany.declaredSampleCount = 17;
    seventeen.instruments = {XmInstrumentImage{}, tooMany};
    huge.channelCount = MAX_CHANNELS;
    // 65535 rows of MAX_CHANNELS cells need far more packed bytes than the 2 the file holds.
    huge.patterns[0].rows = 0xFFFF;
    huge.patterns[0].packed = {0x80, 0x80};
    manyEmpty.channelCount = MAX_CHANNELS;
    // A thousand patterns with no packed data are empty, yet their rows still count toward the
    // cell total that is refused.
    manyEmpty.patterns.assign(1000, XmPatternImage{});
    for (XmPatternImage& p : manyEmpty.patterns) p.rows = 0xFFFF;
    std::vector<uint8_t> notXm = writeXm(XmImage{});
    notXm[0] = 'e';
    // Header sizes patched in afterwards: the writer would pad the file up to them.
    std::vector<uint8_t> headerBeyond = writeXm(XmImage{});
    // The top byte of the header size field.
    headerBeyond[63] = 0x80; // header size 0x80000114
    std::vector<uint8_t> instrumentBeyond = writeXm(withInstrument(XmInstrumentImage{}));
    // The top byte of the instrument's header size field, read least significant byte first as in
    // the test above.
    instrumentBeyond[instrumentStart + 3] = 0x80;
    XmSampleImage twoGiB = sample8({1, 2, 3});
    // A byte length of 2^31, which is refused when a sample loader would be handed the data.
    twoGiB.lengthBytes = 0x80000000u;
    XmImage hugeSample = withSamples({twoGiB});

    struct Case {
        const char* fault;
        std::vector<uint8_t> bytes;
        XmError reason;
        // Only the last case passes a sample loader.
        SampleLoader sampleLoader;
    };
    const Case cases[] = {
        {"empty file", {}, XmError::TRUNCATED, nullptr},
        {"signature in another case", notXm, XmError::BAD_SIGNATURE, nullptr},
        {"no channels", bytesOf(channels0), XmError::BAD_CHANNEL_COUNT, nullptr},
        {"33 channels", bytesOf(channels33), XmError::BAD_CHANNEL_COUNT, nullptr},
        {"song length 0", bytesOf(length0), XmError::BAD_SONG_LENGTH, nullptr},
        {"song length 257", bytesOf(length257), XmError::BAD_SONG_LENGTH, nullptr},
        {"song length negative as a signed count", bytesOf(negativeLength),
         XmError::BAD_SONG_LENGTH, nullptr},
        {"instrument count negative as a signed count", bytesOf(instruments),
         XmError::TOO_MANY_INSTRUMENTS, nullptr},
        {"file ends inside the order table", cut(packedBytes, 300), XmError::TRUNCATED, nullptr},
        {"file ends before the header size field", cut(packedBytes, 62), XmError::TRUNCATED,
         nullptr},
        {"header size puts the patterns past the end", headerPast, XmError::TRUNCATED, nullptr},
        {"header size beyond 32-bit offsets", headerBeyond, XmError::OFFSET_OUT_OF_RANGE, nullptr},
        {"file ends inside a pattern header", cut(packedBytes, 340), XmError::TRUNCATED, nullptr},
        {"file ends inside packed cells", cut(packedBytes, packedBytes.size() - 1),
         XmError::TRUNCATED, nullptr},
        {"packed cells need more bytes than the file has", bytesOf(huge), XmError::TRUNCATED,
         nullptr},
        {"a thousand 65535-row empty patterns", bytesOf(manyEmpty), XmError::TOO_MANY_PATTERN_CELLS,
         nullptr},
        {"an instrument with 17 samples", bytesOf(seventeen), XmError::TOO_MANY_SAMPLES, nullptr},
        {"instrument header size beyond 32-bit offsets", instrumentBeyond,
         XmError::OFFSET_OUT_OF_RANGE, nullptr},
        {"file ends inside an instrument header", cut(instrumentBytes, instrumentStart + 28),
         XmError::TRUNCATED, nullptr},
        {"file ends inside the sample map", cut(instrumentBytes, instrumentStart + 100),
         XmError::TRUNCATED, nullptr},
        {"file ends inside a sample header", cut(instrumentBytes, instrumentStart + 263 + 10),
         XmError::TRUNCATED, nullptr},
        {"a 2 GiB sample for the sample loader", bytesOf(hugeSample), XmError::SAMPLE_TOO_LARGE,
         recordingLoader},
    };
    // Each refusal must return no song, give the named reason, and leave no file handle open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        XmError error = XmError::NONE;
        Song* song = loadBytes(c.bytes, c.sampleLoader, &error);
        EXPECT_EQ(song, nullptr);
        EXPECT_EQ(error, c.reason) << xmErrorText(error);
        freeSong(song);
        EXPECT_EQ(memoryFiles().openHandles, 0);
    }
}

// Every reason has its own text, and loadSong names a file it cannot open.
TEST(XmMalformed, ReasonsAreNamed) {
    // A text already in the set makes insert report false, so two reasons sharing a text fail.
    std::set<std::string> texts;
    // Walks every value from NONE to OUT_OF_MEMORY.
    for (int32_t e = int32_t(XmError::NONE); e <= int32_t(XmError::OUT_OF_MEMORY); ++e) {
        const char* text = xmErrorText(XmError(e));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    // loadSong then works on the in-memory files, where nowhere.xm does not exist.
    installMemoryHooks();
    XmError error = XmError::NONE;
    EXPECT_EQ(loadSong("nowhere.xm", nullptr, &error), nullptr);
    EXPECT_EQ(error, XmError::CANNOT_OPEN);
    // error still holds CANNOT_OPEN here, so expecting NONE shows a successful load writes NONE.
    Song* song = loadBytes(writeXm(XmImage{}), nullptr, &error);
    EXPECT_NE(song, nullptr);
    EXPECT_EQ(error, XmError::NONE);
    freeSong(song);
}

} // namespace
