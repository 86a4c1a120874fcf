// The software mixer: one voice per channel, linear interpolation, gain ramps, loop handling
// (the conversion of its floats to 16-bit samples is pcm16.h). It knows voices and samples
// only, never patterns or channels.
#pragma once

#include <cstdint>

#include "music/song.h"

struct MixVoice {
    int32_t volume;       // 0..255, from which the target gains are derived
    int32_t panning;      // 0..255, 128 centre
    int32_t startOffset;  // frame the next trigger starts at; consumed by the trigger
    const Sample* sample; // null: silent
    uint8_t leftVolume;   // target gains 0..255
    uint8_t rightVolume;
    int32_t positionInt; // 32.32 play position in sample frames
    uint32_t positionFrac;
    uint32_t stepFrac; // 32.32 step per output frame
    int32_t stepInt;
    int32_t direction;      // 1 forward; anything else backward
    uint8_t seenLeftVolume; // target of the running ramp
    uint8_t seenRightVolume;
    uint8_t currentLeftVolume; // gains in force
    uint8_t currentRightVolume;
    float rampStepLeft;
    float rampStepRight;
    int32_t rampRemaining;
    // Exact gains in force while a ramp runs (currentLeftVolume/currentRightVolume hold them
    // rounded); carried across calls so that a render's split into calls never changes it.
    float rampGainLeft;
    float rampGainRight;
    // Frames the next change of target gains is spread over; 0 takes rampLength.
    int32_t gainRampFrames;
};

// Voice i belongs to channel i.
extern MixVoice voices[MAX_CHANNELS];

// Idles every voice: no sample, no gains, no ramp, and a step of 1.0 so none is ever zero.
// Voices point into a song's samples; none may survive the song it came from.
void silenceVoices();

// Set by the output stage for its rate (128 frames at 44100 Hz).
extern int32_t rampLength;
extern float rampReciprocal;

// Adds frames output frames of every voice into destination (left, right floats) and
// advances the voices. Not reentrant: only the block fill's thread calls it.
void mixVoices(float* destination, int32_t frames);

// The mixer's constant-gain path: plain (every x86-64 and other processor), or the wider
// vector units that the processor has, chosen at start-up. All give the same samples.
enum MixPath : int32_t { MIX_PLAIN, MIX_AVX2, MIX_AVX512 };

// Uses the widest path up to widest that the processor has, and returns it. For tests and
// benchmarks; not to be called while a block is being mixed.
MixPath setMixPath(MixPath widest);

// The path in use.
MixPath activeMixPath();
