// A 16-bit stereo PCM WAV file written as it grows; the sizes are filled in on close.
#pragma once

#include <cstdint>
#include <cstdio>

struct WavWriter {
    FILE* file;
    uint32_t dataBytes;
    bool failed;
};

// False when the file cannot be created.
bool openWav(WavWriter* wav, const char* path, uint32_t rate);
void writeWavFrames(WavWriter* wav, const int16_t* samples, int32_t frames);
// Completes the header and closes; false if any write failed.
bool closeWav(WavWriter* wav);
