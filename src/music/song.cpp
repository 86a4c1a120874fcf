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
