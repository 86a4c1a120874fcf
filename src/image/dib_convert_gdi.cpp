// The pixel conversion on Windows, done by GDI itself: the source rows go through SetDIBits
// into a 24-bit DIB section selected into a memory device context, and GdiFlush completes
// the section's bits before they are copied out. GDI decides which formats it accepts.
#include "image/dib_convert.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// Bytes GDI may read from the source: the padded rows of an uncompressed bitmap, the stream
// length of a run-length one. 0 when the rows do not fit in what the file holds, so that GDI
// never reads past the mapped file.
size_t sourceBytes(const DibSourceInfo& info, size_t bitsSize) {
    if (info.compression == DIB_RLE8 || info.compression == DIB_RLE4) return bitsSize;
    const uint64_t rows = info.height < 0 ? 0u - uint32_t(info.height) : uint32_t(info.height);
    const uint64_t stride = ((uint64_t(uint32_t(info.width)) * info.bitCount + 31) / 32) * 4;
    return stride * rows <= bitsSize ? size_t(stride * rows) : 0;
}

// The source info GDI reads: the 40-byte header, then the three colour masks for
// DIB_BITFIELDS, then the palette. Null when out of memory.
BITMAPINFO* sourceBitmapInfo(const DibSourceInfo& info, size_t bytes) {
    const size_t masks = info.compression == DIB_BITFIELDS ? 3 : 0;
    const size_t size = sizeof(BITMAPINFOHEADER) + 4 * (masks + info.paletteCount);
    BITMAPINFO* bmi = static_cast<BITMAPINFO*>(std::calloc(1, size + 4));
    if (!bmi) return nullptr;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = info.width;
    h.biHeight = info.height;
    h.biPlanes = info.planes;
    h.biBitCount = info.bitCount;
    h.biCompression = info.compression;
    h.biSizeImage = info.compression == DIB_RLE8 || info.compression == DIB_RLE4 ? DWORD(bytes)
                                                                                 : info.sizeImage;
    h.biXPelsPerMeter = info.xPelsPerMeter;
    h.biYPelsPerMeter = info.yPelsPerMeter;
    h.biClrUsed = info.paletteCount;
    h.biClrImportant = info.clrImportant;
    uint8_t* after = reinterpret_cast<uint8_t*>(bmi) + sizeof(BITMAPINFOHEADER);
    if (masks) std::memcpy(after, info.masks, 12);
    if (info.paletteCount && info.palette)
        std::memcpy(after + 4 * masks, info.palette, 4 * size_t(info.paletteCount));
    return bmi;
}

} // namespace

uint32_t convertDibPixels(const DibSourceInfo& info, const uint8_t* bits, size_t bitsSize,
                          uint8_t* target, size_t targetSize) {
    const uint32_t rows = dibTargetRows(info, bits, target, targetSize);
    if (rows == 0) return 0;
    const size_t stride = dibTargetStride(info.width);
    const size_t bytes = sourceBytes(info, bitsSize);
    if (bytes == 0) return 0;

    uint32_t converted = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO* source = sourceBitmapInfo(info, bytes);
    BITMAPINFO targetInfo;
    std::memset(&targetInfo, 0, sizeof targetInfo);
    targetInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    targetInfo.bmiHeader.biWidth = info.width;
    targetInfo.bmiHeader.biHeight = LONG(rows);
    targetInfo.bmiHeader.biPlanes = 1;
    targetInfo.bmiHeader.biBitCount = 24;
    targetInfo.bmiHeader.biCompression = BI_RGB;
    targetInfo.bmiHeader.biSizeImage = DWORD(stride * rows);
    void* sectionBits = nullptr;
    HBITMAP section = nullptr;
    if (dc && source)
        section = CreateDIBSection(dc, &targetInfo, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    if (section && sectionBits && SelectObject(dc, section)) {
        // Rows from 0 as many as the source has, as the file stores them.
        int result = SetDIBits(dc, section, 0, rows, bits, source, DIB_RGB_COLORS);
        GdiFlush();
        if (result > 0) {
            std::memcpy(target, sectionBits, stride * rows);
            converted = uint32_t(result);
        }
    }
    if (dc) DeleteDC(dc);
    if (section) DeleteObject(section);
    std::free(source);
    return converted;
}
