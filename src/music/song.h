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
    // Channels of a song, and so voices of the mixer: channel i drives voice i.
    MAX_CHANNELS = 32,
    MAX_ORDERS = 256,
    // Samples an instrument may have for the demo's rules: the loader refuses more and the
    // lookup takes a higher slot as the empty sample.
    MAX_SAMPLES_PER_INSTRUMENT = 16,
    // Samples an instrument may have for the full rules, and so the slots an Instrument has.
    MAX_INSTRUMENT_SAMPLES = 32,
    ENVELOPE_POINTS = 12,
    NOTES_PER_INSTRUMENT = 96,
    SAMPLE_GUARD_FRAMES = 8,
};

// Song::flags bits, as in the file's header.
enum : uint16_t {
    XM_FLAG_LINEAR_TABLE = 1 << 0, // linear periods; clear: Amiga periods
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

// How a song is played, chosen when it is loaded and kept by the Song. DEMO is the demo's own
// subset (its loader, tick engine and effects exactly as the demo has always played them);
// FULL is the XM format as its tracker plays it: every effect, the volume column, envelopes
// and auto-vibrato, and the file layouts and header sizes real modules carry.
enum class SongRules : uint8_t {
    DEMO,
    FULL,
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
    int16_t* data; // sampleStorageFrames(length) frames, owned; null when length is 0
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;
    uint8_t volume;
    int8_t finetune;
    int32_t panning;
    uint8_t bitWidth;
    uint8_t loopKind;
    int8_t relativeNote;
    // The same sampleStorageFrames(length) frames as floats, owned, for the widest mixing
    // path; null when absent (samples built by hand, or no memory for it): the mixer then
    // reads data.
    float* floatData;
    // A short forward loop is also kept as floats played over and over: floatData goes on
    // after its sampleStorageFrames(length) frames with this many frames of whole loop passes
    // and SAMPLE_GUARD_FRAMES more, so that a constant-gain run can cross many loop ends in
    // one go. 0: floatData ends with its own frames.
    uint32_t repeatedLoopFrames;
};

// Envelope flag bits, as in the file's instrument header.
enum : uint8_t {
    ENVELOPE_ON = 1 << 0,
    ENVELOPE_SUSTAIN = 1 << 1,
    ENVELOPE_LOOP = 1 << 2,
};

// A volume or panning envelope as the file holds it; only the full rules read it.
struct Envelope {
    uint16_t tick[ENVELOPE_POINTS];  // x: ticks from the note's start
    uint16_t value[ENVELOPE_POINTS]; // y: 0..64 (panning 32 is the centre)
    uint8_t pointCount;
    uint8_t sustainPoint;
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t flags; // ENVELOPE_* bits
};

struct Instrument {
    int32_t sampleCount;
    Sample* samples[MAX_INSTRUMENT_SAMPLES]; // beyond sampleCount: &emptySample
    uint8_t sampleMap[NOTES_PER_INSTRUMENT];
    uint16_t fadeout; // the file's value doubled
    // Read for the full rules only; zero for the demo's.
    Envelope volumeEnvelope;
    Envelope panningEnvelope;
    uint8_t vibratoType; // auto-vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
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
    uint16_t flags; // XM_FLAG_* bits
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
    SongRules rules;
    // Set by the full rules while the row being played is played again by a pattern loop or
    // a pattern delay: a scan for the end of one pass does not take it as a return.
    bool replayingRow;
};

// Shared all-zero stand-ins for unused sample slots and out-of-range instrument numbers.
// They belong to the player and are never freed.
extern Sample emptySample;
extern Instrument emptyInstrument;

// Frames a sample's data holds: its length plus the guard frames that interpolation may
// read past the loop end or the last frame.
inline uint32_t sampleStorageFrames(uint32_t length) {
    return length + SAMPLE_GUARD_FRAMES;
}

// Writes the frame just after the loop (the guard frame that interpolation reads there):
// the loop start for a forward loop, the loop's last frame for ping-pong, nothing without
// a loop. data holds sampleStorageFrames(length) frames and the loop lies within length.
void writeGuardFrame(Sample* sample);

// Gives a loaded sample its floatData (guard frame included), with a short forward loop's
// repeats after it; leaves it null when memory is short, which only costs speed.
void addFloatFrames(Sample* sample);
