// Pixel conversion of a bitmap's rows to 24-bit BGR, the one step of the reader that a
// graphics device interface would otherwise do.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    DIB_RGB = 0, // uncompressed
    DIB_RLE8 = 1,
    DIB_RLE4 = 2,
    DIB_BITFIELDS = 3, // 16 or 32 bits with explicit colour masks
};

// The normalised 40-byte info header of a source bitmap, its palette (4-byte entries
// blue, green, red, 0) and, for DIB_BITFIELDS, its red, green and blue masks.
struct DibSourceInfo {
    uint32_t size;
    int32_t width;
    int32_t height; // negative: rows stored top-down
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
    uint32_t masks[3];
    const uint8_t* palette; // paletteCount entries
    uint32_t paletteCount;
};

// Bytes of one 24-bit row padded to a multiple of 4.
inline size_t dibTargetStride(int32_t width) {
    return ((size_t(uint32_t(width)) * 3) + 3) & ~size_t(3);
}

// The rows a conversion of info into target writes, |height|; 0 when there is nothing to
// convert from or into, the width is not positive, the height is 0 or target is too small.
inline uint32_t dibTargetRows(const DibSourceInfo& info, const uint8_t* bits, const uint8_t* target,
                              size_t targetSize) {
    if (!bits || !target || info.width <= 0 || info.height == 0) return 0;
    const uint32_t rows = info.height < 0 ? 0u - uint32_t(info.height) : uint32_t(info.height);
    return uint64_t(dibTargetStride(info.width)) * rows <= targetSize ? rows : 0;
}

// Converts the source pixel rows (bits, bitsSize bytes readable) into target: |height|
// rows of width pixels, 3 bytes each in the order blue, green, red, every row padded to a
// multiple of 4 bytes, bottom row first whatever the source order. target must hold
// dibTargetStride(width) x |height| bytes and start zeroed (pixels an RLE stream skips stay
// black). Returns the number of rows converted, 0 when the format is not supported or the
// rows do not fit in bitsSize.
uint32_t convertDibPixels(const DibSourceInfo& info, const uint8_t* bits, size_t bitsSize,
                          uint8_t* target, size_t targetSize);
