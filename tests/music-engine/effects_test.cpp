/*
 * Checks the tracker engine's effects one tick at a time. Most tests build a song with
 * SongFixture, write cells, call start() and then call tick() once per tick, reading the shared
 * channels[] and voices[] arrays after each call. The other tests call computeVibrato,
 * advanceVibrato, stepTonePortamento and slideVolume directly on a zeroed TrackChannel. A row's
 * note and set-volume take effect on tick 0, while slides and portamento move from tick 1 on, so
 * every expectation is written per tick.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "music/effects.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "song_fixture.h"

namespace {

// Expected channel state after one tick. A positive volume slide raises volume, and a falling
// period means a rising pitch.
struct TickValues {
    int32_t period, vibratoDelta, volume;
};

// One channel, linear table, speed 3; every row's three ticks are checked in turn.
TEST(Effects, PerTickValuesOfAModuleBuiltInCode) {
    // In this song each semitone is 64 period units: note 49 gives 4608 and note 61 gives 3840,
    // twelve semitones or 768 lower.
    SongFixture f(1, {20});
    f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 32);
    f.song.defaultSpeed = 3;
    struct Row {
        Note cell;
        TickValues ticks[3];
    } rows[] = {
        {{49, 1, 0, 0, 0}, {{4608, 0, 32}, {4608, 0, 32}, {4608, 0, 32}}},    // C-4, instrument
        {{0, 0, 0, 1, 0x20}, {{4608, 0, 32}, {4480, 0, 32}, {4352, 0, 32}}},  // porta up 4 x 0x20
        {{0, 0, 0, 1, 0x00}, {{4352, 0, 32}, {4224, 0, 32}, {4096, 0, 32}}},  // from memory
        {{0, 0, 0, 2, 0x08}, {{4096, 0, 32}, {4128, 0, 32}, {4160, 0, 32}}},  // porta down
        {{61, 0, 0, 3, 0x10}, {{4160, 0, 32}, {4096, 0, 32}, {4032, 0, 32}}}, // tone porta to 3840
        {{0, 0, 0, 3, 0x00}, {{4032, 0, 32}, {3968, 0, 32}, {3904, 0, 32}}},  // speed from memory
        {{0, 0, 0, 3, 0xFF}, {{3904, 0, 32}, {3840, 0, 32}, {3840, 0, 32}}},  // stops at target
        {{0, 0, 0, 10, 0x0F}, {{3840, 0, 32}, {3840, 0, 17}, {3840, 0, 2}}},  // slide down 15
        {{0, 0, 0, 10, 0x00}, {{3840, 0, 2}, {3840, 0, 0}, {3840, 0, 0}}},    // floored at 0
        {{0, 0, 0, 12, 0x50},
         {{3840, 0, 64}, {3840, 0, 64}, {3840, 0, 64}}}, // set volume, held at 64
        {{0, 0, 0, 10, 0xF0}, {{3840, 0, 64}, {3840, 0, 64}, {3840, 0, 64}}},  // up: capped at 64
        {{0, 0, 0, 10, 0x01}, {{3840, 0, 64}, {3840, 0, 63}, {3840, 0, 62}}},  // down 1
        {{0, 0, 0, 10, 0x11}, {{3840, 0, 62}, {3840, 0, 63}, {3840, 0, 64}}},  // up wins over down
        {{0, 0, 0, 4, 0x48}, {{3840, 0, 64}, {3840, 0, 64}, {3840, -24, 64}}}, // vibrato pos 0,0,4
        {{0, 0, 0, 4, 0x00}, {{3840, -44, 64}, {3840, -44, 64}, {3840, -56, 64}}}, // pos 8,8,12
        {{0, 0, 0, 6, 0x00},
         {{3840, -60, 64}, {3840, -60, 64}, {3840, -56, 64}}},             // pos 16,16,20 + slide
        {{96, 1, 0, 1, 0xFF}, {{1600, 0, 32}, {580, 0, 32}, {56, 0, 32}}}, // porta up stops at 56
        {{0, 0, 0, 1, 0x00}, {{56, 0, 32}, {56, 0, 32}, {56, 0, 32}}},
    };
    // All cells are written into the pattern before start(), so every row is already in place when
    // playback begins.
    int32_t rowIndex = 0;
    for (const Row& r : rows) f.at(0, rowIndex++, 0) = r.cell;
    f.start();
    rowIndex = 0;
    // Each tick() advances one tick, so at speed 3 the inner loop covers exactly one pattern row.
    // Worked example for the last two rows: note 96 lies 47 semitones above 49, so its period is
    // 4608 - 47 × 64 = 1600. Porta up 0xFF then takes 4 × 255 = 1020 per tick: 1600 becomes 580,
    // and the next step would go negative, so the period is clamped at 56.
    for (const Row& r : rows) {
        for (int32_t t = 0; t < 3; ++t) {
            f.tick();
            const TrackChannel& ch = channels[0];
            EXPECT_EQ(ch.period, r.ticks[t].period) << "row " << rowIndex << " tick " << t;
            EXPECT_EQ(ch.vibratoDelta, r.ticks[t].vibratoDelta)
                << "row " << rowIndex << " tick " << t;
            EXPECT_EQ(ch.volume, r.ticks[t].volume) << "row " << rowIndex << " tick " << t;
        }
        ++rowIndex;
    }
}

// Set volume stores at most 64, so a slide after it moves from where the channel can be.
TEST(Effects, SetVolumeIsHeldAt64AndSlidesStartFromIt) {
    // stored is the channel volume, on a 0–64 scale. voiceVolume is what reaches the mixer voice,
    // where channel volume 64 shows as 127.
    struct Case {
        uint8_t parameter;
        int32_t stored;
        int32_t voiceVolume;
        int32_t afterSlideDown, afterSlideUp;
    } cases[] = {
        {0x00, 0, 0, 0, 1},
        {0x40, 64, 127, 63, 64},
        {0x41, 64, 127, 63, 64},
        {0xFF, 64, 127, 63, 64},
    };
    for (const Case& c : cases) {
        // Slide 0x01 lowers the volume by one per tick and 0x10 raises it by one. Parameter 0x00
        // therefore ends at 0 or 1, and every other case ends at 63 or stays capped at 64.
        for (uint8_t slide : {uint8_t(0x01), uint8_t(0x10)}) {
            SongFixture f(1, {4});
            f.addInstrument(std::vector<int16_t>(100, 0), LOOP_FORWARD, 0, 100, 32);
            f.set(0, 0, 0, 49, 1);
            f.set(0, 1, 0, 0, 0, 12, c.parameter);
            f.set(0, 2, 0, 0, 0, 10, slide);
            // At speed 2 the third tick() is row 1 tick 0. The sixth tick() is row 2 tick 1, the
            // only tick on which the slide acts.
            f.song.defaultSpeed = 2;
            f.start();
            f.tick();
            f.tick();
            f.tick(); // row 1, tick 0
            EXPECT_EQ(channels[0].volume, c.stored) << int(c.parameter);
            EXPECT_EQ(voices[0].volume, c.voiceVolume) << int(c.parameter);
            f.tick();
            f.tick(); // row 2, tick 0: the slide acts from tick 1 on
            f.tick();
            int32_t expected = slide == 0x01 ? c.afterSlideDown : c.afterSlideUp;
            EXPECT_EQ(channels[0].volume, expected)
                << int(c.parameter) << " then slide " << int(slide);
        }
    }
}

// Non-negative positions give a negative delta and negative positions a positive one. Position 32
// - p mirrors p, so both take table[p]; position 32 itself is out of range and is skipped. For p =
// 16, depth 128 gives -4 × 255 = -1020.
TEST(Effects, VibratoSineTableAndDeltas) {
    // Depth 128 makes the delta four times the table value.
    const int32_t table[17] = {0,   25,  49,  74,  97,  120, 142, 162, 181,
                               197, 212, 225, 236, 244, 251, 254, 255};
    for (int32_t p = 0; p <= 16; ++p) {
        for (int32_t position : {p, -p, 32 - p}) {
            if (position > 31) continue;
            TrackChannel ch{};
            ch.vibratoDepth = 128;
            ch.vibratoPos = int8_t(position);
            computeVibrato(&ch);
            int32_t expected = position >= 0 ? -4 * table[p] : 4 * table[p];
            EXPECT_EQ(ch.vibratoDelta, expected) << position;
            EXPECT_TRUE(ch.updateFlags & UPDATE_FREQUENCY);
        }
    }
    struct Case {
        int8_t position;
        int32_t delta;
    } cases[] = {{16, -116}, {-16, 116}, {0, 0}, {-32, 0}};
    // computeVibrato only reads the position and must never advance it. Positions 0 and -32 both
    // give a zero delta.
    for (const Case& c : cases) {
        TrackChannel ch{};
        ch.vibratoDepth = 15;
        ch.vibratoPos = c.position;
        computeVibrato(&ch);
        EXPECT_EQ(ch.vibratoDelta, c.delta) << int(c.position);
        EXPECT_EQ(ch.vibratoPos, c.position);
    }
}

// Positions wrap within -32..31. For example, 31 + 15 = 46 wraps to 46 - 64 = -18, and 28 + 4 = 32
// wraps to -32.
TEST(Effects, VibratoAdvanceWrapsWithinACycle) {
    struct Case {
        int8_t from;
        uint8_t speed;
        int8_t to;
    } cases[] = {{31, 15, -18}, {0, 4, 4}, {28, 4, -32}, {-32, 15, -17}, {-1, 1, 0}};
    for (const Case& c : cases) {
        TrackChannel ch{};
        ch.vibratoPos = c.from;
        ch.vibratoSpeed = c.speed;
        advanceVibrato(&ch);
        EXPECT_EQ(ch.vibratoPos, c.to) << int(c.from) << "+" << int(c.speed);
    }
}

// Each step is 4 × portaSpeed = 64. From 1712, one step down would pass 1700, so the period lands
// on the target and stays there. The frequency flag is still set on every call. From 1600, below
// the target, the step goes upward to 1664.
TEST(Effects, TonePortamentoStopsAtItsTargetAndFlagsEveryTick) {
    TrackChannel ch{};
    ch.period = 1712;
    ch.portaTarget = 1700;
    ch.portaSpeed = 0x10;
    for (int32_t t = 0; t < 3; ++t) {
        ch.updateFlags = 0;
        stepTonePortamento(&ch);
        EXPECT_EQ(ch.period, 1700);
        EXPECT_EQ(ch.updateFlags, UPDATE_FREQUENCY);
    }
    ch.period = 1600;
    stepTonePortamento(&ch);
    EXPECT_EQ(ch.period, 1664);
}

TEST(Effects, VolumeSlideFlagsEvenWhenNothingMoves) {
    TrackChannel ch{};
    ch.volume = 30;
    slideVolume(&ch);
    EXPECT_EQ(ch.volume, 30);
    EXPECT_EQ(ch.updateFlags, UPDATE_VOLUME);
}

// Field by field: the records have padding that copies need not keep.
auto channelFields(const TrackChannel& c) {
    return std::make_tuple(c.note, c.updateFlags, c.voice, c.index, c.period, c.volume, c.panning,
                           c.vibratoDelta, c.envelopeVolume, c.envelopePanning, c.fadeoutVolume,
                           c.keyOff, c.instrument, c.notePeriod, c.portaDownSpeed, c.portaUpSpeed,
                           c.volumeSlide, c.portaTarget, c.portaSpeed, c.vibratoPos, c.vibratoSpeed,
                           c.vibratoDepth);
}

auto voiceFields(const MixVoice& v) {
    return std::make_tuple(v.volume, v.panning, v.startOffset, v.sample != nullptr, v.leftVolume,
                           v.rightVolume, v.positionInt, v.positionFrac, v.stepFrac, v.stepInt,
                           v.direction, v.seenLeftVolume, v.seenRightVolume, v.currentLeftVolume,
                           v.currentRightVolume, v.rampStepLeft, v.rampStepRight, v.rampRemaining);
}

// Runs two rows of three ticks and returns the channel and voice as they end up.
struct Snapshot {
    TrackChannel channel;
    MixVoice voice;
};

// Plays two rows at speed 3, six ticks in all, and mixes 300 frames after each tick. Ramp,
// position and volume fields therefore advance the same way in every run, and any difference
// between runs comes from the second row's cell. The buffer holds 2000 stereo frames.
Snapshot playRows(Note second) {
    SongFixture f(1, {4});
    f.addInstrument(std::vector<int16_t>(100, 10), LOOP_FORWARD, 0, 100, 40, 90);
    f.set(0, 0, 0, 49, 1);
    f.at(0, 1, 0) = second;
    f.song.defaultSpeed = 3;
    f.start();
    std::vector<float> mix(2 * 2000);
    for (int32_t t = 0; t < 6; ++t) {
        f.tick();
        mixVoices(mix.data(), 300);
    }
    return Snapshot{channels[0], voices[0]};
}

// Compares two volume-column values, effects 0, 7, 8, 9 and 14 with parameter 0x37, and every
// effect from 16 to 35 except key-off with 0x9C. Each must leave the channel and the voice exactly
// as an empty second row leaves them.
TEST(Effects, UnplayedEffectsAndTheVolumeColumnChangeNothing) {
    Snapshot plain = playRows(Note{0, 0, 0, 0, 0});
    std::vector<Note> cells = {{0, 0, 0x50, 0, 0}, {0, 0, 0x1F, 0, 0}};
    for (uint8_t effect : {0, 7, 8, 9, 14}) cells.push_back(Note{0, 0, 0, effect, 0x37});
    for (uint8_t effect = 16; effect <= 35; ++effect) {
        if (effect != EFFECT_KEY_OFF) cells.push_back(Note{0, 0, 0, effect, 0x9C});
    }
    for (const Note& cell : cells) {
        Snapshot s = playRows(cell);
        EXPECT_TRUE(channelFields(s.channel) == channelFields(plain.channel))
            << "effect " << int(cell.effect) << " volume column " << int(cell.volumeColumn);
        EXPECT_TRUE(voiceFields(s.voice) == voiceFields(plain.voice))
            << "effect " << int(cell.effect) << " volume column " << int(cell.volumeColumn);
    }
}

} // namespace
