#include "music/song.h"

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
