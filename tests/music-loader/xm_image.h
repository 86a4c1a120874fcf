// Small XM byte images built in code, and in-memory file hooks that record every call.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "music/player.h"

// One sample header plus its raw bytes, with lengths in bytes as the file stores them.
struct XmSampleImage {
    uint32_t lengthBytes = 0;
    uint32_t loopStartBytes = 0;
    uint32_t loopLengthBytes = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::vector<uint8_t> data; // written as is, whatever lengthBytes says
};

struct XmInstrumentImage {
    std::vector<XmSampleImage> samples;
    int32_t declaredSampleCount = -1; // -1: samples.size()
    uint32_t headerSize = 0;          // 0: 29 without samples, 263 with
    // The map and fadeout are written only when the declared sample count is nonzero.
    uint8_t sampleMap[96] = {};
    uint16_t fadeout = 0;
};

struct XmPatternImage {
    uint16_t rows = 1;
    std::vector<uint8_t> packed;
    int32_t declaredPackedSize = -1; // -1: packed.size()
};

// The defaults describe one channel, one order and one single-row pattern, with no instruments.
// headerSize counts from its own field: 4 for the field, 16 for the eight 16-bit values and 256
// for the order table make 276.
struct XmImage {
    uint16_t songLength = 1;
    uint16_t restartPosition = 0;
    uint16_t channelCount = 1;
    uint16_t flags = 1;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders = {0};
    uint32_t headerSize = 276;
    int32_t declaredPatternCount = -1;    // -1: patterns.size()
    int32_t declaredInstrumentCount = -1; // -1: instruments.size()
    std::vector<XmPatternImage> patterns = {XmPatternImage{}};
    std::vector<XmInstrumentImage> instruments;
};

// put16 and put32 write little-endian; for example, put16 of 0x0104 emits 0x04 and then 0x01.
inline void put8(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
}
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}
inline void putZeros(std::vector<uint8_t>& out, size_t n) {
    out.insert(out.end(), n, 0);
}

// Writes the image as an XM file: the fields the player reads, zeros where it skips.
inline std::vector<uint8_t> writeXm(const XmImage& xm) {
    // The 17-byte signature is followed by zero-filled fields, the 0x1a byte, more zeros and the
    // version.
    const char* signature = "Extended Module: ";
    std::vector<uint8_t> out(signature, signature + 17);
    putZeros(out, 20);
    put8(out, 0x1a);
    putZeros(out, 20);
    put16(out, 0x0104);
    put32(out, xm.headerSize);
    put16(out, xm.songLength);
    put16(out, xm.restartPosition);
    put16(out, xm.channelCount);
    // Declared counts can differ from what is written, so tests can build files whose header
    // disagrees with their contents.
    put16(out, xm.declaredPatternCount >= 0 ? xm.declaredPatternCount : xm.patterns.size());
    put16(out,
          xm.declaredInstrumentCount >= 0 ? xm.declaredInstrumentCount : xm.instruments.size());
    put16(out, xm.flags);
    put16(out, xm.speed);
    put16(out, xm.bpm);
    // The order table always takes 256 bytes, and entries past orders.size() are zero.
    for (size_t i = 0; i < 256; i++) put8(out, i < xm.orders.size() ? xm.orders[i] : 0);
    // A headerSize below 276 adds nothing and does not trim the header, so the file claims less
    // than was written.
    if (xm.headerSize > 276) putZeros(out, xm.headerSize - 276);
    for (const XmPatternImage& p : xm.patterns) {
        // Each pattern header is 9 bytes (4 for the length, 1 for the packing byte, 2 for rows, 2
        // for packed size), followed by the packed bytes as given.
        put32(out, 9);
        put8(out, 0);
        put16(out, p.rows);
        put16(out, p.declaredPackedSize >= 0 ? p.declaredPackedSize : p.packed.size());
        out.insert(out.end(), p.packed.begin(), p.packed.end());
    }
    for (const XmInstrumentImage& in : xm.instruments) {
        size_t start = out.size();
        uint32_t count = in.declaredSampleCount >= 0 ? in.declaredSampleCount : in.samples.size();
        // Without samples, 4 + 23 + 2 = 29 bytes are written. With samples, the written fields
        // reach 29 + 4 + 96 + 110 + 2 = 241 bytes, and the padding below fills the rest up to 263.
        uint32_t size = in.headerSize ? in.headerSize : (count ? 263 : 29);
        put32(out, size);
        putZeros(out, 23);
        put16(out, count);
        if (count) {
            put32(out, 40);
            out.insert(out.end(), in.sampleMap, in.sampleMap + 96);
            putZeros(out, 96 + 14);
            put16(out, in.fadeout);
        }
        // Pads up to the declared size; a headerSize smaller than what was written is not trimmed.
        if (out.size() < start + size) putZeros(out, start + size - out.size());
        // All sample headers come first, each 12 + 5 + 23 = 40 bytes to match the 40 written as
        // the sample header size. All sample data then follows in the same order, whatever count
        // was declared.
        for (const XmSampleImage& s : in.samples) {
            put32(out, s.lengthBytes);
            put32(out, s.loopStartBytes);
            put32(out, s.loopLengthBytes);
            put8(out, s.volume);
            put8(out, static_cast<uint8_t>(s.finetune));
            put8(out, s.type);
            put8(out, s.panning);
            put8(out, static_cast<uint8_t>(s.relativeNote));
            putZeros(out, 23);
        }
        for (const XmSampleImage& s : in.samples)
            out.insert(out.end(), s.data.begin(), s.data.end());
    }
    return out;
}

// In-memory files by path, served through the player's hooks; every call is logged.
struct MemoryFiles {
    // files maps a path to its bytes, calls logs each hook call, and openHandles rises on a
    // successful open and falls on each close.
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> calls;
    int openHandles = 0;
};

// One function-local static is shared by every hook and test. installMemoryHooks clears only
// calls, so files and openHandles carry over between tests.
inline MemoryFiles& memoryFiles() {
    static MemoryFiles state;
    return state;
}

// The handle points into the map entry, so the file must stay in the map until it is closed.
struct MemoryHandle {
    const std::vector<uint8_t>* bytes;
    int64_t position;
};

inline void* memoryOpen(const char* path) {
    // The open is logged before the lookup, so failed and null opens show in the log too.
    memoryFiles().calls.push_back(std::string("open ") + (path ? path : "(null)"));
    if (!path) return nullptr;
    auto found = memoryFiles().files.find(path);
    if (found == memoryFiles().files.end()) return nullptr;
    memoryFiles().openHandles++;
    return new MemoryHandle{&found->second, 0};
}

inline int memoryClose(void* handle) {
    memoryFiles().calls.push_back("close");
    memoryFiles().openHandles--;
    delete static_cast<MemoryHandle*>(handle);
    return 0;
}

inline int memoryRead(void* buffer, int32_t size, void* handle) {
    memoryFiles().calls.push_back("read " + std::to_string(size));
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    int64_t available = static_cast<int64_t>(h->bytes->size()) - h->position;
    // A read of nonpositive size, or at or past the end, returns 0. Otherwise it copies the
    // smaller of size and what remains; for example, size 8 at position 2 of 5 bytes gives 3.
    if (size <= 0 || available <= 0) return 0;
    int64_t n = size < available ? size : available;
    memcpy(buffer, h->bytes->data() + h->position, static_cast<size_t>(n));
    h->position += n;
    return static_cast<int>(n);
}

// Like fseek: any position at or beyond 0 is accepted, even past the end.
inline int memorySeek(void* handle, int32_t offset, int32_t origin) {
    memoryFiles().calls.push_back("seek " + std::to_string(offset) + " " + std::to_string(origin));
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    // Any origin other than SEEK_FROM_CURRENT counts from 0. A negative target such as -1 from
    // position 0 returns -1 and leaves the position unchanged.
    int64_t target = (origin == SEEK_FROM_CURRENT ? h->position : 0) + offset;
    if (target < 0) return -1;
    h->position = target;
    return 0;
}

inline int32_t memoryTell(void* handle) {
    memoryFiles().calls.push_back("tell");
    // The 64-bit position is narrowed to 32 bits.
    return static_cast<int32_t>(static_cast<MemoryHandle*>(handle)->position);
}

inline void installMemoryHooks() {
    setFileHooks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    // Clears the log after installing, so each test sees only its own calls.
    memoryFiles().calls.clear();
}

// Installs the memory hooks, serves the bytes as "song.xm" and loads it.
inline Song* loadBytes(const std::vector<uint8_t>& bytes, SampleLoader sampleLoader = nullptr,
                       XmError* error = nullptr) {
    // Replaces any earlier song.xm, so each call loads exactly the given bytes; sampleLoader and
    // error pass straight to loadSong.
    installMemoryHooks();
    memoryFiles().files["song.xm"] = bytes;
    return loadSong("song.xm", sampleLoader, error);
}
