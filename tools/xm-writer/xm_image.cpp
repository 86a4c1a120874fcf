#include "xm_image.h"

namespace {

enum : uint32_t {
    MODULE_FIELDS_SIZE = 276, // counted from offset 60, order table included
    PATTERN_HEADER_SIZE = 9,
    INSTRUMENT_HEADER_WITHOUT_SAMPLES = 29,
    INSTRUMENT_HEADER_WITH_SAMPLES = 263,
    SAMPLE_HEADER_SIZE = 40,
    XM_VERSION = 0x0104,
};

void putZeros(Bytes& out, size_t count) {
    out.insert(out.end(), count, 0);
}

void putPattern(Bytes& out, const XmPatternImage& pattern) {
    putU32(out, PATTERN_HEADER_SIZE);
    putU8(out, 0); // packing type
    putU16(out, pattern.rows);
    putU16(out, pattern.declaredPackedSize >= 0 ? uint32_t(pattern.declaredPackedSize)
                                                : uint32_t(pattern.packed.size()));
    out.insert(out.end(), pattern.packed.begin(), pattern.packed.end());
}

void putSampleHeader(Bytes& out, const XmSampleImage& sample) {
    putU32(out, sample.lengthBytes);
    putU32(out, sample.loopStartBytes);
    putU32(out, sample.loopLengthBytes);
    putU8(out, sample.volume);
    putU8(out, uint8_t(sample.finetune));
    putU8(out, sample.type);
    putU8(out, sample.panning);
    putU8(out, uint8_t(sample.relativeNote));
    putU8(out, 0); // plain delta coding
    putText(out, sample.name.c_str(), 22);
}

// Envelopes, their settings and auto-vibrato stay zero; the header size pads the rest.
void putInstrument(Bytes& out, const XmInstrumentImage& instrument) {
    size_t start = out.size();
    uint32_t count = instrument.declaredSampleCount >= 0 ? uint32_t(instrument.declaredSampleCount)
                                                         : uint32_t(instrument.samples.size());
    uint32_t size = instrument.headerSize ? instrument.headerSize
                                          : (count ? INSTRUMENT_HEADER_WITH_SAMPLES
                                                   : INSTRUMENT_HEADER_WITHOUT_SAMPLES);
    putU32(out, size);
    putText(out, instrument.name.c_str(), 22);
    putU8(out, 0); // instrument type
    putU16(out, count);
    if (count) {
        putU32(out, SAMPLE_HEADER_SIZE);
        out.insert(out.end(), instrument.sampleMap, instrument.sampleMap + NOTES_PER_INSTRUMENT);
        putZeros(out, 96 + 14); // envelope points, then their counts, sustain and loop points
        putU16(out, instrument.fadeout);
    }
    if (out.size() < start + size) putZeros(out, start + size - out.size());
    for (const XmSampleImage& sample : instrument.samples) putSampleHeader(out, sample);
    for (const XmSampleImage& sample : instrument.samples) {
        out.insert(out.end(), sample.data.begin(), sample.data.end());
    }
}

} // namespace

Bytes writeXm(const XmImage& xm) {
    Bytes out;
    putText(out, "Extended Module: ", 17);
    putText(out, xm.name.c_str(), 20);
    putU8(out, 0x1A);
    putText(out, xm.tracker.c_str(), 20);
    putU16(out, XM_VERSION);
    putU32(out, xm.headerSize);
    putU16(out, xm.songLength);
    putU16(out, xm.restartPosition);
    putU16(out, xm.channelCount);
    putU16(out, xm.declaredPatternCount >= 0 ? uint32_t(xm.declaredPatternCount)
                                             : uint32_t(xm.patterns.size()));
    putU16(out, xm.declaredInstrumentCount >= 0 ? uint32_t(xm.declaredInstrumentCount)
                                                : uint32_t(xm.instruments.size()));
    putU16(out, xm.flags);
    putU16(out, xm.speed);
    putU16(out, xm.bpm);
    for (size_t i = 0; i < MAX_ORDERS; i++) putU8(out, i < xm.orders.size() ? xm.orders[i] : 0);
    if (xm.headerSize > MODULE_FIELDS_SIZE) putZeros(out, xm.headerSize - MODULE_FIELDS_SIZE);
    for (const XmPatternImage& pattern : xm.patterns) putPattern(out, pattern);
    for (const XmInstrumentImage& instrument : xm.instruments) putInstrument(out, instrument);
    return out;
}
