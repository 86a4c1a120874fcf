// Whole-file reading for the small check programs of the Wine tests, which are built for
// Linux and Windows alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Appends the file's bytes to bytes; false when it cannot be opened.
inline bool readFileBytes(const char* path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}
