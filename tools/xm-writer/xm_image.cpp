/*
 * Serialises an XmImage into XM file bytes, in the order the player reads its fields. writeXm
 * writes the module header and order table, then picks a layout by version. Below 1.04 it writes
 * every instrument's headers, then the patterns, then all sample data. From 1.04 on it writes the
 * patterns, then each instrument's headers followed at once by its samples' data. A declared count
 * or size that is set (0 or more, or nonzero for header sizes) replaces the one taken from the
 * vectors, so the header fields can disagree with what follows. putAdpcm is a separate encoder
 * that builds ADPCM sample data.
 */
#include "xm_image.h"

#include <cstdlib>

namespace {

enum : uint32_t {
    // Offset 60 is 17 + 20 + 1 + 20 + 2 bytes into the file, where the header size field starts.
    // From there the fields take 4 + 8×2 = 20 bytes, then the order table.
    MODULE_FIELDS_SIZE = 276, // counted from offset 60, order table included
    PATTERN_HEADER_SIZE = 9,
    PATTERN_HEADER_SIZE_1_02 = 8,
    INSTRUMENT_HEADER_WITHOUT_SAMPLES = 29,
    INSTRUMENT_HEADER_WITH_SAMPLES = 263,
    SAMPLE_HEADER_SIZE = 40,
};

void putZeros(Bytes& out, size_t count) {
    out.insert(out.end(), count, 0);
}

// When headerLength is 0 the length field gets the fields' own size. A nonzero headerLength
// smaller than the fields still has every field written in full; only a larger one adds padding.
void putPattern(Bytes& out, const XmPatternImage& pattern, uint16_t version) {
    size_t start = out.size();
    bool oneByteRows = version <= XM_VERSION_1_02;
    uint32_t fields = oneByteRows ? PATTERN_HEADER_SIZE_1_02 : PATTERN_HEADER_SIZE;
    putU32(out, pattern.headerLength ? pattern.headerLength : fields);
    putU8(out, 0); // packing type
    if (oneByteRows) {
        // The older layouts store rows - 1 in one byte, so 64 rows gives 63; 0 rows wraps to 255.
        putU8(out, uint32_t(pattern.rows - 1));
    } else {
        putU16(out, pattern.rows);
    }
    // Only the low 16 bits of the packed size reach the file.
    putU16(out, pattern.declaredPackedSize >= 0 ? uint32_t(pattern.declaredPackedSize)
                                                : uint32_t(pattern.packed.size()));
    if (out.size() < start + pattern.headerLength) {
        putZeros(out, start + pattern.headerLength - out.size());
    }
    out.insert(out.end(), pattern.packed.begin(), pattern.packed.end());
}

// The header is built in its own buffer so the resize can both zero-pad past the 40 bytes of
// fields and cut them short. A size of 30, for instance, keeps only the first 8 bytes of the name.
void putSampleHeader(Bytes& out, const XmSampleImage& sample, uint32_t size) {
    Bytes header;
    putU32(header, sample.lengthBytes);
    putU32(header, sample.loopStartBytes);
    putU32(header, sample.loopLengthBytes);
    putU8(header, sample.volume);
    putU8(header, uint8_t(sample.finetune));
    putU8(header, sample.type);
    putU8(header, sample.panning);
    putU8(header, uint8_t(sample.relativeNote));
    putU8(header, sample.coding);
    putText(header, sample.name.c_str(), 22);
    header.resize(size, 0);
    out.insert(out.end(), header.begin(), header.end());
}

void putEnvelopePoints(Bytes& out, const XmEnvelopeImage& envelope) {
    for (uint16_t value : envelope.points) putU16(out, value);
}

// The instrument header and its sample headers; the sample data comes separately, right
// after in the current layout, after the patterns in the older one.
void putInstrumentHeaders(Bytes& out, const XmInstrumentImage& instrument) {
    size_t start = out.size();
    uint32_t count = instrument.declaredSampleCount >= 0 ? uint32_t(instrument.declaredSampleCount)
                                                         : uint32_t(instrument.samples.size());
    // The declared count, not samples.size(), picks the default header size, so declaring samples
    // on an instrument with none still gives 263.
    uint32_t size = instrument.headerSize ? instrument.headerSize
                                          : (count ? INSTRUMENT_HEADER_WITH_SAMPLES
                                                   : INSTRUMENT_HEADER_WITHOUT_SAMPLES);
    putU32(out, size);
    putText(out, instrument.name.c_str(), 22);
    putU8(out, 0); // instrument type
    putU16(out, count);
    if (count) {
        // The sample header size field and everything after it exist only when the count is
        // nonzero; a zero count leaves just the 29 bytes.
        putU32(out, instrument.declaredSampleHeaderSize >= 0
                        ? uint32_t(instrument.declaredSampleHeaderSize)
                        : instrument.sampleHeaderSize);
        out.insert(out.end(), instrument.sampleMap, instrument.sampleMap + NOTES_PER_INSTRUMENT);
        const XmEnvelopeImage& volume = instrument.volumeEnvelope;
        const XmEnvelopeImage& panning = instrument.panningEnvelope;
        // All the point values of both envelopes are written whatever pointCount says.
        putEnvelopePoints(out, volume);
        putEnvelopePoints(out, panning);
        putU8(out, volume.pointCount);
        putU8(out, panning.pointCount);
        putU8(out, volume.sustainPoint);
        putU8(out, volume.loopStart);
        putU8(out, volume.loopEnd);
        putU8(out, panning.sustainPoint);
        putU8(out, panning.loopStart);
        putU8(out, panning.loopEnd);
        putU8(out, volume.flags);
        putU8(out, panning.flags);
        putU8(out, instrument.vibratoType);
        putU8(out, instrument.vibratoSweep);
        putU8(out, instrument.vibratoDepth);
        putU8(out, instrument.vibratoRate);
        putU16(out, instrument.fadeout);
    }
    // Pads up to the header size; a smaller header size does not cut what was written.
    if (out.size() < start + size) putZeros(out, start + size - out.size());
    // One header per entry of samples, regardless of the declared count, each exactly
    // sampleHeaderSize bytes long.
    for (const XmSampleImage& sample : instrument.samples) {
        putSampleHeader(out, sample, instrument.sampleHeaderSize);
    }
}

void putSampleData(Bytes& out, const XmInstrumentImage& instrument) {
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
    putU16(out, xm.version);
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
    // Orders past MAX_ORDERS are dropped and a shorter list is zero-filled, so the table always
    // has MAX_ORDERS bytes.
    for (size_t i = 0; i < MAX_ORDERS; i++) putU8(out, i < xm.orders.size() ? xm.orders[i] : 0);
    if (xm.headerSize > MODULE_FIELDS_SIZE) putZeros(out, xm.headerSize - MODULE_FIELDS_SIZE);
    // 0x0102 and 0x0103 both take the older layout; their only difference is the row count byte in
    // putPattern.
    if (xm.version < XM_VERSION_CURRENT) {
        for (const XmInstrumentImage& instrument : xm.instruments) {
            putInstrumentHeaders(out, instrument);
        }
        for (const XmPatternImage& pattern : xm.patterns) putPattern(out, pattern, xm.version);
        for (const XmInstrumentImage& instrument : xm.instruments) putSampleData(out, instrument);
        return out;
    }
    for (const XmPatternImage& pattern : xm.patterns) putPattern(out, pattern, xm.version);
    for (const XmInstrumentImage& instrument : xm.instruments) {
        putInstrumentHeaders(out, instrument);
        putSampleData(out, instrument);
    }
    return out;
}

// Greedy encoder that tracks the value a decoder would rebuild, so each choice starts from the
// decoded value rather than the wanted one. Ties go to the lower index. Example: values {1, 3}.
// From 0, delta 1 gives 1 (index 1); from 1, delta 2 gives 3 (index 2). The packed byte is then 1
// | 2<<4 = 0x21.
void putAdpcm(Bytes& out, const std::vector<int8_t>& values, const int8_t (&deltas)[16]) {
    for (int8_t delta : deltas) putU8(out, uint8_t(delta));
    int8_t current = 0;
    uint8_t pending = 0;
    for (size_t k = 0; k < values.size(); k++) {
        int best = 0;
        int bestError = 1 << 30;
        for (int i = 0; i < 16; i++) {
            // The sum wraps in 8 bits as a decoder's would: 120 + 16 gives -120, which then scores
            // as far from a target near 127.
            int8_t next = int8_t(uint8_t(current + deltas[i]));
            int error = std::abs(int(next) - int(values[k]));
            if (error < bestError) {
                best = i;
                bestError = error;
            }
        }
        current = int8_t(uint8_t(current + deltas[best]));
        if (k % 2 == 0) {
            pending = uint8_t(best);
        } else {
            putU8(out, uint32_t(pending | (best << 4)));
        }
    }
    // With an odd count the last index is written alone in the low nibble, leaving the high nibble
    // zero.
    if (values.size() % 2) putU8(out, pending);
}
