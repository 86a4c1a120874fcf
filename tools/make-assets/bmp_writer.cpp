/*
 * Builds Windows bitmap files as byte buffers in three layouts: 24-bit and 8-bit palettised with a
 * 40-byte info header, and 1-bit with a 12-byte core header. Each maker first computes the padded
 * row size and total image size, so the file header can carry the final file size and pixel offset
 * before any pixels are written. Each then writes its header and palette, followed by the rows
 * from bottom to top, zero-padding every row.
 */
#include "bmp_writer.h"

enum : uint32_t { FILE_HEADER_SIZE = 14, INFO_HEADER_SIZE = 40, CORE_HEADER_SIZE = 12 };

static uint32_t paddedRowBytes(int32_t width, int32_t bitsPerPixel) {
    // Rows are padded to a whole number of 32-bit words, e.g. width 5 at 24 bits gives (120 + 31)
    // / 32 = 4 words, so 16 bytes.
    return ((uint32_t(width) * bitsPerPixel + 31) / 32) * 4;
}

static void putFileHeader(Bytes& out, uint32_t fileSize, uint32_t pixelOffset) {
    putU8(out, 'B');
    putU8(out, 'M');
    putU32(out, fileSize);
    putU32(out, 0); // two reserved 16-bit words
    putU32(out, pixelOffset);
}

static void putInfoHeader(Bytes& out, int32_t width, int32_t height, int32_t bitsPerPixel,
                          uint32_t imageSize, uint32_t coloursUsed) {
    putU32(out, INFO_HEADER_SIZE);
    putU32(out, uint32_t(width));
    putU32(out, uint32_t(height));
    // The colour-plane count is always 1.
    putU16(out, 1);
    putU16(out, uint32_t(bitsPerPixel));
    putU32(out, 0); // uncompressed
    putU32(out, imageSize);
    putU32(out, 2835); // 72 dpi, in pixels per metre
    putU32(out, 2835);
    putU32(out, coloursUsed);
    putU32(out, 0);
}

// Appends zeros until the row measured from rowStart reaches rowBytes, so rowStart must be taken
// before the row's first byte.
static void padRow(Bytes& out, size_t rowStart, uint32_t rowBytes) {
    while (out.size() - rowStart < rowBytes) out.push_back(0);
}

Bytes makeBmp24(int32_t width, int32_t height, const std::vector<Rgb>& pixels) {
    uint32_t rowBytes = paddedRowBytes(width, 24);
    uint32_t imageSize = rowBytes * uint32_t(height);
    uint32_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    Bytes out;
    putFileHeader(out, offset + imageSize, offset);
    putInfoHeader(out, width, height, 24, imageSize, 0);
    // The file stores the bottom row first, while pixels is indexed top row first.
    for (int32_t y = height - 1; y >= 0; y--) {
        size_t rowStart = out.size();
        for (int32_t x = 0; x < width; x++) {
            const Rgb& p = pixels[size_t(y) * width + x];
            // Each pixel is written in blue, green, red order.
            putU8(out, p.b);
            putU8(out, p.g);
            putU8(out, p.r);
        }
        padRow(out, rowStart, rowBytes);
    }
    return out;
}

Bytes makeBmp8(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
               const std::vector<Rgb>& palette) {
    uint32_t rowBytes = paddedRowBytes(width, 8);
    uint32_t imageSize = rowBytes * uint32_t(height);
    uint32_t colours = uint32_t(palette.size());
    // Each palette entry takes four bytes, the fourth being a zero pad, e.g. 256 colours move the
    // pixels to 54 + 1024 = 1078.
    uint32_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + 4 * colours;
    Bytes out;
    putFileHeader(out, offset + imageSize, offset);
    putInfoHeader(out, width, height, 8, imageSize, colours);
    for (const Rgb& c : palette) {
        putU8(out, c.b);
        putU8(out, c.g);
        putU8(out, c.r);
        putU8(out, 0);
    }
    for (int32_t y = height - 1; y >= 0; y--) {
        size_t rowStart = out.size();
        for (int32_t x = 0; x < width; x++) putU8(out, indices[size_t(y) * width + x]);
        padRow(out, rowStart, rowBytes);
    }
    return out;
}

Bytes makeBmp1Core(int32_t width, int32_t height, const std::vector<uint8_t>& bits,
                   const Rgb palette[2]) {
    uint32_t rowBytes = paddedRowBytes(width, 1);
    // Core-header palette entries are three bytes with no pad, so pixels start at 14 + 12 + 6 =
    // 32.
    uint32_t offset = FILE_HEADER_SIZE + CORE_HEADER_SIZE + 3 * 2;
    Bytes out;
    putFileHeader(out, offset + rowBytes * uint32_t(height), offset);
    putU32(out, CORE_HEADER_SIZE);
    // The core header holds width and height in 16 bits only.
    putU16(out, uint32_t(width));
    putU16(out, uint32_t(height));
    putU16(out, 1);
    putU16(out, 1);
    for (int i = 0; i < 2; i++) {
        putU8(out, palette[i].b);
        putU8(out, palette[i].g);
        putU8(out, palette[i].r);
    }
    for (int32_t y = height - 1; y >= 0; y--) {
        size_t rowStart = out.size();
        uint8_t byte = 0;
        for (int32_t x = 0; x < width; x++) {
            // The leftmost pixel is the most significant bit.
            if (bits[size_t(y) * width + x]) byte |= uint8_t(0x80 >> (x & 7));
            // A byte is flushed after every eighth pixel and at row end, e.g. width 10 emits bytes
            // at x = 7 and x = 9 before padding to 4.
            if ((x & 7) == 7 || x == width - 1) {
                putU8(out, byte);
                byte = 0;
            }
        }
        padRow(out, rowStart, rowBytes);
    }
    return out;
}
