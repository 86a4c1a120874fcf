/*
 * Serialises a BenchModule into one byte buffer in XM layout, then writes that buffer to a file in
 * a single fwrite. Bytes appends little-endian integers and fixed-width, zero-padded text.
 * writeBenchXm first emits the header with a 256-entry order table. It then writes each pattern as
 * unpacked five-byte cells, and one instrument per sample, followed by that sample's delta-coded
 * data. It returns false if the file cannot be opened, fully written or closed.
 */
#include "bench_xm.h"

#include <cstdio>

namespace {

// Growing byte buffer; u16 and u32 write the low byte first, so 0x0104 becomes 04 01.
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
        // Stops advancing at the terminator, so short strings are padded with zeros and long ones
        // are cut; "tone" in 22 bytes gives 4 letters then 18 zeros.
        for (size_t i = 0; i < size; ++i) u8(*s ? uint8_t(*s++) : 0);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
};

} // namespace

bool writeBenchXm(const char* path, const BenchModule& m) {
    Bytes b;
    b.text("Extended Module: ", 17);
    b.text(m.name, 20);
    b.u8(0x1A);
    b.text("quillo bench", 20);
    b.u16(0x0104);
    // Header size counts from this field through the order table: 4 + eight 2-byte fields + 256 =
    // 276.
    b.u32(276);
    b.u16(uint32_t(m.orders.size())); // song length
    b.u16(0);                         // restart
    b.u16(uint32_t(m.channels));
    b.u16(uint32_t(m.patterns.size()));
    b.u16(uint32_t(m.samples.size()));
    b.u16(1); // linear table
    b.u16(uint32_t(m.speed));
    b.u16(uint32_t(m.bpm));
    // Orders past 256 are dropped; unused slots are zero.
    for (size_t o = 0; o < 256; ++o) b.u8(o < m.orders.size() ? m.orders[o] : 0);

    for (const std::vector<BenchCell>& pattern : m.patterns) {
        Bytes cells;
        for (const BenchCell& cell : pattern) {
            cells.u8(cell.note);
            cells.u8(cell.instrument);
            // Volume column is always zero and no cell is packed, so a 64 x 32 pattern takes 64 *
            // 32 * 5 = 10240 bytes.
            cells.u8(0);
            cells.u8(cell.effect);
            cells.u8(cell.param);
        }
        // Pattern header length 9: this field 4, packing type 1, rows 2, data size 2.
        b.u32(9);
        b.u8(0);
        b.u16(uint32_t(m.rows));
        b.u16(uint32_t(cells.data.size()));
        b.data.insert(b.data.end(), cells.data.begin(), cells.data.end());
    }

    for (const BenchSample& s : m.samples) {
        b.u32(263);
        b.text("tone", 22);
        b.u8(0);
        b.u16(1);
        b.u32(40);
        b.zeros(96); // every note plays sample 0
        b.zeros(96); // envelopes
        b.zeros(14);
        b.u16(0);           // fadeout
        // The fields so far total 4+22+1+2+4+96+96+14+2 = 241 bytes, so this pads the instrument
        // header to 263.
        b.zeros(263 - 241); // reserved up to the header size
        // Lengths and loop points are stored in bytes, so 16-bit samples double the frame counts.
        uint32_t width = s.sixteenBit ? 2 : 1;
        b.u32(uint32_t(s.frames.size()) * width);
        b.u32(s.loopStart * width);
        b.u32(s.loopLength * width);
        b.u8(s.volume);
        b.u8(0);
        // Bit 4 marks 16-bit data, and the low bits keep the loop type.
        b.u8(s.loopType | (s.sixteenBit ? 0x10 : 0));
        b.u8(s.panning);
        b.u8(uint8_t(s.relativeNote));
        b.u8(0);
        b.text("tone", 22);
        int32_t previous = 0;
        for (int16_t f : s.frames) {
            // 8-bit data keeps the top byte of each frame: 12800 / 256 = 50.
            int32_t v = s.sixteenBit ? f : f / 256;
            if (s.sixteenBit) {
                // Values are stored as differences from the previous one, wrapping in the stored
                // width: 100 then 60 stores 100 then -40.
                b.u16(uint16_t(int16_t(v - previous)));
            } else {
                b.u8(uint8_t(int8_t(v - previous)));
            }
            previous = v;
        }
    }

    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(b.data.data(), 1, b.data.size(), file) == b.data.size();
    return std::fclose(file) == 0 && ok;
}
