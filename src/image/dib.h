// Windows bitmap files (".bmp", with or without the 14-byte file header) read into plain
// 24-bit RGB pictures for texture upload.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture of width x height pixels, rows from bottom to top, each row width RGB triples
// with no padding. The caller owns the record and its pixels (both from malloc): free the
// pixels first, then the record, or call releaseImage.
struct ImageRGB {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
};

// Why a decode failed; each maps to one message of readDibFile.
enum class DibError {
    none,
    outOfMemory,     // "Out of memory."
    unknownFormat,   // "Unknown DIB file format."
    conversionError, // "Image file conversion error."
};

// Reads the bitmap file at path. Every failure is shown in exactly one message box
// (caption "Error", owner the focused window); null then comes back.
ImageRGB* readDibFile(const char* path);

// Pictures whose 24-bit rows would take more than this are refused as out of memory.
const uint64_t DIB_MAX_TARGET_BYTES = uint64_t(1) << 28;

// The decoding behind readDibFile, on bytes in memory and without any message: nothing
// outside data[0, size) is read. Returns the picture or null with *error set.
ImageRGB* decodeDib(const uint8_t* data, size_t size, DibError* error,
                    uint64_t maxTargetBytes = DIB_MAX_TARGET_BYTES);

// Palette entry count of the bitmap header at header (available bytes readable there):
// a core header counts from its bits per pixel, an info header takes its colours-used
// field when non-zero. 1, 4, 8 bits give 2, 16, 256; anything else 0.
uint16_t dibColourCount(const uint8_t* header, size_t available);

// Frees the pixels, then the record. Null is fine.
void releaseImage(ImageRGB* image);
