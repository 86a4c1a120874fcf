// The loader under the full rules, on small modules written in code: each case is a layout or
// a fault that real modules carry. Every case is loaded by both rule sets (the demo's refuses
// or ignores it as it always has) and, where the peers load it too, the full rules' song is
// held against what libxmp and libopenmpt make of the same bytes.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "music/player.h"
#include "music/song.h"
#include "song_checks.h"
#include "xm_image.h"

// Failures name the reason, not its number.
void PrintTo(XmError error, std::ostream* out);

namespace {

// Installs the memory hooks, then stores the bytes under the one name "song.xm", replacing
// whatever an earlier call put there. loadSong then reads that entry. The result is null on
// failure, with *error set.
Song* loadWith(const Bytes& bytes, SongRules rules, XmError* error,
               SampleLoader sampleLoader = nullptr) {
    installMemoryHooks();
    memoryFiles().files["song.xm"] = bytes;
    return loadSong("song.xm", sampleLoader, error, rules);
}

// Owns a loaded song for the length of a test.
struct Loaded {
    // May be null when the load was refused. Tests check song before using operator->.
    Song* song;
    explicit Loaded(Song* loaded) : song(loaded) {}
    ~Loaded() { freeSong(song); }
    Song* operator->() const { return song; }
};

// The first byte is set apart from the rest, which cycle 0, 1, 2. A test can then tell where a
// sample's data begins: an 8-bit first byte of 20 is read as frame value 20 * 256.
XmSampleImage named(std::string name, uint32_t bytes, uint8_t first) {
    XmSampleImage s;
    s.name = std::move(name);
    s.lengthBytes = bytes;
    for (uint32_t k = 0; k < bytes; k++) s.data.push_back(k == 0 ? first : uint8_t(k % 3));
    return s;
}

// Two channels, two patterns, an instrument with one sample and one with two.
XmImage twoInstruments() {
    XmImage xm;
    xm.channelCount = 2;
    xm.songLength = 2;
    xm.orders = {0, 1};
    xm.patterns.resize(2);
    xm.patterns[0].rows = 4;
    // In XM packing, 0x83 means the note and instrument bytes follow, and 0x80 is an empty cell.
    // These 12 bytes make the 8 cells of 4 rows by 2 channels; pattern 1's 8 bytes make its 6
    // cells.
    xm.patterns[0].packed = {0x83, 49, 1, 0x80, 0x83, 50, 2, 0x80, 0x80, 0x80, 0x80, 0x80};
    xm.patterns[1].rows = 3;
    xm.patterns[1].packed = {0x83, 51, 2, 0x80, 0x80, 0x80, 0x80, 0x80};
    XmInstrumentImage one;
    one.samples = {named("one", 100, 10)};
    XmInstrumentImage two;
    two.samples = {named("two a", 50, 20), named("two b", 30, 30)};
    // Note 5 of instrument two plays its second sample.
    two.sampleMap[5] = 1;
    xm.instruments = {one, two};
    return xm;
}

// Keeps only the first keep bytes, as if the file ended there.
Bytes cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Where the second instrument of twoInstruments() begins in the current layout.
size_t secondInstrumentStart() {
    // Counts back from the end of the file: the second instrument's 263-byte header, its two
    // 40-byte sample headers and its 50 + 30 bytes of sample data.
    return writeXm(twoInstruments()).size() - 80 - 2 * 40 - 263;
}

// A 16-entry table of deltas that putAdpcm uses to encode withAdpcm's values.
const int8_t ADPCM_STEPS[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};

// Bits saying which peer comparisons a case must pass. A case with 0 is compared with neither.
enum : uint32_t {
    LIKE_LIBXMP = 1 << 0,     // instruments, samples frame by frame, envelopes, patterns
    LIKE_LIBOPENMPT = 1 << 1, // pattern rows and the notes and instruments of every cell
};

// Flags are compared first. Points are compared only for an envelope libxmp has switched on.
// libxmp stores the points as tick, value pairs in one array.
void expectEnvelopeLike(const Envelope& ours, const xmp_envelope& theirs, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(ours.flags, theirs.flg);
    if (!(theirs.flg & XMP_ENVELOPE_ON)) return;
    // Asserted rather than expected, so the point loop never reads past libxmp's points when the
    // counts differ.
    ASSERT_EQ(ours.pointCount, theirs.npt);
    EXPECT_EQ(ours.sustainPoint, theirs.sus);
    EXPECT_EQ(ours.loopStart, theirs.lps);
    EXPECT_EQ(ours.loopEnd, theirs.lpe);
    for (int32_t k = 0; k < ours.pointCount; k++) {
        EXPECT_EQ(ours.tick[k], theirs.data[2 * k]) << "point " << k;
        EXPECT_EQ(ours.value[k], theirs.data[2 * k + 1]) << "point " << k;
    }
}

// Compares instruments, sample frames, envelopes, auto-vibrato, the note-to-sample map and the
// cells of each pattern with libxmp's reading of the same bytes.
void expectLikeLibxmp(const Song* song, const Bytes& bytes) {
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())), 0)
        << "libxmp refuses the bytes";
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    ASSERT_EQ(song->instrumentCount, mod->ins);
    for (int32_t i = 0; i < mod->ins; i++) {
        SCOPED_TRACE("instrument " + std::to_string(i));
        const Instrument& ours = song->instruments[i];
        const xmp_instrument& theirs = mod->xxi[i];
        ASSERT_EQ(ours.sampleCount, theirs.nsm);
        // An instrument libxmp holds with no samples has nothing further to compare.
        if (theirs.nsm == 0) continue;
        EXPECT_EQ(ours.fadeout, theirs.rls);
        expectEnvelopeLike(ours.volumeEnvelope, theirs.aei, "volume envelope");
        expectEnvelopeLike(ours.panningEnvelope, theirs.pei, "panning envelope");
        EXPECT_EQ(ours.vibratoType, theirs.sub[0].vwf);
        // The comparison scales our vibrato depth by 4 to meet libxmp's.
        EXPECT_EQ(ours.vibratoDepth * 4, theirs.sub[0].vde);
        EXPECT_EQ(ours.vibratoRate, theirs.sub[0].vra);
        EXPECT_EQ(ours.vibratoSweep, theirs.sub[0].vsw);
        for (int32_t n = 0; n < NOTES_PER_INSTRUMENT; n++) {
            // libxmp's map and notes sit 12 above ours. Entries it marks 0xFF are skipped.
            int mapped = theirs.map[n + 12].ins;
            if (mapped != 0xFF) {
                EXPECT_EQ(ours.sampleMap[n], mapped) << "note " << n;
            }
        }
        for (int32_t j = 0; j < ours.sampleCount; j++) {
            SCOPED_TRACE("sample " + std::to_string(j));
            const Sample* sample = ours.samples[j];
            const xmp_sample& peer = mod->xxs[theirs.sub[j].sid];
            ASSERT_EQ(int64_t{sample->length}, peer.len);
            bool sixteen = peer.flg & XMP_SAMPLE_16BIT;
            // Both players may rewrite what lies past a loop's end.
            uint32_t played = sample->loopKind == LOOP_NONE
                                  ? sample->length
                                  : sample->loopStart + sample->loopLength;
            for (uint32_t k = 0; k < played; k++) {
                int32_t value = sixteen ? reinterpret_cast<const int16_t*>(peer.data)[k]
                                        : int8_t(peer.data[k]) * 256;
                ASSERT_EQ(sample->data[k], value) << "frame " << k;
            }
        }
    }
    // Compares libxmp's patterns except its last, and never beyond our own pattern slots.
    for (int32_t p = 0; p < mod->pat - 1 && p < song->patternSlotCount; p++) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        ASSERT_EQ(song->patterns[p].rowCount, mod->xxp[p]->rows);
        for (int32_t r = 0; r < mod->xxp[p]->rows; r++) {
            for (int32_t c = 0; c < song->channelCount; c++) {
                const xmp_event& event = mod->xxt[mod->xxp[p]->index[c]]->event[r];
                const Note& note = song->patterns[p].cells[r * song->channelCount + c];
                // A note of 0 is an empty cell on both sides, so the offset of 12 applies only to
                // real notes.
                EXPECT_EQ(note.note ? note.note + 12 : 0, event.note) << r << "/" << c;
                EXPECT_EQ(note.instrument, event.ins) << r << "/" << c;
            }
        }
    }
    xmp_release_module(context);
    xmp_free_context(context);
}

// Checks only pattern rows and each cell's note and instrument, read through libopenmpt's pattern
// queries.
void expectLikeLibopenmpt(const Song* song, const Bytes& bytes) {
    openmpt_module* mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr) << "libopenmpt refuses the bytes";
    int32_t patterns = openmpt_module_get_num_patterns(mod);
    // libopenmpt's patterns must all fit in our slots before any is indexed.
    ASSERT_LE(patterns, song->patternSlotCount);
    for (int32_t p = 0; p < patterns; p++) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        int32_t rows = openmpt_module_get_pattern_num_rows(mod, p);
        ASSERT_EQ(song->patterns[p].rowCount, rows);
        for (int32_t r = 0; r < rows; r++) {
            for (int32_t c = 0; c < song->channelCount; c++) {
                const Note& note = song->patterns[p].cells[r * song->channelCount + c];
                int theirs = openmpt_module_get_pattern_row_channel_command(
                    mod, p, r, c, OPENMPT_MODULE_COMMAND_NOTE);
                int instrument = openmpt_module_get_pattern_row_channel_command(
                    mod, p, r, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
                EXPECT_EQ(note.note ? note.note + 12 : 0, theirs) << r << "/" << c;
                EXPECT_EQ(note.instrument, instrument) << r << "/" << c;
            }
        }
    }
    openmpt_module_destroy(mod);
}

// The demo's rules never read what only the full ones use.
void expectNothingOfTheFullRules(const Song* song) {
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        const Instrument& instrument = song->instruments[i];
        EXPECT_EQ(instrument.volumeEnvelope.pointCount, 0);
        EXPECT_EQ(instrument.volumeEnvelope.flags, 0);
        EXPECT_EQ(instrument.panningEnvelope.pointCount, 0);
        EXPECT_EQ(instrument.panningEnvelope.flags, 0);
        EXPECT_EQ(instrument.vibratoDepth, 0);
        EXPECT_EQ(instrument.vibratoRate, 0);
    }
}

// Only the version changes. writeXm lays out the same song in that version's order, as the case
// names describe.
XmImage withVersion(uint16_t version) {
    XmImage xm = twoInstruments();
    xm.version = version;
    return xm;
}

// Points are tick, value pairs. The numbers after the points give the count, sustain point, loop
// start and loop end: here 4, 2, 1, 2, which KeepsTheFieldsTheFileHolds checks.
XmImage withEnvelopes() {
    XmImage xm = twoInstruments();
    XmInstrumentImage& two = xm.instruments[1];
    two.volumeEnvelope = {
        {0, 64, 4, 40, 9, 50, 30, 0}, 4, 2, 1, 2, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP};
    two.panningEnvelope = {{0, 32, 6, 0, 12, 64}, 3, 0, 0, 2, ENVELOPE_ON | ENVELOPE_LOOP};
    two.vibratoType = 2;
    two.vibratoSweep = 17;
    two.vibratoDepth = 9;
    two.vibratoRate = 33;
    two.fadeout = 0x321;
    // Instrument one gets a two-point envelope too, so both instruments carry one.
    xm.instruments[0].volumeEnvelope = {{0, 64, 10, 0}, 2, 0, 0, 0, ENVELOPE_ON};
    return xm;
}

XmImage withSamples(size_t count) {
    XmImage xm = twoInstruments();
    xm.instruments[1].samples.clear();
    for (size_t k = 0; k < count; k++) {
        // Samples of 4, 5 and 6 bytes in turn, each beginning with its own index.
        xm.instruments[1].samples.push_back(named("s" + std::to_string(k), 4 + k % 3, uint8_t(k)));
    }
    for (int32_t n = 0; n < NOTES_PER_INSTRUMENT; n++) {
        // Notes are spread over the samples in turn, note n to sample n % count, so every sample
        // is mapped.
        xm.instruments[1].sampleMap[n] = uint8_t(n % count);
    }
    return xm;
}

XmImage withAdpcm() {
    XmImage xm = twoInstruments();
    XmSampleImage s;
    s.coding = XM_SAMPLE_ADPCM;
    std::vector<int8_t> values = {1, 3, 7, 15, 31, 63, 127, 126, 124, 120, 112, 96, 64, 0, -64};
    s.lengthBytes = uint32_t(values.size());
    putAdpcm(s.data, values, ADPCM_STEPS);
    // Inserted first, so "two a" moves to index 1. Its first byte of 20 is what
    // KeepsTheFieldsTheFileHolds checks after the ADPCM bytes.
    xm.instruments[1].samples.insert(xm.instruments[1].samples.begin(), s);
    return xm;
}

// A 16-bit sample whose byte count is odd: the next sample's data starts after that odd
// byte, not at the last whole frame.
XmImage withOddSixteenBitLength() {
    XmImage xm = twoInstruments();
    XmSampleImage odd;
    // Type bit 0x10 marks a 16-bit sample.
    odd.type = 0x10;
    odd.lengthBytes = 5;
    // Five bytes hold two 16-bit frames. The 0x7F byte is left over. The frames are delta-coded:
    // 0x0201, then 0x0201 + 0x0403 = 0x0604.
    odd.data = {0x01, 0x02, 0x03, 0x04, 0x7F};
    xm.instruments[1].samples.insert(xm.instruments[1].samples.begin(), odd);
    return xm;
}

struct Case {
    const char* name;
    Bytes bytes;
    // Expected results of loading under each rule set, with NONE meaning the song loads.
    XmError demo; // NONE: the demo's rules load it
    XmError full;
    // LIKE_ bits naming the peers the full rules' song is compared with.
    uint32_t peers;
};

std::vector<Case> cases() {
    XmImage headerLonger = twoInstruments();
    // The XM pattern header is normally 9 bytes. These cases state 13 and 7.
    headerLonger.patterns[0].headerLength = 13;
    XmImage headerShorter = twoInstruments();
    headerShorter.patterns[1].headerLength = 7;
    XmImage packedShort = twoInstruments();
    // Keeps 6 of the 12 bytes, so the third cell stops after its note byte.
    packedShort.patterns[0].packed.resize(6); // the cells after them are left out
    XmImage noRows = twoInstruments();
    noRows.patterns[1].rows = 0;
    XmImage sampleHeaderField = twoInstruments();
    sampleHeaderField.instruments[1].declaredSampleHeaderSize = 44;
    XmImage thirdCut = twoInstruments();
    thirdCut.instruments.push_back(thirdCut.instruments[0]);
    Bytes full = writeXm(twoInstruments());
    // Computed once from the uncut layout. The truncation cases cut at offsets past this point.
    size_t second = secondInstrumentStart();
    Bytes thirdCutBytes = writeXm(thirdCut);
    // The cut of 100 + 40 + 100 from the end removes the third instrument's 100 data bytes and
    // 40-byte sample header, then 100 bytes more. That leaves the file ending inside its 263-byte
    // header.
    return {
        {"version 1.04", full, XmError::NONE, XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"version 1.03: instruments before patterns, then all sample data",
         writeXm(withVersion(XM_VERSION_1_03)), XmError::NONE, XmError::NONE,
         LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"version 1.02: as 1.03, with a one-byte row count in 8-byte pattern headers",
         writeXm(withVersion(XM_VERSION_1_02)), XmError::NONE, XmError::NONE,
         LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"a 13-byte pattern header", writeXm(headerLonger), XmError::NONE, XmError::NONE,
         LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"a pattern header whose length says 7", writeXm(headerShorter), XmError::NONE,
         XmError::NONE, LIKE_LIBOPENMPT},
        {"packed data that ends before the last cells", writeXm(packedShort), XmError::NONE,
         XmError::NONE, LIKE_LIBOPENMPT},
        {"a pattern of no rows", writeXm(noRows), XmError::OFFSET_OUT_OF_RANGE, XmError::NONE,
         LIKE_LIBOPENMPT},
        {"a sample header size field of 44 over 40-byte headers", writeXm(sampleHeaderField),
         XmError::NONE, XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"the file ends where the second instrument begins", cut(full, second), XmError::TRUNCATED,
         XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"the file ends inside the second instrument's header", cut(full, second + 100),
         XmError::TRUNCATED, XmError::NONE, LIKE_LIBOPENMPT},
        {"the file ends inside the second instrument's sample headers",
         cut(full, second + 263 + 20), XmError::TRUNCATED, XmError::NONE, LIKE_LIBOPENMPT},
        {"the file ends inside the second instrument's last sample", cut(full, full.size() - 10),
         XmError::NONE, XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"the file ends inside a third instrument's header",
         cut(thirdCutBytes, thirdCutBytes.size() - 100 - 40 - 100), XmError::TRUNCATED,
         XmError::NONE, LIKE_LIBOPENMPT},
        {"an instrument with 32 samples", writeXm(withSamples(32)), XmError::TOO_MANY_SAMPLES,
         XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"an instrument with 33 samples", writeXm(withSamples(33)), XmError::TOO_MANY_SAMPLES,
         XmError::TOO_MANY_SAMPLES, 0},
        {"an ADPCM sample", writeXm(withAdpcm()), XmError::NONE, XmError::NONE,
         LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"envelopes, auto-vibrato and fadeout", writeXm(withEnvelopes()), XmError::NONE,
         XmError::NONE, LIKE_LIBXMP | LIKE_LIBOPENMPT},
        {"a 16-bit sample of an odd byte count", writeXm(withOddSixteenBitLength()), XmError::NONE,
         XmError::NONE, LIKE_LIBOPENMPT},
    };
}

// Each case is loaded twice, once per rule set. Loaded frees both songs at the end of the pass,
// whether or not they loaded.
TEST(XmFullRules, LoadsWhatThePeersLoad) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        XmError demoError = XmError::NONE;
        Loaded demo(loadWith(c.bytes, SongRules::DEMO, &demoError));
        EXPECT_EQ(demoError, c.demo) << xmErrorText(demoError);
        if (demo.song) {
            expectSongInvariants(demo.song);
            expectNothingOfTheFullRules(demo.song);
        }
        XmError fullError = XmError::NONE;
        Loaded full(loadWith(c.bytes, SongRules::FULL, &fullError));
        EXPECT_EQ(fullError, c.full) << xmErrorText(fullError);
        // When the full rules refuse the file, as with 33 samples, there is no song to compare.
        if (!full.song) continue;
        EXPECT_EQ(full->rules, SongRules::FULL);
        expectSongInvariants(full.song);
        if (c.peers & LIKE_LIBXMP) expectLikeLibxmp(full.song, c.bytes);
        if (c.peers & LIKE_LIBOPENMPT) expectLikeLibopenmpt(full.song, c.bytes);
    }
}

// What the peer comparison cannot see on its own: the values the fixtures put there.
TEST(XmFullRules, KeepsTheFieldsTheFileHolds) {
    XmError error = XmError::NONE;
    Loaded song(loadWith(writeXm(withEnvelopes()), SongRules::FULL, &error));
    ASSERT_NE(song.song, nullptr) << xmErrorText(error);
    const Instrument& two = song->instruments[1];
    EXPECT_EQ(two.volumeEnvelope.pointCount, 4);
    EXPECT_EQ(two.volumeEnvelope.tick[2], 9);
    EXPECT_EQ(two.volumeEnvelope.value[2], 50);
    EXPECT_EQ(two.volumeEnvelope.sustainPoint, 2);
    EXPECT_EQ(two.volumeEnvelope.loopStart, 1);
    EXPECT_EQ(two.volumeEnvelope.loopEnd, 2);
    EXPECT_EQ(two.volumeEnvelope.flags, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
    EXPECT_EQ(two.panningEnvelope.value[2], 64);
    EXPECT_EQ(two.panningEnvelope.flags, ENVELOPE_ON | ENVELOPE_LOOP);
    EXPECT_EQ(two.vibratoType, 2);
    EXPECT_EQ(two.vibratoSweep, 17);
    EXPECT_EQ(two.vibratoDepth, 9);
    EXPECT_EQ(two.vibratoRate, 33);
    // The loader keeps the fadeout doubled: 0x321 is read as 0x642.
    EXPECT_EQ(two.fadeout, 2 * 0x321);
    EXPECT_EQ(song->instruments[0].volumeEnvelope.pointCount, 2);

    // error is reused. Each ASSERT prints the reason of the load just made.
    Loaded adpcm(loadWith(writeXm(withAdpcm()), SongRules::FULL, &error));
    ASSERT_NE(adpcm.song, nullptr) << xmErrorText(error);
    const Sample* s = adpcm->instruments[1].samples[0];
    // Fifteen ADPCM values decode to fifteen frames. Each is checked as its 8-bit value times 256.
    ASSERT_EQ(s->length, 15u);
    const int8_t expected[] = {1, 3, 7, 15, 31, 63, 127, 126, 124, 120, 112, 96, 64, 0, -64};
    for (uint32_t k = 0; k < 15; k++) EXPECT_EQ(s->data[k], expected[k] * 256) << k;
    // The next sample's data follows the ADPCM bytes.
    EXPECT_EQ(adpcm->instruments[1].samples[1]->data[0], 20 * 256);

    // A 16-bit sample's odd last byte is skipped with it: the next sample starts after it,
    // as libopenmpt reads it (libxmp starts there inside an instrument).
    Loaded odd(loadWith(writeXm(withOddSixteenBitLength()), SongRules::FULL, &error));
    ASSERT_NE(odd.song, nullptr) << xmErrorText(error);
    // Five bytes give two whole frames. The odd byte belongs to no frame.
    EXPECT_EQ(odd->instruments[1].samples[0]->length, 2u);
    EXPECT_EQ(odd->instruments[1].samples[0]->data[1], 0x0604);
    EXPECT_EQ(odd->instruments[1].samples[1]->data[0], 20 * 256);

    // An envelope stating more than 12 points keeps the 12 there are.
    XmImage many = twoInstruments();
    // 200 points are stated, but only ENVELOPE_POINTS are kept.
    many.instruments[0].volumeEnvelope.pointCount = 200;
    Loaded clamped(loadWith(writeXm(many), SongRules::FULL, &error));
    ASSERT_NE(clamped.song, nullptr) << xmErrorText(error);
    EXPECT_EQ(clamped->instruments[0].volumeEnvelope.pointCount, ENVELOPE_POINTS);
}

// A file cut short inside a later instrument loads under the full rules with that instrument
// and every one after it empty; the instruments before keep everything.
TEST(XmFullRules, InstrumentsAfterTheEndAreEmpty) {
    XmImage three = twoInstruments();
    three.instruments.push_back(three.instruments[0]);
    // 30 bytes into the second instrument's 263-byte header. Neither it nor the copied third
    // instrument has a complete header left.
    Bytes bytes = cut(writeXm(three), secondInstrumentStart() + 30);
    XmError error = XmError::NONE;
    Loaded song(loadWith(bytes, SongRules::FULL, &error));
    ASSERT_NE(song.song, nullptr) << xmErrorText(error);
    ASSERT_EQ(song->instrumentCount, 3);
    EXPECT_EQ(song->instruments[0].sampleCount, 1);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 100u);
    for (int32_t i = 1; i < 3; i++) {
        EXPECT_EQ(song->instruments[i].sampleCount, 0);
        // Every sample slot of an empty instrument points at the shared emptySample.
        for (Sample* slot : song->instruments[i].samples) EXPECT_EQ(slot, &emptySample);
    }
    expectSongInvariants(song.song);
}

// A client sample loader cannot be handed data the file does not hold: under the full rules
// that sample is left empty instead of the song refused.
TEST(XmFullRules, SampleLoaderDataCutShortLeavesTheSampleEmpty) {
    // The file ends 10 bytes into the 30 bytes of "two b". The first sample's 50 bytes are whole.
    Bytes bytes = cut(writeXm(twoInstruments()), writeXm(twoInstruments()).size() - 10);
    // Fills every byte with 0x11. Read as 8-bit data, the first frame comes out as 0x11 * 256 =
    // 0x1100.
    auto fill = [](void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
        memset(buffer, 0x11, size_t(byteCount));
    };
    XmError error = XmError::NONE;
    // The demo rules refuse the same cut with TRUNCATED when given a loader.
    EXPECT_EQ(loadWith(bytes, SongRules::DEMO, &error, fill), nullptr);
    EXPECT_EQ(error, XmError::TRUNCATED);
    Loaded song(loadWith(bytes, SongRules::FULL, &error, fill));
    ASSERT_NE(song.song, nullptr) << xmErrorText(error);
    EXPECT_EQ(song->instruments[1].samples[0]->length, 50u);
    EXPECT_EQ(song->instruments[1].samples[0]->data[0], 0x1100);
    EXPECT_EQ(song->instruments[1].samples[1]->length, 0u);
    expectSongInvariants(song.song);
}

// The demo's rules read as many pattern bytes as the cells take, whatever the header says:
// the next pattern follows the last cell even when the stated size runs on past it.
TEST(XmDemoRules, NextPatternFollowsTheCellsNotTheStatedSize) {
    XmImage xm = twoInstruments();
    // Pattern 0's packed data really takes 12 bytes. The demo rules read those 12 and ignore the
    // stated 400.
    xm.patterns[0].declaredPackedSize = 400;
    XmError error = XmError::NONE;
    Loaded song(loadWith(writeXm(xm), SongRules::DEMO, &error));
    ASSERT_NE(song.song, nullptr) << xmErrorText(error);
    // Pattern 1's row count, first note and the last sample's full length show that everything
    // after pattern 0 was read from where its cells ended.
    EXPECT_EQ(song->patterns[1].rowCount, 3);
    EXPECT_EQ(song->patterns[1].cells[0].note, 51);
    EXPECT_EQ(song->instruments[1].samples[1]->length, 30u);
}

} // namespace
