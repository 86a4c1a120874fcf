// An XM module described by its music (cells, samples as frames) and its serialisation:
// linear frequency table, one sample per instrument, no envelopes, no volume column. The
// bytes are laid out by xm_image.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

enum : uint8_t { XM_KEY_OFF = 97 };

enum class XmLoop { None, Forward, PingPong };

struct XmCell {
    uint8_t note;       // 0 none, 1..96, 97 key off
    uint8_t instrument; // 0 none, 1-based
    uint8_t effect;
    uint8_t param;
};

struct XmPattern {
    int32_t rowCount = 64;
    std::vector<XmCell> cells; // rowCount x channel count, row-major
};

struct XmSample {
    std::vector<int16_t> frames; // full 16-bit scale even when stored as 8 bits
    bool sixteenBit = true;
    XmLoop loop = XmLoop::None;
    uint32_t loopStart = 0; // frames
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    XmSample sample;
};

struct XmModule {
    std::string name;
    std::string tracker; // the file's tracker name field
    int32_t channelCount = 8;
    int32_t restartPosition = 0;
    int32_t defaultSpeed = 6;
    int32_t defaultBpm = 125;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Sizes the pattern for the module's channel count, all cells empty.
XmPattern emptyPattern(int32_t channelCount, int32_t rowCount);
XmCell& cellAt(XmPattern& pattern, int32_t channelCount, int32_t row, int32_t channel);

Bytes serialiseXm(const XmModule& module);
