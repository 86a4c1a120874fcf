// Our own conversion of bitmap pixel rows to 24-bit BGR: uncompressed 1, 4, 8, 16, 24 and
// 32 bits, colour masks for 16 and 32, RLE8 and RLE4.
#include "image/dib_convert.h"

namespace {

// A colour mask, the position of its lowest set bit, and the span from there up to its highest set
// bit.
struct MaskShape {
    uint32_t mask;
    uint32_t shift;
    uint32_t bits;
};

MaskShape maskShape(uint32_t mask) {
    MaskShape shape{mask, 0, 0};
    // A zero mask has no bit to find; its width of 0 later makes the channel read 0.
    if (mask == 0) return shape;
    while (!(mask & (1u << shape.shift))) ++shape.shift;
    uint32_t top = 31;
    while (!(mask & (1u << top))) --top;
    // Mask 0x03E0 gives shift 5, top 9 and 5 bits.
    shape.bits = top - shape.shift + 1;
    return shape;
}

// Widens a channel of shape.bits bits to 8 by repeating its bits, so full scale maps to 255.
uint8_t maskedChannel(uint32_t pixel, const MaskShape& shape) {
    if (shape.bits == 0) return 0;
    uint32_t value = (pixel & shape.mask) >> shape.shift;
    if (shape.bits >= 8) return uint8_t(value >> (shape.bits - 8));
    // A 5-bit value 31 becomes 1023 over 10 bits and 255 once 2 bits are dropped; 16 becomes 528
    // and then 132.
    uint32_t result = 0;
    int filled = 0;
    while (filled < 8) {
        result = (result << shape.bits) | value;
        filled += int(shape.bits);
    }
    return uint8_t(result >> (filled - 8));
}

void putPaletteEntry(const DibSourceInfo& info, uint32_t index, uint8_t* out) {
    // An index past the palette reads as black rather than outside the table.
    if (index >= info.paletteCount || !info.palette) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const uint8_t* entry = info.palette + size_t(index) * 4;
    // Entries store blue, green, red, so the output triple is BGR.
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
}

uint32_t convertUncompressed(const DibSourceInfo& info, const uint8_t* bits, size_t bitsSize,
                             uint8_t* target, size_t stride) {
    const uint32_t width = uint32_t(info.width);
    const bool topDown = info.height < 0;
    const uint32_t rows = topDown ? 0u - uint32_t(info.height) : uint32_t(info.height);
    // Source rows are padded to 4 bytes: 5 pixels at 4 bits take 20 bits, so 4 bytes; 10 pixels at
    // 24 bits take 32 bytes.
    const uint64_t sourceStride = ((uint64_t(width) * info.bitCount + 31) / 32) * 4;
    // Every row must be present, so a truncated file is refused instead of partly read.
    if (sourceStride * rows > bitsSize) return 0;

    MaskShape shapes[3] = {};
    if (info.bitCount == 16 || info.bitCount == 32) {
        uint32_t masks[3] = {info.masks[0], info.masks[1], info.masks[2]};
        // Without explicit masks, 16 bits mean 5-5-5 and 32 bits mean 8-8-8, with red highest.
        if (info.compression != DIB_BITFIELDS) {
            if (info.bitCount == 16) {
                masks[0] = 0x7C00;
                masks[1] = 0x03E0;
                masks[2] = 0x001F;
            } else {
                masks[0] = 0xFF0000;
                masks[1] = 0x00FF00;
                masks[2] = 0x0000FF;
            }
        }
        for (int c = 0; c < 3; ++c) shapes[c] = maskShape(masks[c]);
    }

    for (uint32_t row = 0; row < rows; ++row) {
        const uint8_t* in = bits + sourceStride * row;
        // Top-down sources are written from the last target row back, so the target is always
        // bottom row first.
        uint8_t* out = target + stride * (topDown ? rows - 1 - row : row);
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            switch (info.bitCount) {
            // The leftmost pixel sits in the highest bits of its byte, for 1 and 4 bits alike.
            case 1: putPaletteEntry(info, (in[x >> 3] >> (7 - (x & 7))) & 1, out); break;
            case 4: putPaletteEntry(info, (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, out); break;
            case 8: putPaletteEntry(info, in[x], out); break;
            case 16:
            case 32: {
                uint32_t pixel;
                if (info.bitCount == 16)
                    pixel = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
                else
                    pixel = uint32_t(in[4 * x]) | uint32_t(in[4 * x + 1]) << 8 |
                            uint32_t(in[4 * x + 2]) << 16 | uint32_t(in[4 * x + 3]) << 24;
                // The first mask is red, so it fills the last byte of the BGR triple.
                out[0] = maskedChannel(pixel, shapes[2]);
                out[1] = maskedChannel(pixel, shapes[1]);
                out[2] = maskedChannel(pixel, shapes[0]);
                break;
            }
            case 24:
                out[0] = in[3 * x];
                out[1] = in[3 * x + 1];
                out[2] = in[3 * x + 2];
                break;
            }
        }
    }
    return rows;
}

// Run-length streams are bottom-up only; a stream that ends before its end-of-bitmap
// marker does not fit its file and is refused.
uint32_t convertRle(const DibSourceInfo& info, const uint8_t* bits, size_t bitsSize,
                    uint8_t* target, size_t stride) {
    const bool four = info.compression == DIB_RLE4;
    const uint32_t width = uint32_t(info.width);
    // Height is positive here, because convertDibPixels refuses top-down run-length sources.
    const uint32_t rows = uint32_t(info.height);
    size_t pos = 0;
    uint32_t x = 0;
    uint32_t y = 0;

    // Pixels outside the picture are dropped but still advance x, so a run that overshoots a row
    // never writes outside target or onto the next row.
    auto put = [&](uint32_t index) {
        if (x < width && y < rows)
            putPaletteEntry(info, index, target + stride * y + size_t(x) * 3);
        ++x;
    };

    // Every code is two bytes: a count and a value, or 0 and an escape.
    while (pos + 2 <= bitsSize) {
        const uint8_t count = bits[pos];
        const uint8_t value = bits[pos + 1];
        pos += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return rows;
        case 2: // delta
            // A delta needs both of its offset bytes; a stream cut off there fails.
            if (pos + 2 > bitsSize) return 0;
            x += bits[pos];
            y += bits[pos + 1];
            pos += 2;
            break;
        default: { // absolute run of value pixels, padded to a 16-bit boundary
            // An RLE4 run of 5 pixels takes 3 bytes and is padded to 4, which keeps the next code
            // on a 16-bit boundary.
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (pos + bytes > bitsSize) return 0;
            for (uint32_t i = 0; i < value; ++i) {
                uint8_t byte = bits[pos + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
            }
            pos += (bytes + 1) & ~size_t(1);
            break;
        }
        }
        if (y >= rows) return rows; // everything after the last row would be clipped anyway
    }
    return 0;
}

} // namespace

// The target's size is checked once for every format; the compression then picks a converter, and
// each branch accepts only its own bit counts.
uint32_t convertDibPixels(const DibSourceInfo& info, const uint8_t* bits, size_t bitsSize,
                          uint8_t* target, size_t targetSize) {
    const uint32_t rows = dibTargetRows(info, bits, target, targetSize);
    if (rows == 0) return 0;
    const size_t stride = dibTargetStride(info.width);

    switch (info.compression) {
    case DIB_RGB:
        if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 16 &&
            info.bitCount != 24 && info.bitCount != 32)
            return 0;
        return convertUncompressed(info, bits, bitsSize, target, stride);
    case DIB_BITFIELDS:
        if (info.bitCount != 16 && info.bitCount != 32) return 0;
        return convertUncompressed(info, bits, bitsSize, target, stride);
    case DIB_RLE8:
    case DIB_RLE4:
        // Run-length data must be bottom-up and use 8 bits for RLE8 and 4 for RLE4.
        if (info.height < 0 || info.bitCount != (info.compression == DIB_RLE8 ? 8 : 4)) return 0;
        return convertRle(info, bits, bitsSize, target, stride);
    default: return 0;
    }
}
