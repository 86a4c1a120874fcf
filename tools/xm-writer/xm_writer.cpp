/*
 * Turns an XmModule into XM bytes by filling an XmImage and passing it to writeXm. serialiseXm
 * copies the module fields and packs each pattern cell by cell. Each instrument, its main sample
 * first and then moreSamples, becomes sample images with delta-coded or ADPCM data, plus envelope
 * images. emptyPattern and cellAt give callers a zeroed row-major grid to fill in before
 * serialising. No declared count or size is set, so every header matches the data written after
 * it.
 */
#include "xm_writer.h"

#include "xm_image.h"

XmPattern emptyPattern(int32_t channelCount, int32_t rowCount) {
    XmPattern pattern;
    pattern.rowCount = rowCount;
    // Row-major: rowCount × channelCount cells, all zero, which putPackedCell writes as empty.
    pattern.cells.assign(size_t(rowCount) * channelCount, XmCell{0, 0, 0, 0});
    return pattern;
}

XmCell& cellAt(XmPattern& pattern, int32_t channelCount, int32_t row, int32_t channel) {
    // No bounds check; channelCount must be the one the pattern was created with, or rows run into
    // each other.
    return pattern.cells[size_t(row) * channelCount + channel];
}

namespace {

// Always the masked form, also for a complete cell, so modules without a volume column keep
// the bytes they have always had.
void putPackedCell(Bytes& out, const XmCell& cell) {
    // The 0x80 bit marks the packed form, and each nonzero field sets its bit and adds its byte in
    // this order. An empty cell is the single byte 0x80; note 49 with instrument 1 gives 0x83, 49,
    // 1. A field holding 0 is left out, exactly like an absent one.
    uint8_t mask = 0x80;
    if (cell.note) mask |= 0x01;
    if (cell.instrument) mask |= 0x02;
    if (cell.volume) mask |= 0x04;
    if (cell.effect) mask |= 0x08;
    if (cell.param) mask |= 0x10;
    putU8(out, mask);
    if (cell.note) putU8(out, cell.note);
    if (cell.instrument) putU8(out, cell.instrument);
    if (cell.volume) putU8(out, cell.volume);
    if (cell.effect) putU8(out, cell.effect);
    if (cell.param) putU8(out, cell.param);
}

XmPatternImage patternImage(const XmPattern& pattern) {
    XmPatternImage image;
    image.rows = uint16_t(pattern.rowCount);
    for (const XmCell& cell : pattern.cells) putPackedCell(image.packed, cell);
    return image;
}

uint8_t sampleType(const XmSample& sample) {
    // 0x10 marks 16-bit data; the low two bits give the loop mode.
    uint8_t type = sample.sixteenBit ? 0x10 : 0x00;
    if (sample.loop == XmLoop::Forward) type |= 0x01;
    if (sample.loop == XmLoop::PingPong) type |= 0x02;
    return type;
}

// The ADPCM deltas: every power of two each way, so smooth and stepped shapes alike stay
// close.
const int8_t ADPCM_DELTAS[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};

// Sample data as XM stores it: each value minus the previous one, wrapping; or ADPCM.
Bytes sampleData(const XmSample& sample) {
    Bytes out;
    // ADPCM applies only to 8-bit samples; a 16-bit sample with adpcm set is delta coded.
    if (sample.adpcm && !sample.sixteenBit) {
        std::vector<int8_t> values;
        // Frames are 16-bit, so the 8-bit forms keep only the high byte: 0x1234 gives 0x12, and -1
        // stays -1 through the arithmetic shift.
        for (int16_t frame : sample.frames) values.push_back(int8_t(frame >> 8));
        putAdpcm(out, values, ADPCM_DELTAS);
    } else if (sample.sixteenBit) {
        uint16_t previous = 0;
        for (int16_t frame : sample.frames) {
            uint16_t value = uint16_t(frame);
            // Differences wrap in 16 bits: going from 100 to -100 stores 0xFF9C - 0x0064 = 0xFF38.
            putU16(out, uint16_t(value - previous));
            previous = value;
        }
    } else {
        uint8_t previous = 0;
        for (int16_t frame : sample.frames) {
            uint8_t value = uint8_t(int8_t(frame >> 8));
            putU8(out, uint8_t(value - previous));
            previous = value;
        }
    }
    return out;
}

XmSampleImage sampleImage(const XmSample& sample, const std::string& name) {
    uint32_t bytesPerFrame = sample.sixteenBit ? 2 : 1;
    bool looped = sample.loop != XmLoop::None;
    XmSampleImage s;
    // Lengths and loop points are in bytes, frames × 1 or 2, so 1000 16-bit frames give 2000. For
    // ADPCM this is still one byte per frame, not the size of the packed data.
    s.lengthBytes = uint32_t(sample.frames.size()) * bytesPerFrame;
    s.loopStartBytes = looped ? sample.loopStart * bytesPerFrame : 0;
    s.loopLengthBytes = looped ? sample.loopLength * bytesPerFrame : 0;
    s.volume = sample.volume;
    s.finetune = sample.finetune;
    s.type = sampleType(sample);
    s.panning = sample.panning;
    s.relativeNote = sample.relativeNote;
    // This check must match the one in sampleData, so the header's coding byte names the form
    // actually written.
    s.coding = sample.adpcm && !sample.sixteenBit ? XM_SAMPLE_ADPCM : XM_SAMPLE_DELTA;
    s.name = name;
    s.data = sampleData(sample);
    return s;
}

XmEnvelopeImage envelopeImage(const XmEnvelope& envelope) {
    XmEnvelopeImage image;
    // Points past ENVELOPE_POINTS are dropped, and pointCount gives the capped number.
    size_t count =
        envelope.points.size() < ENVELOPE_POINTS ? envelope.points.size() : size_t(ENVELOPE_POINTS);
    for (size_t i = 0; i < count; i++) {
        image.points[2 * i] = envelope.points[i].tick;
        image.points[2 * i + 1] = envelope.points[i].value;
    }
    image.pointCount = uint8_t(count);
    image.sustainPoint = envelope.sustainPoint;
    image.loopStart = envelope.loopStart;
    image.loopEnd = envelope.loopEnd;
    image.flags =
        uint8_t((envelope.on ? ENVELOPE_ON : 0) | (envelope.sustain ? ENVELOPE_SUSTAIN : 0) |
                (envelope.loop ? ENVELOPE_LOOP : 0));
    return image;
}

// The samples, each named like the instrument, with the map, envelopes and auto-vibrato.
XmInstrumentImage instrumentImage(const XmInstrument& instrument) {
    XmInstrumentImage image;
    image.name = instrument.name;
    // instrument.sample is always written first, so every instrument has at least one sample; all
    // of them take the instrument's name.
    image.samples.push_back(sampleImage(instrument.sample, instrument.name));
    for (const XmSample& sample : instrument.moreSamples) {
        image.samples.push_back(sampleImage(sample, instrument.name));
    }
    for (int32_t n = 0; n < NOTES_PER_INSTRUMENT; n++) image.sampleMap[n] = instrument.sampleMap[n];
    image.volumeEnvelope = envelopeImage(instrument.volumeEnvelope);
    image.panningEnvelope = envelopeImage(instrument.panningEnvelope);
    image.vibratoType = instrument.vibratoType;
    image.vibratoSweep = instrument.vibratoSweep;
    image.vibratoDepth = instrument.vibratoDepth;
    image.vibratoRate = instrument.vibratoRate;
    image.fadeout = instrument.fadeout;
    return image;
}

} // namespace

Bytes serialiseXm(const XmModule& module) {
    XmImage image;
    image.name = module.name;
    image.tracker = module.tracker;
    image.version = module.version;
    // Each field here is cast to 16 bits, so larger values keep only their low bits.
    image.songLength = uint16_t(module.orders.size());
    image.restartPosition = uint16_t(module.restartPosition);
    image.channelCount = uint16_t(module.channelCount);
    image.flags = module.linearTable ? XM_FLAG_LINEAR_TABLE : 0;
    image.speed = uint16_t(module.defaultSpeed);
    image.bpm = uint16_t(module.defaultBpm);
    image.orders = module.orders;
    // An XmImage starts with one default pattern; it is cleared so that only the module's own
    // patterns are written.
    image.patterns.clear();
    for (const XmPattern& pattern : module.patterns)
        image.patterns.push_back(patternImage(pattern));
    for (const XmInstrument& instrument : module.instruments) {
        image.instruments.push_back(instrumentImage(instrument));
    }
    return writeXm(image);
}
