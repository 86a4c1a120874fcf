#include "music/song.h"

#include <cstdlib>

Sample emptySample = {};

// Every slot of the stand-in instrument leads to the empty sample, so a lookup through it
// never meets a null pointer.
Instrument emptyInstrument = {
    0,
    {&emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample},
    {},
    0,
    {},
    {},
    0,
    0,
    0,
    0,
};

void writeGuardFrame(Sample* sample) {
    uint32_t end = sample->loopStart + sample->loopLength;
    if (sample->loopKind == LOOP_FORWARD) {
        sample->data[end] = sample->data[sample->loopStart];
    } else if (sample->loopKind == LOOP_PINGPONG) {
        sample->data[end] = sample->data[end - 1];
    }
}

// Loops up to REPEATED_LOOP_LIMIT frames long are repeated to at least REPEATED_LOOP_FRAMES:
// a tick at a usual tempo and pitch then crosses the loop end within the repeats, and the
// copies stay small enough for every channel's to share the caches. Longer loops end
// seldom enough to wrap as they are.
const uint32_t REPEATED_LOOP_FRAMES = 2048;
const uint32_t REPEATED_LOOP_LIMIT = REPEATED_LOOP_FRAMES / 2;

void addFloatFrames(Sample* sample) {
    if (sample->data == nullptr || sample->floatData != nullptr) return;
    uint32_t frames = sampleStorageFrames(sample->length);
    uint32_t loop = sample->loopLength;
    uint32_t repeated = 0;
    if (sample->loopKind == LOOP_FORWARD && loop > 0 && loop <= REPEATED_LOOP_LIMIT &&
        uint64_t(sample->loopStart) + loop <= sample->length) {
        repeated = (REPEATED_LOOP_FRAMES + loop - 1) / loop * loop;
    }
    size_t total = size_t(frames) + (repeated > 0 ? repeated + SAMPLE_GUARD_FRAMES : 0);
    float* copy = static_cast<float*>(malloc(total * sizeof(float)));
    if (copy == nullptr) return;
    for (uint32_t k = 0; k < frames; ++k) copy[k] = float(sample->data[k]);
    for (size_t k = frames; k < total; ++k) {
        copy[k] = float(sample->data[sample->loopStart + (k - frames) % loop]);
    }
    sample->floatData = copy;
    sample->repeatedLoopFrames = repeated;
}
