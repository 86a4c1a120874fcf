// The benchmark modules' XM writer: a module as plain tables, written as an XM file with
// every cell packed in full, one sample per instrument and no envelopes.
#pragma once

#include <cstdint>
#include <vector>

struct BenchCell {
    uint8_t note; // 0 none, 1..96, 97 key off
    uint8_t instrument;
    uint8_t effect;
    uint8_t param;
};

struct BenchSample {
    std::vector<int16_t> frames; // full 16-bit scale; stored as 8 bits unless sixteenBit
    bool sixteenBit = true;
    uint8_t loopType = 0;   // 0 none, 1 forward, 2 ping-pong
    uint32_t loopStart = 0; // frames
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct BenchModule {
    const char* name = "";
    int32_t channels = 32;
    int32_t rows = 64;
    int32_t speed = 6;
    int32_t bpm = 125;
    std::vector<uint8_t> orders;
    std::vector<std::vector<BenchCell>> patterns; // rows x channels, row-major
    std::vector<BenchSample> samples;             // instrument i + 1 plays samples[i]
};

bool writeBenchXm(const char* path, const BenchModule& module);
