// XM files byte by byte: every field the player reads is set by hand, so a test can write a
// module that no tracker would (wrong counts, short data, odd header sizes), and a
// generator can write a correct one through xm_writer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "music/song.h"

struct XmSampleImage {
    uint32_t lengthBytes = 0;
    uint32_t loopStartBytes = 0;
    uint32_t loopLengthBytes = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
    std::vector<uint8_t> data; // written as is, whatever lengthBytes says
};

struct XmInstrumentImage {
    std::string name;
    std::vector<XmSampleImage> samples;
    int32_t declaredSampleCount = -1; // -1: samples.size()
    uint32_t headerSize = 0;          // 0: 29 without samples, 263 with
    uint8_t sampleMap[NOTES_PER_INSTRUMENT] = {};
    uint16_t fadeout = 0;
};

struct XmPatternImage {
    uint16_t rows = 1;
    std::vector<uint8_t> packed;
    int32_t declaredPackedSize = -1; // -1: packed.size()
};

struct XmImage {
    std::string name;
    std::string tracker;
    uint16_t songLength = 1;
    uint16_t restartPosition = 0;
    uint16_t channelCount = 1;
    uint16_t flags = XM_FLAG_LINEAR_TABLE;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders = {0};
    uint32_t headerSize = 276;
    int32_t declaredPatternCount = -1;    // -1: patterns.size()
    int32_t declaredInstrumentCount = -1; // -1: instruments.size()
    std::vector<XmPatternImage> patterns = {XmPatternImage{}};
    std::vector<XmInstrumentImage> instruments;
};

// The image as an XM file: the fields the player reads, the names, zeros where it skips.
// A header size larger than the fields written is padded with zeros up to it.
Bytes writeXm(const XmImage& xm);
