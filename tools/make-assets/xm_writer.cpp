/*
 * Turns an XmModule into the bytes of an XM file. serialiseXm writes the fixed module header and
 * the order table, then every pattern and every instrument in list order. Each instrument carries
 * exactly one sample: its header is padded to a fixed size and followed by the sample header and
 * the delta-coded sample data. The size constants are written into the file and must agree with
 * the bytes that are actually emitted. emptyPattern and cellAt let callers build pattern grids
 * before serialising.
 */
#include "xm_writer.h"

enum : uint32_t {
    // 276 = the 4-byte size field itself + eight 16-bit fields + the 256-byte order table.
    MODULE_HEADER_SIZE = 276, // counted from offset 60, order table included
    INSTRUMENT_HEADER_SIZE = 263,
    SAMPLE_HEADER_SIZE = 40,
    PATTERN_HEADER_SIZE = 9,
    LINEAR_FREQUENCY_TABLE = 1,
};

XmPattern emptyPattern(int32_t channelCount, int32_t rowCount) {
    XmPattern pattern;
    pattern.rowCount = rowCount;
    // Row-major, channelCount cells per row; all-zero cells are empty.
    pattern.cells.assign(size_t(rowCount) * channelCount, XmCell{0, 0, 0, 0});
    return pattern;
}

XmCell& cellAt(XmPattern& pattern, int32_t channelCount, int32_t row, int32_t channel) {
    // Example: with 8 channels, row 3 channel 2 is cell 26; row and channel are not checked
    // against the pattern's size.
    return pattern.cells[size_t(row) * channelCount + channel];
}

// Always the masked form: the volume column is never written, so no cell is complete.
static void putPackedCell(Bytes& out, const XmCell& cell) {
    // Bit 0x80 marks a packed cell and each zero field is left out, so an empty cell is the single
    // byte 0x80.
    uint8_t mask = 0x80;
    if (cell.note) mask |= 0x01;
    if (cell.instrument) mask |= 0x02;
    if (cell.effect) mask |= 0x08;
    if (cell.param) mask |= 0x10;
    putU8(out, mask);
    if (cell.note) putU8(out, cell.note);
    if (cell.instrument) putU8(out, cell.instrument);
    if (cell.effect) putU8(out, cell.effect);
    if (cell.param) putU8(out, cell.param);
}

static void putPattern(Bytes& out, const XmPattern& pattern) {
    // Packed first, because the pattern header stores the packed length.
    Bytes packed;
    for (const XmCell& cell : pattern.cells) putPackedCell(packed, cell);
    putU32(out, PATTERN_HEADER_SIZE);
    // Packing type, always 0.
    putU8(out, 0);
    putU16(out, uint32_t(pattern.rowCount));
    putU16(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

static uint8_t sampleType(const XmSample& sample) {
    // Bit 0x10 marks 16-bit data; the low bits give the loop kind.
    uint8_t type = sample.sixteenBit ? 0x10 : 0x00;
    if (sample.loop == XmLoop::Forward) type |= 0x01;
    if (sample.loop == XmLoop::PingPong) type |= 0x02;
    return type;
}

static void putSampleHeader(Bytes& out, const XmSample& sample, const std::string& name) {
    uint32_t bytesPerFrame = sample.sixteenBit ? 2 : 1;
    bool looped = sample.loop != XmLoop::None;
    // Lengths and loop points are stored in bytes, so frame counts are doubled for 16-bit samples;
    // an unlooped sample gets zero loop fields.
    putU32(out, uint32_t(sample.frames.size()) * bytesPerFrame);
    putU32(out, looped ? sample.loopStart * bytesPerFrame : 0);
    putU32(out, looped ? sample.loopLength * bytesPerFrame : 0);
    putU8(out, sample.volume);
    putU8(out, uint8_t(sample.finetune));
    putU8(out, sampleType(sample));
    putU8(out, sample.panning);
    putU8(out, uint8_t(sample.relativeNote));
    putU8(out, 0); // plain delta coding
    putText(out, name.c_str(), 22);
}

// Sample data as XM stores it: each value minus the previous one, wrapping.
static void putSampleData(Bytes& out, const XmSample& sample) {
    if (sample.sixteenBit) {
        uint16_t previous = 0;
        for (int16_t frame : sample.frames) {
            uint16_t value = uint16_t(frame);
            // Example: frames 100 then 90 are written as 100 then 65526, which is -10 wrapped.
            putU16(out, uint16_t(value - previous));
            previous = value;
        }
    } else {
        uint8_t previous = 0;
        for (int16_t frame : sample.frames) {
            // 8-bit data keeps only the top byte of each 16-bit frame: 0x1234 becomes 0x12.
            uint8_t value = uint8_t(int8_t(frame >> 8));
            putU8(out, uint8_t(value - previous));
            previous = value;
        }
    }
}

static void putInstrument(Bytes& out, const XmInstrument& instrument) {
    // The start offset lets the padding loop fill the header up to INSTRUMENT_HEADER_SIZE.
    size_t start = out.size();
    putU32(out, INSTRUMENT_HEADER_SIZE);
    putText(out, instrument.name.c_str(), 22);
    putU8(out, 0);
    // One sample per instrument, with a 96-byte note map.
    putU16(out, 1);
    putU32(out, SAMPLE_HEADER_SIZE);
    for (int i = 0; i < 96; i++) putU8(out, 0); // every note plays sample 0
    // Envelopes, their settings, auto-vibrato and fadeout all stay zero: nothing but the
    // pattern shapes the sound.
    while (out.size() - start < INSTRUMENT_HEADER_SIZE) putU8(out, 0);
    putSampleHeader(out, instrument.sample, instrument.name);
    putSampleData(out, instrument.sample);
}

Bytes serialiseXm(const XmModule& module) {
    Bytes out;
    // Signature, title, 0x1A, tracker name and version come to 60 bytes, the offset from which
    // MODULE_HEADER_SIZE is counted.
    putText(out, "Extended Module: ", 17);
    putText(out, module.name.c_str(), 20);
    putU8(out, 0x1A);
    putText(out, "quillo make-assets", 20);
    putU16(out, 0x0104);
    putU32(out, MODULE_HEADER_SIZE);
    putU16(out, uint32_t(module.orders.size()));
    putU16(out, uint32_t(module.restartPosition));
    putU16(out, uint32_t(module.channelCount));
    putU16(out, uint32_t(module.patterns.size()));
    putU16(out, uint32_t(module.instruments.size()));
    putU16(out, LINEAR_FREQUENCY_TABLE);
    putU16(out, uint32_t(module.defaultSpeed));
    putU16(out, uint32_t(module.defaultBpm));
    // The order table is always 256 bytes: unused entries are 0 and any orders past 256 are
    // dropped.
    for (size_t i = 0; i < 256; i++) putU8(out, i < module.orders.size() ? module.orders[i] : 0);
    for (const XmPattern& pattern : module.patterns) putPattern(out, pattern);
    for (const XmInstrument& instrument : module.instruments) putInstrument(out, instrument);
    return out;
}
