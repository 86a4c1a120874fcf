// The full rules' effect column: every effect 0..F, the E commands, G, H, K, L, P, R, T and
// X1/X2, with the tick-0 step and the later-tick step of each, and the modulators the volume
// column shares (vibrato, tone portamento).
#pragma once

#include <cstdint>

struct Song;
struct FullChannel;

// Effect numbers beyond the demo's (effects.h): letters G.. as stored in a cell (A = 10).
enum : uint8_t {
    FULL_EFFECT_GLOBAL_VOLUME = 16,       // G
    FULL_EFFECT_GLOBAL_VOLUME_SLIDE = 17, // H
    FULL_EFFECT_ENVELOPE_POSITION = 21,   // L
    FULL_EFFECT_PANNING_SLIDE = 25,       // P
    FULL_EFFECT_MULTI_RETRIG = 27,        // R
    FULL_EFFECT_TREMOR = 29,              // T
    FULL_EFFECT_EXTRA_FINE_PORTA = 33,    // X
};

// E commands by their high nibble.
enum : uint8_t {
    EXTENDED_FINE_PORTA_UP = 0x1,
    EXTENDED_FINE_PORTA_DOWN = 0x2,
    EXTENDED_GLISSANDO = 0x3,
    EXTENDED_VIBRATO_WAVEFORM = 0x4,
    EXTENDED_FINETUNE = 0x5,
    EXTENDED_PATTERN_LOOP = 0x6,
    EXTENDED_TREMOLO_WAVEFORM = 0x7,
    EXTENDED_RETRIGGER = 0x9,
    EXTENDED_FINE_VOLUME_UP = 0xA,
    EXTENDED_FINE_VOLUME_DOWN = 0xB,
    EXTENDED_NOTE_CUT = 0xC,
    EXTENDED_NOTE_DELAY = 0xD,
    EXTENDED_PATTERN_DELAY = 0xE,
};

// Tick-0 step of the channel's effect, after its note and volume column.
void fullRowEffect(Song* song, FullChannel* channel);

// Step of the channel's effect on a later tick (tick counts from the row's start); also on
// the first tick of a row repeated by a pattern delay, as the tracker does.
void fullTickEffect(Song* song, FullChannel* channel, int32_t tick);

// Vibrato with the remembered speed and depth: outPeriod from realPeriod, then the phase
// moves on.
void fullVibrato(FullChannel* channel);

// The same swing without moving the phase on, for a row's first tick: libopenmpt sets the
// pitch there from the phase the last tick reached.
void fullVibratoInPlace(FullChannel* channel);

// One step toward the tone portamento target at the remembered speed.
void fullTonePortamento(Song* song, FullChannel* channel);

// The multi-retrigger's tick-0 step (it counts on the row's first tick too).
void fullMultiRetrig(Song* song, FullChannel* channel, bool firstTick);
