// The bitmap file reader: maps the file, normalises its header and palette into a source
// info, converts the pixel rows to 24 bits and copies them out as tightly packed RGB.
#include "image/dib.h"

#include "image/dib_convert.h"
#include "platform/system.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Little-endian readers that give 0 for any byte outside [0, size).
uint32_t read16(const uint8_t* data, size_t size, size_t offset) {
    // Checking offset against size first keeps size - offset from wrapping; with size 5 and offset
    // 4 only 1 byte is left, so the read gives 0 rather than touching data[5].
    if (!data || offset > size || size - offset < 2) return 0;
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8;
}

uint32_t read32(const uint8_t* data, size_t size, size_t offset) {
    if (!data || offset > size || size - offset < 4) return 0;
    return read16(data, size, offset) | read16(data, size, offset + 2) << 16;
}

// An offset equal to size with length 0 passes, so a pixel offset at the very end of the buffer is
// still accepted here.
bool fits(size_t size, uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
}

const char* dibErrorText(DibError error) {
    switch (error) {
    case DibError::outOfMemory: return "Out of memory.";
    case DibError::unknownFormat: return "Unknown DIB file format.";
    case DibError::conversionError: return "Image file conversion error.";
    case DibError::none: break;
    }
    return nullptr;
}

void showDibError(const char* text) {
    messageBox(focusedWindow(), text, "Error", BOX_OK);
}

// Fills info and the palette copy from the bitmap header at headerOffset. Sets
// *pixelOffset when it was still open (no file header). False with *error set on failure.
bool fillSourceInfo(const uint8_t* data, size_t size, size_t headerOffset, uint16_t count,
                    uint8_t* palette, DibSourceInfo* info, bool pixelOffsetKnown,
                    uint64_t* pixelOffset, DibError* error) {
    // The header's own size picks the layout: 12 is a core header and 40 an info header. Anything
    // else is an unknown format, including an unreadable field, which reads as 0.
    const uint32_t headerSize = read32(data, size, headerOffset);
    std::memset(info, 0, sizeof *info);
    // Both layouts are normalised into the 40-byte form, so the size field always says 40.
    info->size = 40;
    info->palette = palette;
    info->paletteCount = count;
    uint64_t afterPalette = 0;
    if (headerSize == 12) {
        // A core header has 16-bit width and height and 3-byte palette entries; with 2 colours it
        // needs 12 + 6 = 18 bytes from the header on.
        if (!fits(size, headerOffset, 12 + 3 * uint64_t(count))) {
            *error = DibError::conversionError;
            return false;
        }
        info->width = int32_t(read16(data, size, headerOffset + 4));
        info->height = int32_t(read16(data, size, headerOffset + 6));
        info->planes = uint16_t(read16(data, size, headerOffset + 8));
        info->bitCount = uint16_t(read16(data, size, headerOffset + 10));
        info->clrUsed = count;
        info->clrImportant = count;
        const uint8_t* entries = data + headerOffset + 12;
        for (uint32_t i = 0; i < count; ++i) {
            palette[4 * i] = entries[3 * i];
            palette[4 * i + 1] = entries[3 * i + 1];
            palette[4 * i + 2] = entries[3 * i + 2];
            palette[4 * i + 3] = 0;
        }
        afterPalette = headerOffset + 12 + 3 * uint64_t(count);
    } else if (headerSize == 40) {
        const size_t h = headerOffset;
        info->width = int32_t(read32(data, size, h + 4));
        info->height = int32_t(read32(data, size, h + 8));
        info->planes = uint16_t(read16(data, size, h + 12));
        info->bitCount = uint16_t(read16(data, size, h + 14));
        info->compression = read32(data, size, h + 16);
        info->sizeImage = read32(data, size, h + 20);
        info->xPelsPerMeter = int32_t(read32(data, size, h + 24));
        info->yPelsPerMeter = int32_t(read32(data, size, h + 28));
        info->clrUsed = read32(data, size, h + 32);
        info->clrImportant = read32(data, size, h + 36);
        // Colour masks, when the header announces them, sit between header and palette.
        const uint64_t maskBytes = info->compression == DIB_BITFIELDS ? 12 : 0;
        // Header, masks and palette must all be present before any of them is copied; a bit-field
        // header with 256 colours needs 40 + 12 + 1024 bytes.
        if (!fits(size, h, 40 + maskBytes + 4 * uint64_t(count))) {
            *error = DibError::conversionError;
            return false;
        }
        for (uint32_t c = 0; c < 3 && maskBytes; ++c)
            info->masks[c] = read32(data, size, h + 40 + 4 * c);
        std::memcpy(palette, data + h + 40 + maskBytes, 4 * size_t(count));
        afterPalette = h + 40 + maskBytes + 4 * uint64_t(count);
    } else {
        *error = DibError::unknownFormat;
        return false;
    }
    // Without a file header there is no offset field, so the pixels are taken to follow the
    // palette directly.
    if (!pixelOffsetKnown) *pixelOffset = afterPalette;
    return true;
}

} // namespace

// Only the low 16 bits of colours-used count, so 0x10002 gives 2; a core header has no such field
// and goes straight to its bits per pixel.
uint16_t dibColourCount(const uint8_t* header, size_t available) {
    const uint32_t headerSize = read32(header, available, 0);
    uint32_t bitCount;
    if (headerSize == 12) {
        bitCount = read16(header, available, 10);
    } else {
        const uint32_t used = read32(header, available, 32) & 0xFFFF;
        if (used != 0) return uint16_t(used);
        bitCount = read16(header, available, 14);
    }
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

ImageRGB* decodeDib(const uint8_t* data, size_t size, DibError* error, uint64_t maxTargetBytes) {
    *error = DibError::none;
    size_t headerOffset = 0;
    uint64_t pixelOffset = 0;
    bool pixelOffsetKnown = false;
    // The file header, recognised by its "BM" signature, is 14 bytes long and holds the pixel
    // offset at byte 10.
    if (read16(data, size, 0) == 0x4D42) {
        headerOffset = 14;
        pixelOffset = read32(data, size, 10);
        pixelOffsetKnown = true;
    }
    // A buffer shorter than the file header leaves 0 bytes for the bitmap header, so every read
    // there gives 0.
    const size_t available = headerOffset <= size ? size - headerOffset : 0;
    const uint16_t count = dibColourCount(data ? data + headerOffset : nullptr, available);

    // The 4 spare bytes keep the request above zero when there is no palette, so a null result can
    // only mean the allocation failed.
    uint8_t* palette = static_cast<uint8_t*>(std::malloc(4 * size_t(count) + 4));
    uint8_t* section = nullptr;
    uint8_t* pixels = nullptr;
    ImageRGB* image = nullptr;
    DibSourceInfo info;
    if (!palette) {
        *error = DibError::outOfMemory;
        goto cleanUp;
    }
    if (!fillSourceInfo(data, size, headerOffset, count, palette, &info, pixelOffsetKnown,
                        &pixelOffset, error))
        goto cleanUp;
    // A missing image size is derived from unpadded rows: width 10 at 24 bits and height 5 give 30
    // x 5 = 150 bytes.
    if (info.sizeImage == 0)
        info.sizeImage = ((uint32_t(info.width) * info.bitCount + 7) / 8) * uint32_t(info.height);
    if (info.clrUsed == 0) info.clrUsed = count;

    {
        // The pixel offset must lie inside the buffer so that size - pixelOffset below cannot
        // wrap.
        if (info.width <= 0 || info.height == 0 || !fits(size, pixelOffset, 0)) {
            *error = DibError::conversionError;
            goto cleanUp;
        }
        const uint32_t width = uint32_t(info.width);
        // A negative height marks top-down rows; unsigned negation turns even the most negative
        // value into 2^31, which the limits below refuse.
        const uint32_t rows = info.height < 0 ? 0u - uint32_t(info.height) : uint32_t(info.height);
        const uint64_t stride = dibTargetStride(info.width);
        // Width 1000 gives a stride of 3000, so 1000 rows need 3,000,000 bytes, well under the
        // default limit of 2^28.
        if (width > 32768 || rows > 32768 || stride * rows > maxTargetBytes) {
            *error = DibError::outOfMemory;
            goto cleanUp;
        }
        // Zeroed because the converter leaves untouched any pixels that a run-length stream skips,
        // and those must come out black.
        section = static_cast<uint8_t*>(std::calloc(size_t(stride * rows), 1));
        if (!section) {
            *error = DibError::outOfMemory;
            goto cleanUp;
        }
        const uint8_t* bits = data + pixelOffset;
        if (convertDibPixels(info, bits, size - size_t(pixelOffset), section,
                             size_t(stride * rows)) == 0) {
            *error = DibError::conversionError;
            goto cleanUp;
        }

        pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * rows * 3));
        if (!pixels) {
            *error = DibError::outOfMemory;
            goto cleanUp;
        }
        const uint8_t* in = section;
        uint8_t* out = pixels;
        // Rows stay bottom first. Each BGR triple is reversed to RGB, and the row padding of width
        // & 3 bytes is skipped: width 5 fills 15 bytes of a 16-byte stride.
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            in += width & 3;
        }

        // The record is allocated last, so after any earlier failure no record owns the pixels and
        // they are freed below.
        image = static_cast<ImageRGB*>(std::malloc(sizeof(ImageRGB)));
        if (!image) {
            *error = DibError::outOfMemory;
            goto cleanUp;
        }
        image->width = int32_t(width);
        image->height = int32_t(rows);
        image->pixels = pixels;
    }

cleanUp:
    std::free(section);
    std::free(palette);
    if (!image) std::free(pixels);
    return image;
}

ImageRGB* readDibFile(const char* path) {
    MappedFile file{};
    // The file is mapped whole and unmapped once decoding has copied the pixels out.
    if (!mapFileReadOnly(path, &file)) {
        char text[256];
        std::snprintf(text, sizeof text, "Failed to open DIB file %s.\n", path ? path : "");
        showDibError(text);
        return nullptr;
    }
    DibError error;
    ImageRGB* image = decodeDib(file.data, file.size, &error);
    unmapFile(&file);
    if (!image) showDibError(dibErrorText(error));
    return image;
}

// The pixels go first, since the record holds the only pointer to them.
void releaseImage(ImageRGB* image) {
    if (!image) return;
    std::free(image->pixels);
    std::free(image);
}
