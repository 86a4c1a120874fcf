#include "music/song.h"

#include <cstdlib>

Sample emptySample = {};

// Every slot of the stand-in instrument leads to the empty sample, so a lookup through it
// never meets a null pointer.
Instrument emptyInstrument = {
    0,
    {&emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample, &emptySample, &emptySample,
     &emptySample, &emptySample, &emptySample, &emptySample},
    {},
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

void addFloatFrames(Sample* sample) {
    if (sample->data == nullptr || sample->floatData != nullptr) return;
    uint32_t frames = sampleStorageFrames(sample->length);
    float* copy = static_cast<float*>(malloc(size_t(frames) * sizeof(float)));
    if (copy == nullptr) return;
    for (uint32_t k = 0; k < frames; ++k) copy[k] = float(sample->data[k]);
    sample->floatData = copy;
}
