#include "dense_xm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int CHANNELS = 32;
const int ROWS = 64;
const int INSTRUMENTS = 4;

struct Bytes {
    std::vector<uint8_t> data;
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void text(const char* s, size_t size) {
        for (size_t i = 0; i < size; ++i) u8(*s ? uint8_t(*s++) : 0);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
};

// Instrument i: a looping 16-bit tone of its own colour; odd ones loop ping-pong.
std::vector<int16_t> tone(int i) {
    std::vector<int16_t> frames(2000 + size_t(i) * 700);
    for (size_t k = 0; k < frames.size(); ++k) {
        double t = double(k) / (32.0 + i * 7);
        frames[k] =
            int16_t(9000 * std::sin(6.2831853 * t) + 3000 * std::sin(6.2831853 * t * (2 + i)));
    }
    return frames;
}

} // namespace

bool writeDenseXm(const char* path) {
    Bytes b;
    b.text("Extended Module: ", 17);
    b.text("dense 32", 20);
    b.u8(0x1A);
    b.text("quillo bench", 20);
    b.u16(0x0104);
    b.u32(276);
    b.u16(4); // song length
    b.u16(0); // restart
    b.u16(CHANNELS);
    b.u16(2); // patterns
    b.u16(INSTRUMENTS);
    b.u16(1); // linear table
    b.u16(6);
    b.u16(125);
    uint8_t orders[256] = {0, 1, 0, 1};
    for (uint8_t o : orders) b.u8(o);

    for (int p = 0; p < 2; ++p) {
        Bytes cells;
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < CHANNELS; ++c) {
                bool strike = r % 16 == (c % 4) * 4;
                cells.u8(strike ? uint32_t(25 + (c * 5 + r + p * 7) % 48) : 0);
                cells.u8(strike ? uint32_t(1 + c % INSTRUMENTS) : 0);
                cells.u8(0);
                // Some channels slide or vibrate so the steps keep changing.
                cells.u8(c % 8 == 3 ? 4 : c % 8 == 5 ? 10 : 0);
                cells.u8(c % 8 == 3 ? 0x46 : c % 8 == 5 ? 0x01 : 0);
            }
        }
        b.u32(9);
        b.u8(0);
        b.u16(ROWS);
        b.u16(uint32_t(cells.data.size()));
        b.data.insert(b.data.end(), cells.data.begin(), cells.data.end());
    }

    for (int i = 0; i < INSTRUMENTS; ++i) {
        std::vector<int16_t> frames = tone(i);
        b.u32(263);
        b.text("tone", 22);
        b.u8(0);
        b.u16(1);
        b.u32(40);
        b.zeros(96); // every note plays sample 0
        b.zeros(96); // envelopes
        b.zeros(14);
        b.u16(0);           // fadeout
        b.zeros(263 - 241); // reserved up to the header size
        uint32_t bytes = uint32_t(frames.size() * 2);
        b.u32(bytes);
        b.u32(bytes / 4); // loop start
        b.u32(bytes / 2); // loop length
        b.u8(40);
        b.u8(0);
        b.u8((i % 2 ? 2 : 1) | 0x10);
        b.u8(uint32_t(40 + i * 50));
        b.u8(0);
        b.u8(0);
        b.text("tone", 22);
        int16_t previous = 0;
        for (int16_t f : frames) {
            b.u16(uint16_t(int16_t(f - previous)));
            previous = f;
        }
    }

    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(b.data.data(), 1, b.data.size(), file) == b.data.size();
    return std::fclose(file) == 0 && ok;
}
