// The mix's floats to 16-bit samples, the same on every mixer path.
#pragma once

#include <cstdint>

// What the 16-bit conversion had to clamp: samples whose rounded value leaves -32768..32767
// (and NaNs), and the loudest sample of each sign, from which the gain that would have kept
// every sample in range follows. Offline renders count it; the output thread does not.
struct ClipCount {
    int64_t samples = 0;
    int64_t clipped = 0;
    float highest = 0;
    float lowest = 0;
};

// Rounds 2 x frames floats to nearest-even and clamps them into 16-bit samples; with clips,
// also adds what it clamped to that count, in the same pass.
void convertToPcm16(int16_t* destination, const float* source, int32_t frames,
                    ClipCount* clips = nullptr);
