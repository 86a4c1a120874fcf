// The full rules' volume column: set volume, slides and fine slides, vibrato speed and
// depth, set panning, panning slides and tone portamento.
#pragma once

#include <cstdint>

struct Song;
struct FullChannel;

// Volume column commands by their high nibble (0x10..0x50 set the volume).
enum : uint8_t {
    VOLUME_SLIDE_DOWN = 0x6,
    VOLUME_SLIDE_UP = 0x7,
    VOLUME_FINE_DOWN = 0x8,
    VOLUME_FINE_UP = 0x9,
    VOLUME_VIBRATO_SPEED = 0xA,
    VOLUME_VIBRATO = 0xB,
    VOLUME_SET_PANNING = 0xC,
    VOLUME_PANNING_LEFT = 0xD,
    VOLUME_PANNING_RIGHT = 0xE,
    VOLUME_TONE_PORTA = 0xF,
};

// Tick-0 step of the channel's volume column, before its effect's.
void fullVolumeColumnRow(FullChannel* channel);

// Later-tick step, before the effect's.
void fullVolumeColumnTick(Song* song, FullChannel* channel);
