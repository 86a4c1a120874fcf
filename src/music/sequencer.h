// The tick engine: rows, channels, periods, tempo, and the push of channel state into voices.
#pragma once

#include <cstdint>

#include "music/song.h"

struct MixVoice;

enum : uint8_t {
    UPDATE_FREQUENCY = 1 << 0,
    UPDATE_VOLUME = 1 << 1,
    UPDATE_PANNING = 1 << 2,
    UPDATE_TRIGGER = 1 << 3,
};

struct TrackChannel {
    uint8_t note; // 0-based
    uint8_t updateFlags;
    MixVoice* voice;
    int32_t index;
    int32_t period;
    int32_t volume;
    int32_t panning;
    int32_t vibratoDelta;
    int32_t envelopeVolume;
    int32_t envelopePanning;
    int32_t fadeoutVolume;
    uint8_t keyOff;
    uint8_t instrument; // 0-based
    int32_t notePeriod;
    uint8_t portaDownSpeed;
    uint8_t portaUpSpeed;
    uint8_t volumeSlide;
    int32_t portaTarget;
    uint8_t portaSpeed;
    int8_t vibratoPos;
    uint8_t vibratoSpeed;
    uint8_t vibratoDepth;
};

extern TrackChannel channels[MAX_CHANNELS];

// Output frames per second the tick engine computes steps and tick lengths for.
extern uint32_t outputRate;

void processTick(Song* song);
void processRow(Song* song);
void applyToVoice(TrackChannel* channel, const Sample* sample, Song* song);
void resetForInstrument(TrackChannel* channel, const Sample* sample);
int32_t amigaPeriod(int32_t note, int32_t finetune);
void setTempo(Song* song, int32_t bpm);

// The cells of the row being played (row-major, channelCount of them), or null when that row
// has none: no pattern at the order position, no cells, a row outside the pattern.
const Note* currentRowCells(const Song* song);

// The instrument and sample a channel plays from its instrument and note, falling back to the
// empty instrument and empty sample.
const Sample* channelSample(const Song* song, const TrackChannel* channel,
                            const Instrument** instrument);

// Frequency in Hz of a period (plus a vibrato offset) under the song's table, before the
// 100 Hz floor and the mixer's ceiling.
double periodFrequency(const Song* song, int32_t period, int32_t delta);
