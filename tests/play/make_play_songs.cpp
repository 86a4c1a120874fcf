// make_play_songs DIR: writes the short modules the player's live tests play.
//   one.xm   two orders of 16 rows (about 3.8 s), a held note changing every fourth row
//   two.xm   one order of 16 rows (about 1.9 s) in another voice
//   seek.xm  three orders of 32 rows (about 3.8 s each); a long note struck in order 0
//            sounds on into order 1, so a seek that skipped the mixing would be heard
#include <cmath>
#include <cstdio>
#include <string>

#include "xm_writer.h"

namespace {

const int CHANNELS = 4;

XmInstrument tone(double period, bool looped, size_t frames) {
    XmInstrument instrument;
    instrument.name = "tone";
    XmSample& sample = instrument.sample;
    sample.frames.resize(frames);
    for (size_t k = 0; k < frames; ++k) {
        double t = double(k) / period;
        sample.frames[k] = int16_t(8000 * std::sin(6.2831853 * t) + 2000 * std::sin(12.566 * t));
    }
    if (looped) {
        sample.loop = XmLoop::Forward;
        sample.loopStart = 0;
        sample.loopLength = uint32_t(period * 8 + 0.5);
    }
    sample.volume = 48;
    return instrument;
}

XmModule module(const char* name, int orderCount, int rows, int firstNote) {
    XmModule m;
    m.name = name;
    m.tracker = "quillo tests";
    m.channelCount = CHANNELS;
    for (int p = 0; p < orderCount; ++p) {
        m.orders.push_back(uint8_t(p));
        XmPattern pattern = emptyPattern(CHANNELS, rows);
        for (int r = 0; r < rows; r += 4) {
            XmCell& cell = cellAt(pattern, CHANNELS, r, 0);
            cell.note = uint8_t(firstNote + p * 5 + (r / 4) % 3 * 2);
            cell.instrument = 1;
        }
        m.patterns.push_back(pattern);
    }
    m.instruments.push_back(tone(25.0, true, 6000));
    return m;
}

bool write(const std::string& path, const XmModule& m) {
    if (writeFileBytes(path, serialiseXm(m))) return true;
    std::fprintf(stderr, "make_play_songs: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_play_songs DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    XmModule one = module("Play Test One", 2, 16, 40);
    XmModule two = module("Play Test Two", 1, 16, 55);
    XmModule seek = module("Play Test Seek", 3, 32, 45);
    // The long looped note: struck once, on channel 1, and never stopped.
    seek.instruments.push_back(tone(40.0, true, 4000));
    XmCell& held = cellAt(seek.patterns[0], CHANNELS, 8, 1);
    held.note = 37;
    held.instrument = 2;
    bool ok =
        write(dir + "/one.xm", one) && write(dir + "/two.xm", two) && write(dir + "/seek.xm", seek);
    return ok ? 0 : 1;
}
