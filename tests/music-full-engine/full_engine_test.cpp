#include <gtest/gtest.h>

#include <vector>

#include "music/full_channel.h"
#include "music/full_tick.h"
#include "music/mixer.h"
#include "song_fixture.h"

namespace {

// A fixture song played by the full rules, one tick at a time.
struct FullSong {
    SongFixture fixture;
    FullSong(int32_t channels, std::vector<int32_t> rows) : fixture(channels, rows) {
        fixture.song.rules = SongRules::FULL;
        fixture.song.tickHandler = processFullTick;
    }
    Note& at(int32_t row, int32_t channel = 0) { return fixture.at(0, row, channel); }
    void tick() { fixture.song.tickHandler(&fixture.song); }
};

// The positions the ticks that start rows play, and whether each counts as played before.
TEST(FullEngine, RowOrderAndReplayFlagUnderPatternLoopAndDelay) {
    struct Case {
        const char* name;
        std::vector<Note> cells; // rows 0..3 of channel 0
        std::vector<int32_t> rows;
        std::vector<bool> replaying;
    } cases[] = {
        // E60 on row 1, E62 on row 2: rows 1-2 play three times; the next pass of the
        // pattern then starts on the loop's row, as the tracker does.
        {"loop",
         {{}, {0, 0, 0, 14, 0x60}, {0, 0, 0, 14, 0x62}, {}},
         {0, 1, 2, 1, 2, 1, 2, 3, 1},
         {false, false, false, true, true, true, true, false, false}},
        // EE2 on row 1: the row is played three times, its repeats are not new rows.
        {"delay",
         {{}, {0, 0, 0, 14, 0xE2}, {}, {}},
         {0, 1, 1, 1, 2, 3, 0},
         {false, false, true, true, false, false, false}},
        // A pattern break to row 2 of the next order (here the same pattern again).
        {"break",
         {{}, {0, 0, 0, 13, 0x02}, {}, {}},
         {0, 1, 2, 3, 0},
         {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        FullSong s(1, {4});
        s.fixture.song.defaultSpeed = 1;
        for (int32_t r = 0; r < 4; ++r) s.at(r) = c.cells[size_t(r)];
        s.fixture.start();
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // At speed 1 every tick starts a row; the position moves on at its end.
            int32_t row = s.fixture.song.row;
            s.tick();
            EXPECT_EQ(row, c.rows[i]) << c.name << " row start " << i;
            EXPECT_EQ(s.fixture.song.replayingRow, c.replaying[i]) << c.name << " row start " << i;
        }
    }
}

struct VoiceTick {
    bool sounding;
    int32_t position; // frame the voice stands on after the tick, before any mixing
    int32_t volume;   // the voice's 0..255
};

// Note delay, retrigger, sample offset and key-off, by what the voice gets each tick at
// speed 4 (no mixing in between, so a position is the one a trigger set).
TEST(FullEngine, VoiceStatePerTickForTriggersAndReleases) {
    struct Case {
        const char* name;
        Note cell;
        bool volumeEnvelope;
        VoiceTick ticks[4];
    } cases[] = {
        {"plain note",
         {49, 1, 0, 0, 0},
         false,
         {{true, 0, 255}, {true, 0, 255}, {true, 0, 255}, {true, 0, 255}}},
        // The delayed note starts on tick 2, not before.
        {"note delay",
         {49, 1, 0, 14, 0xD2},
         false,
         {{false, 0, 0}, {false, 0, 0}, {true, 0, 255}, {true, 0, 255}}},
        // Offset 2 x 256 frames within the 1024-frame sample.
        {"sample offset",
         {49, 1, 0, 9, 0x02},
         false,
         {{true, 512, 255}, {true, 512, 255}, {true, 512, 255}, {true, 512, 255}}},
        // Offset 5 x 256 lies past the end: the note does not sound at all.
        {"offset past the end",
         {49, 1, 0, 9, 0x05},
         false,
         {{false, 0, 255}, {false, 0, 255}, {false, 0, 255}, {false, 0, 255}}},
        // Volume column 0x30 sets 32 (127 on the voice); A04 then slides it down 4 a tick.
        {"volume column",
         {49, 1, 0x30, 10, 0x04},
         false,
         {{true, 0, 127}, {true, 0, 111}, {true, 0, 95}, {true, 0, 79}}},
        // K02 without a volume envelope: silent from tick 2.
        {"key off without envelope",
         {49, 1, 0, 20, 0x02},
         false,
         {{true, 0, 255}, {true, 0, 255}, {true, 0, 0}, {true, 0, 0}}},
        // With one, the envelope holds the volume and the fadeout (8192 of 65536 a tick)
        // takes it down.
        {"key off with envelope",
         {49, 1, 0, 20, 0x02},
         true,
         {{true, 0, 255}, {true, 0, 255}, {true, 0, 223}, {true, 0, 191}}},
    };
    for (const Case& c : cases) {
        FullSong s(1, {2});
        s.fixture.song.defaultSpeed = 4;
        s.fixture.addInstrument(std::vector<int16_t>(1024, 100), LOOP_NONE, 0, 1024, 64, 128, 0, 0,
                                8192);
        if (c.volumeEnvelope) {
            Envelope& e = s.fixture.instruments[0].volumeEnvelope;
            e.pointCount = 2;
            e.tick[0] = 0;
            e.value[0] = 64;
            e.tick[1] = 100;
            e.value[1] = 64;
            e.sustainPoint = 0;
            e.flags = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        }
        s.at(0) = c.cell;
        s.fixture.start();
        for (int32_t t = 0; t < 4; ++t) {
            s.tick();
            const MixVoice& v = voices[0];
            EXPECT_EQ(v.sample != nullptr, c.ticks[t].sounding) << c.name << " tick " << t;
            if (v.sample != nullptr) {
                EXPECT_EQ(v.positionInt, c.ticks[t].position) << c.name << " tick " << t;
            }
            EXPECT_EQ(v.volume, c.ticks[t].volume) << c.name << " tick " << t;
        }
    }
}

// E93 retriggers on ticks 3 and 6 of a speed-8 row: the voice goes back to frame 0 there
// however far it has played.
TEST(FullEngine, RetriggerRestartsTheVoiceOnItsTicks) {
    FullSong s(1, {1});
    s.fixture.song.defaultSpeed = 8;
    s.fixture.addInstrument(std::vector<int16_t>(100000, 100), LOOP_NONE, 0, 100000);
    s.at(0) = Note{49, 1, 0, 14, 0x93};
    s.fixture.start();
    std::vector<float> mix(2 * 100);
    for (int32_t t = 0; t < 8; ++t) {
        s.tick();
        bool retriggered = t == 0 || t == 3 || t == 6;
        EXPECT_EQ(voices[0].positionInt == 0, retriggered) << "tick " << t;
        mixVoices(mix.data(), 100);
    }
}

// Arpeggio 037 at speed 6 plays, from the row's first tick, the note, +7, +3, the note, +7,
// +3 (the tracker counts the ticks down); the next row without it is back on the note.
TEST(FullEngine, ArpeggioOrderAndItsEnd) {
    FullSong s(1, {2});
    s.fixture.song.defaultSpeed = 6;
    s.fixture.addInstrument(std::vector<int16_t>(1000, 100), LOOP_FORWARD, 0, 1000);
    s.at(0) = Note{49, 1, 0, 0, 0x37};
    s.fixture.start();
    const int32_t base = 4608; // C-4 on the linear table
    int32_t expected[] = {0, 7, 3, 0, 7, 3, 0};
    for (int32_t t = 0; t < 7; ++t) {
        s.tick();
        EXPECT_EQ(fullChannels[0].finalPeriod, base - 64 * expected[t]) << "tick " << t;
    }
}

// A large change of gain between two audible levels is spread over the tick (the voice's
// own ramp length is the tick's frames), unless a note starts or the row sets a volume, a
// panning or the global volume outright: then, as for a small change, the mixer's short
// ramp takes it. Two rows at speed 2: row 0 starts the note at volume 48 and slides it down
// by 15 on tick 1; row 1's cell acts on tick 2 (set) or tick 3 (slides).
TEST(FullEngine, GainChangesSpreadOverTheTickUnlessSetOutrightOrSmall) {
    struct Case {
        const char* name;
        Note second;
        bool smooth[2]; // ticks 2 and 3
    } cases[] = {
        {"volume slide", {0, 0, 0, 10, 0x0F}, {false, true}},
        {"small slide", {0, 0, 0, 10, 0x01}, {false, false}},
        {"set volume", {0, 0, 0, 12, 0x08}, {false, false}},
        {"volume column", {0, 0, 0x18, 0, 0}, {false, false}},
        {"set panning", {0, 0, 0, 8, 0x00}, {false, false}},
        {"instrument alone", {0, 1, 0, 0, 0}, {false, false}},
        {"global volume", {0, 0, 0, 16, 0x10}, {false, false}},
        {"new note", {61, 1, 0, 0, 0}, {false, false}},
    };
    for (const Case& c : cases) {
        FullSong s(1, {2});
        s.fixture.song.defaultSpeed = 2;
        s.fixture.addInstrument(std::vector<int16_t>(1000, 100), LOOP_FORWARD, 0, 1000, 48);
        s.at(0) = Note{49, 1, 0, 10, 0x0F};
        s.at(1) = c.second;
        s.fixture.start();
        int32_t frames[4];
        for (int32_t t = 0; t < 4; ++t) {
            s.tick();
            frames[t] = voices[0].gainRampFrames;
        }
        int32_t tick = s.fixture.song.samplesPerTick;
        EXPECT_EQ(frames[0], 0) << c.name << ": the note starts";
        EXPECT_EQ(frames[1], tick) << c.name << ": A0F slides";
        EXPECT_EQ(frames[2], c.smooth[0] ? tick : 0) << c.name << " tick 2";
        EXPECT_EQ(frames[3], c.smooth[1] ? tick : 0) << c.name << " tick 3";
    }
}

} // namespace
