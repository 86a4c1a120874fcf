/*
 * Builds a 32-channel, four-pattern module that plays like a tracker song, then writes it through
 * serialiseXm and writeFileBytes. A small linear congruential generator drives every choice,
 * seeded per pattern and channel, so each run writes the same file. instruments makes eight
 * samples, some decaying hits and some looping harmonic tones. writeChannel fills one channel's
 * column of a pattern. It uses role = channel mod 8 to pick both the instrument and the pitch
 * range. The order list 0,1,2,3,1,2,0,3 plays each pattern twice.
 */
#include "song_like_xm.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "xm_writer.h"

namespace {

const int CHANNELS = 32;
const int ROWS = 64;
const int PATTERNS = 4;
const double TWO_PI = 6.283185307179586;

// Computes state * 1664525 + 1013904223 mod 2^32 and drops the low 8 bits, whose cycles are short,
// returning 24 bits.
uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

XmInstrument sample(std::vector<int16_t> frames, bool sixteenBit, XmLoop loop, uint32_t loopStart,
                    uint32_t loopLength, uint8_t volume, uint8_t panning) {
    XmInstrument instrument;
    instrument.name = "tone";
    XmSample& s = instrument.sample;
    s.frames = std::move(frames);
    s.sixteenBit = sixteenBit;
    s.loop = loop;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.volume = volume;
    s.panning = panning;
    return instrument;
}

// A decaying tone or noise burst of the given length: the drums and plucks.
std::vector<int16_t> hit(size_t length, double period, double noise, double decay, uint32_t seed) {
    std::vector<int16_t> frames(length);
    for (size_t k = 0; k < length; ++k) {
        double env = std::exp(-double(k) / decay);
        double tone = period > 0 ? std::sin(TWO_PI * double(k) / period) : 0.0;
        // The low 16 bits are scaled to about -1..1, then scaled by noise.
        double grain = (double(nextRandom(seed) & 0xFFFF) / 32768.0 - 1.0) * noise;
        // noise weights the mix: the tone gets 1 - noise, so a noise of 1.0 gives pure noise.
        frames[k] = int16_t(20000 * env * (tone * (1 - noise) + grain));
    }
    return frames;
}

// A steady tone with a few harmonics, a whole number of periods long so that it loops.
std::vector<int16_t> tone(int periods, double period, int harmonics) {
    // The length is periods * period frames, so 200 * 37.5 gives 7500 for the strings.
    std::vector<int16_t> frames(size_t(periods * period));
    for (size_t k = 0; k < frames.size(); ++k) {
        double v = 0;
        // Harmonic h has amplitude 1/h, a falling series summed at scale 12000.
        for (int h = 1; h <= harmonics; ++h) v += std::sin(TWO_PI * h * double(k) / period) / h;
        frames[k] = int16_t(12000 * v);
    }
    return frames;
}

std::vector<XmInstrument> instruments() {
    std::vector<XmInstrument> list;
    // List position + 1 is the instrument number; writeChannel plays role + 1.
    list.push_back(
        sample(hit(6000, 120, 0.1, 1200, 1), true, XmLoop::None, 0, 0, 56, 128)); // 1 kick
    list.push_back(
        sample(hit(9000, 0, 0.9, 2000, 2), false, XmLoop::None, 0, 0, 40, 110)); // 2 snare
    list.push_back(sample(hit(2500, 0, 1.0, 400, 3), false, XmLoop::None, 0, 0, 28, 180)); // 3 hat
    std::vector<int16_t> bass = tone(40, 64, 4);                                           // 4 bass
    // Bass is 40 * 64 = 2560 frames, looping from frame 640 to the end.
    list.push_back(sample(bass, true, XmLoop::Forward, 640, uint32_t(bass.size()) - 640, 44, 128));
    std::vector<int16_t> pad = tone(300, 50, 3); // 5 pad
    // Pad is 15000 frames, looping ping-pong from frame 2000 to the end.
    list.push_back(sample(pad, true, XmLoop::PingPong, 2000, uint32_t(pad.size()) - 2000, 30, 60));
    std::vector<int16_t> lead = tone(64, 32, 5); // 6 lead
    // Lead is 2048 frames and loops in full.
    list.push_back(sample(lead, false, XmLoop::Forward, 0, uint32_t(lead.size()), 34, 150));
    list.push_back(
        sample(hit(20000, 40, 0.05, 5000, 7), true, XmLoop::None, 0, 0, 36, 90)); // 7 pluck
    // Strings are 7500 frames, looping ping-pong from frame 750 to the end.
    std::vector<int16_t> strings = tone(200, 37.5, 6);                            // 8 strings
    list.push_back(
        sample(strings, false, XmLoop::PingPong, 750, uint32_t(strings.size()) - 750, 26, 200));
    return list;
}

// One channel's part in one pattern: a note every 1 to 6 rows by the channel's role, rests
// (key off or a one-shot left to end), and the effects a tracker song uses most.
void writeChannel(XmPattern& pattern, int patternIndex, int channel) {
    // The seed differs per pattern and channel: pattern 1, channel 2 gives 131 + 15838 + 1 =
    // 15970.
    uint32_t seed = uint32_t(patternIndex * 131 + channel * 7919 + 1);
    int role = channel % 8;
    int instrument = role + 1;
    // The first note lands on row 0, 1 or 2.
    int row = int(nextRandom(seed) % 3);
    while (row < ROWS) {
        XmCell& cell = cellAt(pattern, CHANNELS, row, channel);
        uint32_t r = nextRandom(seed);
        // About one draw in seven becomes a key off, but only for roles 3..7; roles 0..2 never
        // rest this way.
        if (r % 7 == 0 && role >= 3) {
            cell.note = XM_KEY_OFF; // rest
        } else {
            // Base notes: 49 for roles 0..2, 25 for role 3, then 37 + (role mod 4)*6 (43 for role
            // 5, 55 for role 7), plus 0..11.
            int base = role < 3 ? 49 : role == 3 ? 25 : 37 + (role % 4) * 6;
            cell.note = uint8_t(base + int(r >> 4) % 12);
            cell.instrument = uint8_t(instrument);
        }
        // A note holds 1 to 6 rows; effects go only on its held rows, cut off at the pattern's
        // end.
        int length = 1 + int(nextRandom(seed) % 6);
        for (int k = 1; k < length && row + k < ROWS; ++k) {
            XmCell& held = cellAt(pattern, CHANNELS, row + k, channel);
            // Draws 6..9 leave the held row empty, as does 4 for roles below 3.
            uint32_t e = nextRandom(seed) % 10;
            if (e == 0) {
                held.effect = 10; // volume slide down
                held.param = 0x02;
            } else if (e == 1) {
                held.effect = 10; // and up
                held.param = 0x10;
            } else if (e == 2) {
                held.effect = 4; // vibrato
                held.param = 0x46;
            } else if (e == 3) {
                held.effect = uint8_t(1 + nextRandom(seed) % 2); // portamento up or down
                held.param = 0x04;
            } else if (e == 4 && role >= 3) {
                // After a key off the glide aims at note 40, otherwise three semitones above the
                // struck note.
                held.note = uint8_t(cell.note == XM_KEY_OFF ? 40 : cell.note + 3); // glide
                held.effect = 3;
                held.param = 0x10;
            } else if (e == 5) {
                held.effect = 12; // set volume
                held.param = uint8_t(0x20 + nextRandom(seed) % 0x20);
            }
        }
        // The next note starts on the row after the held ones.
        row += length;
    }
}

} // namespace

bool writeSongLikeXm(const char* path) {
    XmModule module;
    module.name = "song-like 32";
    module.tracker = "quillo bench";
    module.channelCount = CHANNELS;
    module.orders = {0, 1, 2, 3, 1, 2, 0, 3};
    for (int p = 0; p < PATTERNS; ++p) {
        // Starts from an empty pattern; each channel writes only its own column through cellAt.
        XmPattern pattern = emptyPattern(CHANNELS, ROWS);
        for (int c = 0; c < CHANNELS; ++c) writeChannel(pattern, p, c);
        module.patterns.push_back(pattern);
    }
    module.instruments = instruments();
    return writeFileBytes(path, serialiseXm(module));
}
