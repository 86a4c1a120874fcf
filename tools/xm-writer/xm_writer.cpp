#include "xm_writer.h"

#include "xm_image.h"

XmPattern emptyPattern(int32_t channelCount, int32_t rowCount) {
    XmPattern pattern;
    pattern.rowCount = rowCount;
    pattern.cells.assign(size_t(rowCount) * channelCount, XmCell{0, 0, 0, 0});
    return pattern;
}

XmCell& cellAt(XmPattern& pattern, int32_t channelCount, int32_t row, int32_t channel) {
    return pattern.cells[size_t(row) * channelCount + channel];
}

namespace {

// Always the masked form: the volume column is never written, so no cell is complete.
void putPackedCell(Bytes& out, const XmCell& cell) {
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

XmPatternImage patternImage(const XmPattern& pattern) {
    XmPatternImage image;
    image.rows = uint16_t(pattern.rowCount);
    for (const XmCell& cell : pattern.cells) putPackedCell(image.packed, cell);
    return image;
}

uint8_t sampleType(const XmSample& sample) {
    uint8_t type = sample.sixteenBit ? 0x10 : 0x00;
    if (sample.loop == XmLoop::Forward) type |= 0x01;
    if (sample.loop == XmLoop::PingPong) type |= 0x02;
    return type;
}

// Sample data as XM stores it: each value minus the previous one, wrapping.
Bytes deltaData(const XmSample& sample) {
    Bytes out;
    if (sample.sixteenBit) {
        uint16_t previous = 0;
        for (int16_t frame : sample.frames) {
            uint16_t value = uint16_t(frame);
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

// One sample, named like its instrument, that every note plays.
XmInstrumentImage instrumentImage(const XmInstrument& instrument) {
    const XmSample& sample = instrument.sample;
    uint32_t bytesPerFrame = sample.sixteenBit ? 2 : 1;
    bool looped = sample.loop != XmLoop::None;
    XmSampleImage s;
    s.lengthBytes = uint32_t(sample.frames.size()) * bytesPerFrame;
    s.loopStartBytes = looped ? sample.loopStart * bytesPerFrame : 0;
    s.loopLengthBytes = looped ? sample.loopLength * bytesPerFrame : 0;
    s.volume = sample.volume;
    s.finetune = sample.finetune;
    s.type = sampleType(sample);
    s.panning = sample.panning;
    s.relativeNote = sample.relativeNote;
    s.name = instrument.name;
    s.data = deltaData(sample);
    XmInstrumentImage image;
    image.name = instrument.name;
    image.samples.push_back(s);
    return image;
}

} // namespace

Bytes serialiseXm(const XmModule& module) {
    XmImage image;
    image.name = module.name;
    image.tracker = module.tracker;
    image.songLength = uint16_t(module.orders.size());
    image.restartPosition = uint16_t(module.restartPosition);
    image.channelCount = uint16_t(module.channelCount);
    image.flags = XM_FLAG_LINEAR_TABLE;
    image.speed = uint16_t(module.defaultSpeed);
    image.bpm = uint16_t(module.defaultBpm);
    image.orders = module.orders;
    image.patterns.clear();
    for (const XmPattern& pattern : module.patterns)
        image.patterns.push_back(patternImage(pattern));
    for (const XmInstrument& instrument : module.instruments) {
        image.instruments.push_back(instrumentImage(instrument));
    }
    return writeXm(image);
}
