#include "dense_xm.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "music/song.h"
#include "xm_writer.h"

namespace {

const int ROWS = 64;
const int INSTRUMENTS = 4;

// Instrument i: a looping 16-bit tone of its own colour; odd ones loop ping-pong.
XmInstrument tone(int i) {
    XmInstrument instrument;
    instrument.name = "tone";
    XmSample& sample = instrument.sample;
    sample.frames.resize(2000 + size_t(i) * 700);
    for (size_t k = 0; k < sample.frames.size(); ++k) {
        double t = double(k) / (32.0 + i * 7);
        sample.frames[k] =
            int16_t(9000 * std::sin(6.2831853 * t) + 3000 * std::sin(6.2831853 * t * (2 + i)));
    }
    uint32_t frames = uint32_t(sample.frames.size());
    sample.loop = i % 2 ? XmLoop::PingPong : XmLoop::Forward;
    sample.loopStart = frames / 4;
    sample.loopLength = frames / 2;
    sample.volume = 40;
    sample.panning = uint8_t(40 + i * 50);
    return instrument;
}

XmPattern densePattern(int p) {
    XmPattern pattern = emptyPattern(MAX_CHANNELS, ROWS);
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < MAX_CHANNELS; ++c) {
            XmCell& cell = cellAt(pattern, MAX_CHANNELS, r, c);
            if (r % 16 == (c % 4) * 4) {
                cell.note = uint8_t(25 + (c * 5 + r + p * 7) % 48);
                cell.instrument = uint8_t(1 + c % INSTRUMENTS);
            }
            // Some channels slide or vibrate so the steps keep changing.
            cell.effect = c % 8 == 3 ? 4 : c % 8 == 5 ? 10 : 0;
            cell.param = c % 8 == 3 ? 0x46 : c % 8 == 5 ? 0x01 : 0;
        }
    }
    return pattern;
}

} // namespace

bool writeDenseXm(const char* path) {
    XmModule module;
    module.name = "dense 32";
    module.tracker = "quillo bench";
    module.channelCount = MAX_CHANNELS;
    module.orders = {0, 1, 0, 1};
    for (int p = 0; p < 2; ++p) module.patterns.push_back(densePattern(p));
    for (int i = 0; i < INSTRUMENTS; ++i) module.instruments.push_back(tone(i));
    return writeFileBytes(path, serialiseXm(module));
}
