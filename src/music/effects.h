// The effect engine: the tick-0 and later-tick steps of the supported XM effects, the
// portamento, vibrato and volume-slide modulators. Effects change channels only; the
// sequencer pushes the result into the voices.
#pragma once

#include <cstdint>

struct Song;
struct TrackChannel;

// XM effect numbers as stored in a cell: digits 0..9, then letters A = 10 .. Z = 35.
enum : uint8_t {
    EFFECT_ARPEGGIO = 0,
    EFFECT_PORTA_UP = 1,
    EFFECT_PORTA_DOWN = 2,
    EFFECT_TONE_PORTA = 3,
    EFFECT_VIBRATO = 4,
    EFFECT_TONE_PORTA_VOLUME_SLIDE = 5,
    EFFECT_VIBRATO_VOLUME_SLIDE = 6,
    EFFECT_TREMOLO = 7,
    EFFECT_SET_PANNING = 8,
    EFFECT_SAMPLE_OFFSET = 9,
    EFFECT_VOLUME_SLIDE = 10,  // A
    EFFECT_POSITION_JUMP = 11, // B
    EFFECT_SET_VOLUME = 12,    // C
    EFFECT_PATTERN_BREAK = 13, // D
    EFFECT_EXTENDED = 14,      // E
    EFFECT_SPEED_TEMPO = 15,   // F
    EFFECT_KEY_OFF = 20,       // K
};

// Row-local state of the position effects: a pattern break after a position jump keeps the
// jump's order.
struct RowJumpState {
    bool jumpSeen;
};

// Tick-0 step of a cell's effect, run by processRow after note, instrument and key-off.
void applyRowEffect(Song* song, TrackChannel* channel, uint8_t effect, uint8_t parameter,
                    RowJumpState* jumps);

// Later-tick pass over every channel of the row being played (ticks 1..speed-1).
void processTickEffects(Song* song);

// Sets vibratoDelta from the position and depth; does not move the position.
void computeVibrato(TrackChannel* channel);
// Moves vibratoPos on by the speed, within -32..31.
void advanceVibrato(TrackChannel* channel);
// Moves period one step of 4 x portaSpeed toward portaTarget, never past it.
void stepTonePortamento(TrackChannel* channel);
// Applies the remembered volume slide: the high nibble raises to at most 64, else the low
// nibble lowers to at least 0.
void slideVolume(TrackChannel* channel);
