/*
 * Appends little-endian integers and fixed-width text to a growing byte vector, and writes a
 * finished vector to a file in one go. putU32 is built from two putU16 calls, low half first, so
 * 0x12345678 becomes the bytes 78 56 34 12.
 */
#include "bytes.h"

#include <cstdio>
#include <cstring>

void putU8(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
}

void putU16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(Bytes& out, uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putText(Bytes& out, const char* text, size_t size) {
    // strlen stops at the first NUL. Text longer than size is cut and shorter text is zero-filled,
    // so "ab" with size 4 gives 61 62 00 00.
    size_t length = std::strlen(text);
    for (size_t i = 0; i < size; i++) out.push_back(i < length ? uint8_t(text[i]) : 0);
}

bool writeFileBytes(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty vector still creates or truncates the file. Success needs both the full write and a
    // clean fclose, because a buffered write error can first show up at close.
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    bool closed = std::fclose(file) == 0;
    return closed && written == bytes.size();
}
