// The loaded module: static part as read from the file, plus the song-level playback fields
// that startPlayback resets and the output thread drives.
#pragma once

#include <cstdint>

struct Song;
typedef void (*TickHandler)(Song* song);

// Provides final (not delta) sample values instead of the file's data: buffer (zero-filled,
// at least byteCount + 16 bytes), byteCount, bit width 8 or 16, instrument and sample
// numbers counted from 0.
typedef void (*SampleLoader)(void* buffer, int32_t byteCount, int32_t bitWidth, int32_t instrument,
                             int32_t sample);

enum : int32_t {
    MAX_CHANNELS = 32,
    MAX_ORDERS = 256,
    MAX_SAMPLES_PER_INSTRUMENT = 16,
    NOTES_PER_INSTRUMENT = 96,
    SAMPLE_GUARD_FRAMES = 8,
};

enum : uint8_t {
    LOOP_NONE = 1,
    LOOP_FORWARD = 2,
    LOOP_PINGPONG = 4,
};

enum : uint8_t {
    NOTE_NONE = 0,
    NOTE_KEY_OFF = 255,
};

struct Note {
    uint8_t note;       // 0 none, 1..96, 255 key off
    uint8_t instrument; // 0 none, 1..128
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t effectParam;
};

struct Pattern {
    int32_t rowCount;
    Note* cells; // rowCount x channelCount, row-major; owned
};

struct Sample {
    int16_t* data; // length + 8 frames, owned; null when length is 0
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;
    uint8_t volume;
    int8_t finetune;
    int32_t panning;
    uint8_t bitWidth;
    uint8_t loopKind;
    int8_t relativeNote;
};

struct Instrument {
    int32_t sampleCount;
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT]; // beyond sampleCount: &emptySample
    uint8_t sampleMap[NOTES_PER_INSTRUMENT];
    uint16_t fadeout; // the file's value doubled
};

struct Song {
    Pattern* patterns;       // patternSlotCount records, owned
    Instrument* instruments; // instrumentCount records, owned
    int32_t samplesLeftInTick;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternSlotCount;
    int16_t instrumentCount;
    uint16_t flags; // bit 0: linear frequency table
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orders[MAX_ORDERS];
    uint8_t defaultGlobalVolume;
    int32_t globalVolume;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t orderPos;
    int32_t nextRow;
    int32_t nextOrder;
    TickHandler tickHandler;
    SampleLoader sampleLoader;
};

// Shared all-zero stand-ins for unused sample slots and out-of-range instrument numbers.
// They belong to the player and are never freed.
extern Sample emptySample;
extern Instrument emptyInstrument;
