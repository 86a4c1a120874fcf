/*
 * Drives the sequencer one tick at a time on SongFixture songs and checks what it leaves in the
 * shared channels and voices. The checks cover note periods on the Amiga and the linear tables,
 * with the 32.32 steps those periods give at 44100 Hz. They also cover frames per tick for each
 * tempo, position jump and pattern break, the speed and tempo effect, volume and panning splits,
 * key-off and its fade, tone portamento, and notes or instruments out of range. Cells are filled
 * through f.set(pattern, row, channel, note, instrument, effect, parameter), with instrument
 * numbers counting from 1, and each test calls start before it ticks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "music/effects.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "song_fixture.h"

namespace {

// This is the fractional half of the 32.32 step for a frequency at 44100 Hz output. For 8363 Hz it
// is (8363 << 32) / 44100, and the whole part is 0.
uint32_t fracOf(uint32_t hz) {
    return uint32_t((uint64_t(hz % 44100) << 32) / 44100);
}

TEST(Periods, AmigaReferenceValuesAndFinetune) {
    struct Case {
        int32_t note, finetune, period;
    } cases[] = {
        {0, 0, 27392},
        {12, 0, 13696},
        {48, 0, 1712},
        {95, 0, 113},
    };
    // The period halves with each octave: 27392 at note 0, 13696 at note 12, and 1712, a sixteenth
    // of 27392, at note 48.
    for (const Case& c : cases) EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period) << c.note;
    // A full negative finetune reaches the note below; at note 0 the step is extrapolated.
    EXPECT_EQ(amigaPeriod(48, -128), amigaPeriod(47, 0));
    EXPECT_EQ(amigaPeriod(0, -128), 27392 + (27392 - amigaPeriod(1, 0)));
    // Finetune 127 stays short of the next note, so the period lands between 1712 and note 49's
    // period.
    EXPECT_LT(amigaPeriod(48, 127), 1712);
    EXPECT_GT(amigaPeriod(48, 127), amigaPeriod(49, 0));
}

TEST(Periods, MiddleNoteGives8363HzLinearAnd8362HzAmiga) {
    for (bool linear : {true, false}) {
        SongFixture f(1, {4}, linear);
        f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100);
        // Pattern note 49 becomes channel note 48, whose period is 4608 on the linear table and
        // 1712 on the Amiga table.
        f.set(0, 0, 0, 49, 1);
        f.start();
        f.tick();
        EXPECT_EQ(channels[0].period, linear ? 4608 : 1712);
        // Both frequencies are below the output rate, so the step has no whole part.
        EXPECT_EQ(voices[0].stepInt, 0);
        EXPECT_EQ(voices[0].stepFrac, fracOf(linear ? 8363 : 8362));
    }
}

TEST(Periods, ExtremeRelativeNotesKeepTheStepBelow256) {
    const int8_t relatives[] = {-128, -96, -49, 0, 47, 95, 127};
    const uint8_t notes[] = {1, 49, 96};
    for (bool linear : {true, false}) {
        for (int8_t relative : relatives) {
            for (uint8_t note : notes) {
                SongFixture f(1, {1}, linear);
                f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 64, 128,
                                relative);
                f.set(0, 0, 0, note, 1);
                f.start();
                f.tick();
                // The whole part of the step stays under 256, the mixer's step range, even for
                // relative note -128 on note 1 or +127 on note 96. Every step is also above zero.
                EXPECT_LT(voices[0].stepInt, 256) << int(relative) << " " << int(note);
                EXPECT_TRUE(voices[0].stepInt > 0 || voices[0].stepFrac > 0);
            }
        }
    }
}

TEST(Tempo, FramesPerTickAt44100) {
    prepareOutputRate(44100);
    Song song{};
    struct Case {
        int32_t bpm, frames;
    } cases[] = {{125, 882}, {32, 3445}, {255, 432}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        setTempo(&song, c.bpm);
        EXPECT_EQ(song.bpm, c.bpm);
        EXPECT_EQ(song.samplesPerTick, c.frames) << c.bpm;
    }
    for (int32_t bpm = 1; bpm <= 255; ++bpm) {
        setTempo(&song, bpm);
        ASSERT_EQ(song.samplesPerTick, 110250 / bpm) << bpm;
    }
}

TEST(Sequencer, FreshSongStartsAtTheTop) {
    SongFixture f(2, {4, 4});
    f.song.defaultSpeed = 3;
    f.song.defaultBpm = 150;
    // These fields are set before start only to show that start puts them back to the top.
    f.song.row = 7;
    f.song.orderPos = 1;
    f.start();
    EXPECT_EQ(f.song.orderPos, 0);
    EXPECT_EQ(f.song.row, 0);
    EXPECT_EQ(f.song.tick, 0);
    EXPECT_EQ(f.song.speed, 3);
    // 110250 / 150 = 735.
    EXPECT_EQ(f.song.samplesPerTick, 735);
    EXPECT_EQ(f.song.globalVolume, 64);
    EXPECT_EQ(f.song.nextOrder, -1);
}

// One effect cell of a position case; its note and instrument stay 0.
struct PositionCell {
    int32_t pattern, row, channel;
    uint8_t effect, parameter;
};

struct PositionCase {
    const char* what;
    std::vector<PositionCell> cells;
    int32_t ticks; // speed 1: one row per tick
    int32_t order, row;
};

TEST(Sequencer, PositionJumpAndPatternBreak) {
    // Patterns of 16, 8 and 16 rows played in order; restart position 1.
    const PositionCase cases[] = {
        {"jump", {{0, 0, 0, 11, 2}}, 2, 2, 0},
        {"jump past the song", {{0, 0, 0, 11, 5}}, 2, 0, 0},
        {"break", {{0, 0, 0, 13, 0x05}}, 2, 1, 5},
        {"break 0x64 reads as row 64", {{0, 0, 0, 13, 0x64}}, 2, 1, 0},
        {"break past the next pattern's rows", {{0, 0, 0, 13, 0x10}}, 2, 1, 0},
        {"jump then break", {{0, 0, 0, 11, 2}, {0, 0, 2, 13, 0x05}}, 2, 2, 5},
        {"break then jump", {{0, 0, 0, 13, 0x05}, {0, 0, 2, 11, 2}}, 2, 2, 0},
        {"break in the last order goes to order 0",
         {{0, 0, 0, 11, 2}, {2, 0, 1, 13, 0x03}},
         3,
         0,
         3},
        {"end of the song continues at the restart position", {{0, 0, 0, 11, 2}}, 18, 1, 0},
    };
    // Effect 11 is position jump and 13 is pattern break. A break parameter reads as two decimal
    // digits, so 0x05 is row 5, 0x64 is row 64 and 0x10 is row 10. The last two lie past the 8
    // rows of pattern 1 and give row 0.
    for (const PositionCase& c : cases) {
        SongFixture f(4, {16, 8, 16});
        f.song.defaultSpeed = 1;
        f.song.restartPosition = 1;
        for (const PositionCell& p : c.cells) {
            f.set(p.pattern, p.row, p.channel, 0, 0, p.effect, p.parameter);
        }
        f.start();
        // The first tick plays order 0, row 0, and the second shows where its effects lead. When a
        // break in channel 0 is followed by a jump in channel 2, the expected row is 0.
        for (int32_t i = 0; i < c.ticks; ++i) f.tick();
        // In the last case, a jump to order 2 is followed by its 16 rows on ticks 2 to 17, and
        // tick 18 moves on to restart position 1.
        EXPECT_EQ(f.song.orderPos, c.order) << c.what;
        EXPECT_EQ(f.song.row, c.row) << c.what;
    }
}

TEST(Sequencer, RestartPositionOutsideTheSongRestartsAtTheTop) {
    // Restart 2 equals the number of orders, 200 lies beyond it, and -3 is negative. After ticks 1
    // to 4 have played orders 0 and 1, the fifth tick expects order 0.
    for (int16_t restart : {int16_t(2), int16_t(200), int16_t(-3)}) {
        SongFixture f(1, {2, 2});
        f.song.defaultSpeed = 1;
        f.song.restartPosition = restart;
        f.start();
        for (int32_t i = 0; i < 5; ++i) f.tick();
        EXPECT_EQ(f.song.orderPos, 0) << restart;
        EXPECT_EQ(f.song.row, 0) << restart;
    }
}

TEST(Sequencer, SpeedAndTempoEffect) {
    SongFixture f(1, {8});
    // Effect 15 with parameter 0 sets speed 0.
    f.set(0, 0, 0, 0, 0, 15, 0x00);
    f.start();
    // Speed 0: every tick is a row start.
    for (int32_t i = 0; i < 3; ++i) {
        f.tick();
        EXPECT_EQ(f.song.row, i);
        EXPECT_EQ(f.song.tick, 0);
    }
    SongFixture g(1, {8});
    g.set(0, 0, 0, 0, 0, 15, 0x1F);
    // A parameter below 0x20 sets the speed (0x1F gives 31), and 0x20 or above sets the tempo
    // (32).
    g.set(0, 1, 0, 0, 0, 15, 0x20);
    g.song.defaultSpeed = 1;
    g.start();
    g.tick();
    EXPECT_EQ(g.song.speed, 31);
    // Ticks 1 to 30 finish row 0, and the 31st tick starts row 1, which sets the tempo.
    for (int32_t i = 0; i < 31; ++i) g.tick();
    EXPECT_EQ(g.song.row, 1);
    EXPECT_EQ(g.song.bpm, 32);
    // 110250 / 32 = 3445.3, rounded down.
    EXPECT_EQ(g.song.samplesPerTick, 3445);
}

TEST(Sequencer, SetVolumeFullGives127SplitEvenly) {
    SongFixture f(1, {4});
    f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 20, 128);
    f.set(0, 0, 0, 49, 1);
    f.set(0, 1, 0, 0, 0, 12, 0x40);
    f.song.defaultSpeed = 1;
    f.start();
    f.tick();
    EXPECT_EQ(voices[0].volume, 39); // sample volume 20: 20 * 255 / 128
    f.tick();
    // Set volume 0x40 (64) gives 64 × 255 / 128 = 127.5, rounded down.
    EXPECT_EQ(voices[0].volume, 127);
    // At panning 128 the expected gains are 127 × 127 / 255 = 63.25 and 127 × 128 / 255 = 63.75,
    // and both become 63.
    EXPECT_EQ(voices[0].leftVolume, 63);
    EXPECT_EQ(voices[0].rightVolume, 63);
}

// Panning 0 is hard left, 255 hard right, both when the instrument sets the panning and
// when a later set volume derives the side gains from the panning in force.
TEST(Sequencer, PanningSplitsTheVolumeLeftToRight) {
    struct Case {
        int32_t panning;
        uint8_t triggerLeft, triggerRight; // voice volume 127
        uint8_t setLeft, setRight;         // voice volume 63 after set volume 0x20
    } cases[] = {
        {0, 127, 0, 63, 0},    {64, 95, 31, 47, 15}, {128, 63, 63, 31, 31},
        {192, 31, 95, 15, 47}, {255, 0, 127, 0, 63},
    };
    for (const Case& c : cases) {
        SongFixture f(1, {4});
        // Every expected gain equals volume × (255 - panning) / 255 on the left and volume ×
        // panning / 255 on the right, rounded down. Panning 64 at volume 127, for example, gives
        // 95 and 31.
        f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 64, c.panning);
        f.set(0, 0, 0, 49, 1);
        f.set(0, 1, 0, 0, 0, 12, 0x20);
        f.song.defaultSpeed = 1;
        f.start();
        f.tick();
        EXPECT_EQ(voices[0].panning, c.panning);
        EXPECT_EQ(voices[0].volume, 127);
        EXPECT_EQ(voices[0].leftVolume, c.triggerLeft) << "panning " << c.panning;
        EXPECT_EQ(voices[0].rightVolume, c.triggerRight) << "panning " << c.panning;
        f.tick();
        // Set volume 0x20 gives 32 × 255 / 128 = 63.75, so 63.
        EXPECT_EQ(voices[0].volume, 63);
        EXPECT_EQ(voices[0].leftVolume, c.setLeft) << "panning " << c.panning;
        EXPECT_EQ(voices[0].rightVolume, c.setRight) << "panning " << c.panning;
    }
}

TEST(Sequencer, KeyOffSilencesAtOnce) {
    struct Case {
        const char* what;
        Note row1;
    } cases[] = {
        {"key-off note with an instrument", {255, 1, 0, 0, 0}},
        {"effect K with a parameter", {0, 0, 0, 20, 0x05}},
        {"effect K with a note and an instrument", {49, 1, 0, 20, 0}},
    };
    for (const Case& c : cases) {
        SongFixture f(1, {4});
        f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100);
        f.set(0, 0, 0, 49, 1);
        // at replaces the whole cell, so each case brings its own key-off form.
        f.at(0, 1, 0) = c.row1;
        // At speed 2 the third tick is tick 0 of row 1.
        f.song.defaultSpeed = 2;
        f.start();
        f.tick();
        f.tick();
        EXPECT_EQ(voices[0].volume, 127) << c.what;
        f.tick(); // row 1, tick 0
        EXPECT_EQ(channels[0].keyOff, 1) << c.what;
        EXPECT_EQ(voices[0].volume, 0) << c.what;
        EXPECT_EQ(voices[0].leftVolume, 0) << c.what;
    }
}

TEST(Sequencer, KeyOffFadesOncePerTickUntilAnInstrumentNumber) {
    SongFixture f(1, {4});
    // The last argument is the fade step per tick, as the fade test's levels show.
    f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 64, 128, 0, 0, 5000);
    f.set(0, 0, 0, 255, 0);
    f.set(0, 1, 0, 49, 0); // a note alone stays silent
    f.set(0, 2, 0, 0, 1);  // an instrument number ends the key-off
    f.song.defaultSpeed = 3;
    f.start();
    f.tick(); // the zeroed channel holds no fadeout level yet: floored at 0
    EXPECT_EQ(channels[0].fadeoutVolume, 0);
    f.tick();
    f.tick();
    f.tick(); // row 1
    // The note alone starts the sample again but leaves it silent.
    EXPECT_EQ(voices[0].sample, &*f.samples[0]);
    EXPECT_EQ(voices[0].volume, 0);
    f.tick();
    f.tick();
    f.tick(); // row 2
    EXPECT_EQ(channels[0].keyOff, 0);
    // The instrument number sets the fade back to its full 65536.
    EXPECT_EQ(channels[0].fadeoutVolume, 65536);
    EXPECT_EQ(voices[0].volume, 127);
}

// The fade starts on the key-off tick itself and falls once per tick, floored at 0, while
// the channel is silent throughout.
TEST(Sequencer, KeyOffFadeFallsFromTheKeyOffTick) {
    const Note keyOffs[] = {{255, 0, 0, 0, 0}, {0, 0, 0, 20, 0x03}};
    for (const Note& keyOff : keyOffs) {
        SongFixture f(1, {4});
        f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 64, 128, 0, 0, 30000);
        f.set(0, 0, 0, 49, 1);
        f.at(0, 1, 0) = keyOff;
        f.song.defaultSpeed = 3;
        f.start();
        // At speed 3, three ticks finish row 0.
        for (int32_t t = 0; t < 3; ++t) f.tick();
        EXPECT_EQ(channels[0].fadeoutVolume, 65536);
        const int32_t expected[] = {
            35536, // row 1, tick 0: the key-off tick takes the first step
            5536,  // tick 1
            0,     // tick 2: floored, not negative
            0,     // row 2, tick 0: stays at 0
        };
        for (int32_t level : expected) {
            f.tick();
            EXPECT_EQ(channels[0].fadeoutVolume, level) << "effect " << int(keyOff.effect);
            EXPECT_EQ(channels[0].envelopeVolume, 0);
            EXPECT_EQ(voices[0].volume, 0);
        }
    }
}

TEST(Sequencer, TonePortamentoNoteIsNotPlayed) {
    for (uint8_t effect : {uint8_t(3), uint8_t(5)}) {
        SongFixture f(1, {4});
        f.addInstrument(std::vector<int16_t>(1000, 100), LOOP_FORWARD, 0, 1000, 64);
        // The two instruments differ only in volume: 64 against 10.
        f.addInstrument(std::vector<int16_t>(1000, 100), LOOP_FORWARD, 0, 1000, 10);
        f.set(0, 0, 0, 49, 1, 12, 0x20);
        // Note 61 is an octave above note 49.
        f.set(0, 1, 0, 61, 2, effect, 0x10);
        f.song.defaultSpeed = 1;
        f.start();
        f.tick();
        EXPECT_EQ(channels[0].volume, 0x20);
        std::vector<float> mix(200 * 2);
        // Mixing between the rows moves the voice on, so a restarted note would show as position
        // 0.
        mixVoices(mix.data(), 200);
        f.tick();
        EXPECT_EQ(voices[0].positionInt, 37) << int(effect); // 200 frames at 8363/44100
        EXPECT_EQ(channels[0].period, 4608);
        EXPECT_EQ(channels[0].note, 48);
        // The channel keeps instrument 0, and the volume of 64 below belongs to that first
        // instrument, not the second's 10.
        EXPECT_EQ(channels[0].instrument, 0);
        // The target is 12 semitones up at 64 per semitone, which is 3840, while the period in
        // force stays 4608.
        EXPECT_EQ(channels[0].notePeriod, 4608 - 12 * 64);
        // The instrument number still resets volume and panning from the looked-up sample.
        EXPECT_EQ(channels[0].volume, 64);
    }
}

TEST(Sequencer, NoteWithoutAnyInstrumentNumberIsTriggeredButSilent) {
    SongFixture f(1, {4});
    f.addInstrument(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
    f.set(0, 0, 0, 49, 0);
    f.start();
    f.tick();
    EXPECT_EQ(voices[0].sample, &*f.samples[0]);
    // Without an instrument number, the channel gets no volume to give the voice.
    EXPECT_EQ(voices[0].volume, 0);
}

TEST(Sequencer, OutOfRangeNotesAndInstrumentsFallBackSafely) {
    SongFixture f(3, {4});
    f.addInstrument(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
    f.set(0, 0, 0, 49, 1);
    f.set(0, 0, 2, 49, 1);
    f.set(0, 1, 0, 120, 0); // not a note: nothing restarts, the note stays
    f.set(0, 1, 1, 97, 1);
    f.set(0, 1, 2, 49, 9); // instrument beyond the song: the empty sample
    f.song.defaultSpeed = 1;
    f.start();
    f.tick();
    std::vector<float> mix(100 * 2);
    // Fifty frames at 8363 / 44100, about 0.1896 a frame, reach position 9.48. The buffer has room
    // for 100 frames, but only 50 are mixed.
    mixVoices(mix.data(), 50);
    f.tick();
    EXPECT_EQ(channels[0].note, 48);
    // Note 120 restarts nothing, so the voice is still at 9.
    EXPECT_EQ(voices[0].positionInt, 9);
    // Note 97 with an instrument leaves voice 1 with no sample.
    EXPECT_EQ(voices[1].sample, nullptr);
    EXPECT_EQ(voices[2].sample, &emptySample);
    mixVoices(mix.data(), 50);
    // The empty sample ends within the next 50 frames, and the voice is stopped.
    EXPECT_EQ(voices[2].sample, nullptr);
    // Pattern instrument 9 is kept as index 8, counting from 0.
    EXPECT_EQ(channels[2].instrument, 8);
}

TEST(Sequencer, PatternWithoutRowsPlaysAsOneEmptyRow) {
    SongFixture f(1, {4, 0, 4});
    f.song.defaultSpeed = 1;
    f.start();
    // Ticks 1 to 4 play the four rows of order 0. The fifth tick plays the single empty row of
    // order 1, and the sixth moves on.
    for (int32_t i = 0; i < 5; ++i) f.tick();
    EXPECT_EQ(f.song.orderPos, 1);
    EXPECT_EQ(f.song.row, 0);
    f.tick();
    EXPECT_EQ(f.song.orderPos, 2);
}

} // namespace
