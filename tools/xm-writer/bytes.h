// Little-endian byte assembly and whole-file output shared by the asset writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

void putU8(Bytes& out, uint32_t value);
void putU16(Bytes& out, uint32_t value);
void putU32(Bytes& out, uint32_t value);
// Writes text padded with zero bytes (or cut) to exactly size bytes.
void putText(Bytes& out, const char* text, size_t size);

// Writes the bytes to path, replacing the file. False when it cannot be written fully.
bool writeFileBytes(const std::string& path, const Bytes& bytes);
