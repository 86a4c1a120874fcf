// XM files byte by byte: every field the player reads is set by hand, so a test can write a
// module that no tracker would (wrong counts, short data, odd header sizes), and a
// generator can write a correct one through xm_writer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "music/song.h"

enum : uint16_t {
    XM_VERSION_CURRENT = 0x0104, // patterns, then each instrument with its sample data
    XM_VERSION_1_03 = 0x0103,    // instruments (headers only), patterns, then all sample data
    XM_VERSION_1_02 = 0x0102,    // as 1.03, with a one-byte row count (rows - 1) in patterns
};

enum : uint8_t {
    XM_SAMPLE_DELTA = 0x00, // the reserved byte of a sample header: plain delta coding
    XM_SAMPLE_ADPCM = 0xAD, // 16 signed bytes of deltas, then one 4-bit index per frame
};

struct XmSampleImage {
    uint32_t lengthBytes = 0;
    uint32_t loopStartBytes = 0;
    uint32_t loopLengthBytes = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    uint8_t coding = XM_SAMPLE_DELTA; // the header's reserved byte
    std::string name;
    std::vector<uint8_t> data; // written as is, whatever lengthBytes says
};

// An envelope as the instrument header holds it: twelve (tick, value) pairs, then the
// counts and flags, each written wherever the format puts it.
struct XmEnvelopeImage {
    uint16_t points[2 * ENVELOPE_POINTS] = {}; // tick, value, tick, value...
    uint8_t pointCount = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t flags = 0; // ENVELOPE_* bits
};

struct XmInstrumentImage {
    std::string name;
    std::vector<XmSampleImage> samples;
    int32_t declaredSampleCount = -1; // -1: samples.size()
    uint32_t headerSize = 0;          // 0: 29 without samples, 263 with
    // Bytes each sample header takes in the file, zero-padded past the 40 the fields use or
    // cut short before them; the header field says the same unless declared otherwise.
    uint32_t sampleHeaderSize = 40;
    int64_t declaredSampleHeaderSize = -1; // -1: sampleHeaderSize
    uint8_t sampleMap[NOTES_PER_INSTRUMENT] = {};
    XmEnvelopeImage volumeEnvelope;
    XmEnvelopeImage panningEnvelope;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
};

struct XmPatternImage {
    uint16_t rows = 1;
    std::vector<uint8_t> packed;
    int32_t declaredPackedSize = -1; // -1: packed.size()
    // The header's length field, and the bytes the header takes when that is more than its
    // fields (zero-padded). 0: the fields' own size, 9 (8 in version 1.02).
    uint32_t headerLength = 0;
};

struct XmImage {
    std::string name;
    std::string tracker;
    uint16_t version = XM_VERSION_CURRENT; // below 1.04 the older layout is written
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

// Appends the ADPCM form of 8-bit sample values: the 16 deltas, then for each value the
// index of the delta that comes closest to it from the previous one (low nibble first).
// Values that move by a step of the table come back exactly.
void putAdpcm(Bytes& out, const std::vector<int8_t>& values, const int8_t (&deltas)[16]);
