/*
 * Builds a dense BenchModule and writes it with writeBenchXm. The module has two patterns of 64
 * rows by 32 channels, played in the order 0,1,0,1, and four looping 16-bit tones. Each channel
 * strikes every 16 rows at an offset taken from its index mod 4, so strikes overlap across
 * channels. Channels 3 and 5 mod 8 carry vibrato or volume slides on every row.
 */
#include "dense_xm.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_xm.h"

namespace {

const int CHANNELS = 32;
const int ROWS = 64;
const int INSTRUMENTS = 4;

// Instrument i: a looping 16-bit tone of its own colour; odd ones loop ping-pong.
std::vector<int16_t> tone(int i) {
    // Higher instruments get longer tones: 2000, 2700, 3400 and 4100 frames.
    std::vector<int16_t> frames(2000 + size_t(i) * 700);
    for (size_t k = 0; k < frames.size(); ++k) {
        // The period is 32 + 7i frames, with a second partial at (2 + i) times the pitch; the peak
        // of 12000 fits int16.
        double t = double(k) / (32.0 + i * 7);
        frames[k] =
            int16_t(9000 * std::sin(6.2831853 * t) + 3000 * std::sin(6.2831853 * t * (2 + i)));
    }
    return frames;
}

} // namespace

bool writeDenseXm(const char* path) {
    BenchModule m;
    m.name = "dense 32";
    m.channels = CHANNELS;
    m.rows = ROWS;
    m.orders = {0, 1, 0, 1};
    for (int p = 0; p < 2; ++p) {
        std::vector<BenchCell> cells;
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < CHANNELS; ++c) {
                // A channel strikes when r mod 16 equals 4*(c mod 4): channel 0 on rows
                // 0,16,32,48, channel 1 on rows 4,20,36,52.
                bool strike = r % 16 == (c % 4) * 4;
                BenchCell cell{};
                // Notes fall in 25..72 and shift with channel, row and pattern.
                cell.note = strike ? uint8_t(25 + (c * 5 + r + p * 7) % 48) : 0;
                cell.instrument = strike ? uint8_t(1 + c % INSTRUMENTS) : 0;
                // Some channels slide or vibrate so the steps keep changing.
                cell.effect = c % 8 == 3 ? 4 : c % 8 == 5 ? 10 : 0;
                cell.param = c % 8 == 3 ? 0x46 : c % 8 == 5 ? 0x01 : 0;
                cells.push_back(cell);
            }
        }
        m.patterns.push_back(cells);
    }
    for (int i = 0; i < INSTRUMENTS; ++i) {
        BenchSample s;
        s.frames = tone(i);
        uint32_t bytes = uint32_t(s.frames.size()) * 2;
        // For i = 0 there are 2000 frames and 4000 bytes, giving loopStart 500 and loopLength 1000
        // frames, so the loop ends at frame 1500.
        s.loopStart = bytes / 4 / 2;  // an eighth of the data
        s.loopLength = bytes / 2 / 2; // a quarter of it
        s.volume = 40;
        // Even instruments loop forward (1), odd ones ping-pong (2).
        s.loopType = i % 2 ? 2 : 1;
        // Panning steps 40, 90, 140, 190.
        s.panning = uint8_t(40 + i * 50);
        m.samples.push_back(s);
    }
    return writeBenchXm(path, m);
}
