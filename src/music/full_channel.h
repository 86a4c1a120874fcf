// The full rules' channel state and the song-wide state of their row sequencing, shared by the
// tick procedure, the effects, the volume column and the envelopes. Periods are in the
// tracker's units: 64 per semitone on the linear table, four times the Amiga period on the
// other.
#pragma once

#include <cstdint>

#include "music/song.h"

struct Song;

// Where an envelope stands for one channel: the tick position it is read at next.
struct EnvelopeState {
    int32_t position;
    // The tracker's key-off never frees a panning envelope that has already stopped at its
    // sustain point: it stays there for good.
    bool heldForGood;
};

struct FullChannel {
    // The cell of the row being played, kept for the later ticks (note delay, retrigger).
    uint8_t rowNote;
    uint8_t rowInstrument;
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t parameter;

    // The instrument number the cells named last (1..128, 0 none) and what the last note
    // took from it: envelopes come from instrument, sound from sample.
    uint8_t instrumentNumber;
    const Instrument* instrument;
    const Sample* sample;
    uint8_t note; // last note played, 1..96; 0 none yet
    int32_t relativeNote;
    int32_t finetune;       // -128..127
    int32_t defaultVolume;  // the sample's, recalled by an instrument number
    int32_t defaultPanning; // likewise

    // Pitch: realPeriod is what slides move, outPeriod adds vibrato and arpeggio,
    // finalPeriod adds auto-vibrato and is what the voice plays.
    int32_t realPeriod;
    int32_t outPeriod;
    int32_t finalPeriod;
    int32_t wantPeriod;     // tone portamento target; kept when a row gives no note
    uint8_t portaDirection; // 0 none, 1 up in period (or reached), 2 down in period
    int32_t portaSpeed;     // in period units per tick

    // Volume 0..64 and panning 0..255: real is what slides move, out adds tremolo/tremor.
    int32_t realVolume;
    int32_t outVolume;
    int32_t outPanning;

    // Effect memories: FastTracker 2 keeps most of them apart.
    uint8_t portaUpSpeed;
    uint8_t portaDownSpeed;
    uint8_t finePortaUpSpeed;
    uint8_t finePortaDownSpeed;
    uint8_t extraFinePortaUpSpeed;
    uint8_t extraFinePortaDownSpeed;
    uint8_t volumeSlideSpeed; // A, 5 and 6 share it
    uint8_t fineVolumeUpSpeed;
    uint8_t fineVolumeDownSpeed;
    uint8_t panningSlideSpeed;
    uint8_t globalVolumeSlideSpeed;
    uint8_t sampleOffset;
    uint8_t retrigSpeed;
    uint8_t retrigVolume;
    uint8_t retrigCount;
    uint8_t tremorParameter;
    uint8_t tremorPosition; // high bit: on phase; low bits: ticks left in the phase
    uint8_t vibratoPosition;
    uint8_t vibratoSpeed; // phase steps of 256 a cycle
    uint8_t vibratoDepth;
    uint8_t tremoloPosition;
    uint8_t tremoloSpeed;
    uint8_t tremoloDepth;
    uint8_t waveControl; // low nibble vibrato waveform, high nibble tremolo's (bit 2: no retrigger)
    uint8_t glissando;
    uint8_t loopRow;
    uint8_t loopCount;

    // Envelopes, fadeout and auto-vibrato.
    bool keyHeld;          // false after a key-off: sustain points are left and fadeout runs
    int32_t fadeoutVolume; // 65536 full
    int32_t fadeoutSpeed;
    EnvelopeState volumeEnvelope;
    EnvelopeState panningEnvelope;
    int32_t envelopeVolume;  // 0..64 << 8
    int32_t envelopePanning; // 0..64 << 8, 32 << 8 the centre
    uint8_t autoVibratoPosition;
    int32_t autoVibratoAmplitude; // depth << 8 at full sweep
    int32_t autoVibratoSweep;

    // For the push into the voice.
    bool trigger;
    bool setLevel; // volume or panning set outright this tick, not slid: a quick change
    uint32_t startOffset;
};

// Row sequencing shared by all channels, in the tracker's own terms.
struct FullSequence {
    int32_t breakRow;        // where the next pattern (or a loop) starts
    bool positionJump;       // a B or D asks for the next order
    bool loopJump;           // an E6x jumps back within the pattern
    int32_t jumpOrder;       // the order a B names, -1 for the next
    int32_t patternDelay;    // EEx of this row, plus one
    int32_t delayLeft;       // repeats of the row still to come, plus one
    int32_t loopReplayOrder; // order whose rows up to loopReplayRow an E6x loop replays
    int32_t loopReplayRow;
};

extern FullChannel fullChannels[MAX_CHANNELS];
extern FullSequence fullSequence;

// Note period under the song's table for a 0-based real note and a finetune, or -1 when the
// note lies outside the table (the tracker then leaves the period as it was).
int32_t fullNotePeriod(const Song* song, int32_t realNote, int32_t finetune);

// The period of the note semitones above the one nearest to period, for arpeggio and
// glissando.
int32_t fullRelocatePeriod(const Song* song, const FullChannel* channel, int32_t period,
                           int32_t semitones);

// Starts note (1..96) on the channel with the sample its instrument maps it to, or the last
// note again when note is 0; a key-off note releases the key instead. The effect decides
// finetune (E5x) and sample offset (9xx).
void fullStartNote(Song* song, FullChannel* channel, uint8_t note, uint8_t effect,
                   uint8_t parameter);
// Volume and panning back to the playing sample's defaults.
void fullResetVolumes(FullChannel* channel);
// Restarts envelopes, fadeout, auto-vibrato and the waveforms for a new note.
void fullTriggerInstrument(FullChannel* channel);
// Releases the key: envelopes leave their sustain, or the note falls silent without a
// volume envelope.
void fullKeyOff(FullChannel* channel);
