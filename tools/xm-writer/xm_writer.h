// An XM module described by its music (cells, samples as frames) and its serialisation.
// By default: linear frequency table, one sample per instrument, no envelopes, no volume
// column; each can be asked for. The bytes are laid out by xm_image.h.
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
    uint8_t volume = 0; // the volume column as the file holds it; 0 empty
};

struct XmPattern {
    int32_t rowCount = 64;
    std::vector<XmCell> cells; // rowCount x channel count, row-major
};

struct XmSample {
    std::vector<int16_t> frames; // full 16-bit scale even when stored as 8 bits
    bool sixteenBit = true;
    // Stored in ModPlug's 4-bit ADPCM (8-bit samples only): each frame's high byte moves from
    // the previous by the nearest of a fixed set of steps, so only frames whose high bytes
    // move by 0, +-1, +-2, +-4 ... +-64 (or -128) come back exactly.
    bool adpcm = false;
    XmLoop loop = XmLoop::None;
    uint32_t loopStart = 0; // frames
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmEnvelopePoint {
    uint16_t tick;
    uint16_t value; // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points; // at most 12
    bool on = false;
    bool sustain = false;
    bool loop = false;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
};

struct XmInstrument {
    std::string name;
    XmSample sample;                   // sample 0
    std::vector<XmSample> moreSamples; // samples 1, 2, ...
    // The sample each note 1..96 plays (0: sample); all zeros without more samples.
    uint8_t sampleMap[96] = {};
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0; // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0; // as the file holds it
};

struct XmModule {
    std::string name;
    std::string tracker; // the file's tracker name field
    // 0x0104; 0x0103 and 0x0102 write the older layout (instruments before patterns).
    uint16_t version = 0x0104;
    bool linearTable = true; // false: Amiga periods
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
