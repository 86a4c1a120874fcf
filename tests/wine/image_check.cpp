// Run under Wine: the DIB reader's pixel conversion by GDI (what the Windows build uses)
// against our own portable conversion, linked in a second time under other names. Each
// bitmap, built here or named on the command line, must give the same RGB both ways or be
// refused both ways. A file one side refuses and the other accepts fails, unless it is one of
// the known disagreements listed below with the reason. Prints "ok NAME" or "FAIL NAME ...",
// then "N passed, M failed".
#include "bytes.h"
#include "image/dib.h"
#include "read_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

ImageRGB* portableDecodeDib(const uint8_t* data, size_t size, DibError* error,
                            uint64_t maxTargetBytes);
void portableReleaseImage(ImageRGB* image);

namespace {

struct Layout {
    const char* name;
    bool core;
    bool fileHeader;
    uint16_t bits;
    int32_t width;
    int32_t height;
    uint32_t compression;
    uint32_t masks[3];
    Bytes rle; // the pixel stream of a run-length bitmap; others get rows of varied bytes
};

// A bitmap file with a full palette of varied colours and pixel rows whose bytes vary by
// position, so every palette index and every bit of a true-colour pixel is exercised.
Bytes buildBitmap(const Layout& l) {
    const int entries = l.bits == 1 ? 2 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
    Bytes header;
    putU32(header, l.core ? 12 : 40);
    if (l.core) {
        putU16(header, uint32_t(l.width));
        putU16(header, uint32_t(l.height));
        putU16(header, 1);
        putU16(header, l.bits);
    } else {
        putU32(header, uint32_t(l.width));
        putU32(header, uint32_t(l.height));
        putU16(header, 1);
        putU16(header, l.bits);
        putU32(header, l.compression);
        for (int i = 0; i < 5; ++i) putU32(header, 0);
        if (l.compression == 3)
            for (uint32_t m : l.masks) putU32(header, m);
    }
    for (int i = 0; i < entries; ++i) {
        header.insert(header.end(), {uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 29)});
        if (!l.core) header.push_back(0);
    }
    Bytes pixels = l.rle;
    if (pixels.empty()) {
        const int rows = l.height < 0 ? -l.height : l.height;
        const size_t stride = ((size_t(l.width) * l.bits + 31) / 32) * 4;
        for (size_t i = 0; i < stride * size_t(rows); ++i)
            pixels.push_back(uint8_t(i * 151 + (i >> 3) * 17 + 5));
    }
    Bytes file;
    if (l.fileHeader) {
        file = {'B', 'M'};
        putU32(file, uint32_t(14 + header.size() + pixels.size()));
        putU32(file, 0);
        putU32(file, uint32_t(14 + header.size()));
    }
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Files on which the two sides knowingly disagree about whether to accept them. A GDI path
// that refused everything would otherwise pass as a list of disagreements.
const struct {
    const char* name;
    const char* reason;
} KNOWN_DISAGREEMENTS[] = {
    {"RLE8 without end-of-bitmap",
     "the stream ends before its end-of-bitmap marker: our reader refuses a stream cut short, "
     "GDI draws what it decoded"},
};

const char* knownDisagreement(const std::string& name) {
    for (const auto& known : KNOWN_DISAGREEMENTS)
        if (name == known.name) return known.reason;
    return nullptr;
}

int passed = 0;
int failed = 0;

void compare(const std::string& name, const Bytes& file) {
    DibError gdiError;
    DibError ourError;
    ImageRGB* gdi = decodeDib(file.data(), file.size(), &gdiError);
    ImageRGB* ours = portableDecodeDib(file.data(), file.size(), &ourError, DIB_MAX_TARGET_BYTES);
    if (!gdi && !ours) {
        std::printf("ok   %s: both refuse\n", name.c_str());
        ++passed;
    } else if (!gdi || !ours) {
        const char* reason = knownDisagreement(name);
        std::printf("%s %s: %s refuses, %s accepts%s%s\n", reason ? "ok  " : "FAIL", name.c_str(),
                    gdi ? "ours" : "GDI", gdi ? "GDI" : "ours", reason ? ", known: " : "",
                    reason ? reason : "");
        ++(reason ? passed : failed);
    } else if (gdi->width != ours->width || gdi->height != ours->height) {
        std::printf("FAIL %s: GDI %dx%d, ours %dx%d\n", name.c_str(), gdi->width, gdi->height,
                    ours->width, ours->height);
        ++failed;
    } else {
        const size_t bytes = size_t(gdi->width) * size_t(gdi->height) * 3;
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = bytes; i-- > 0;)
            if (gdi->pixels[i] != ours->pixels[i]) {
                ++differing;
                first = i;
            }
        if (differing == 0) {
            std::printf("ok   %s: %dx%d identical RGB\n", name.c_str(), gdi->width, gdi->height);
            ++passed;
        } else {
            std::printf("FAIL %s: %zu of %zu bytes differ, first at %zu (GDI %u, ours %u)\n",
                        name.c_str(), differing, bytes, first, gdi->pixels[first],
                        ours->pixels[first]);
            ++failed;
        }
    }
    releaseImage(gdi);
    portableReleaseImage(ours);
}

} // namespace

int main(int argc, char** argv) {
    // RLE8: a run, an absolute run, end of line, a delta, end of bitmap.
    const Bytes rle8 = {3, 9, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 2, 200, 0, 1};
    // The same stream cut before its end-of-bitmap marker.
    const Bytes rle8Cut(rle8.begin(), rle8.end() - 2);
    // RLE4: runs of alternating nibbles and an absolute run of 5, padded, then end of bitmap.
    const Bytes rle4 = {4, 0x1F, 0, 0, 0, 5, 0x23, 0x45, 0x60, 0, 0, 0, 6, 0xAB, 0, 1};
    const Layout layouts[] = {
        {"core 1-bit", true, true, 1, 13, 3, 0, {}, {}},
        {"core 4-bit", true, true, 4, 7, 2, 0, {}, {}},
        {"core 8-bit, no file header", true, false, 8, 5, 3, 0, {}, {}},
        {"core 24-bit", true, true, 24, 3, 2, 0, {}, {}},
        {"info 1-bit", false, true, 1, 17, 2, 0, {}, {}},
        {"info 4-bit", false, true, 4, 9, 3, 0, {}, {}},
        {"info 8-bit", false, true, 8, 6, 4, 0, {}, {}},
        {"info 8-bit, no file header", false, false, 8, 4, 2, 0, {}, {}},
        {"info 16-bit 555", false, true, 16, 5, 3, 0, {}, {}},
        {"info 24-bit width 3", false, true, 24, 3, 3, 0, {}, {}},
        {"info 24-bit top-down", false, true, 24, 4, -3, 0, {}, {}},
        {"info 32-bit", false, true, 32, 3, 2, 0, {}, {}},
        {"bit fields 16-bit 565", false, true, 16, 5, 2, 3, {0xF800, 0x07E0, 0x001F}, {}},
        {"bit fields 32-bit", false, true, 32, 4, 2, 3, {0xFF, 0xFF00, 0xFF0000}, {}},
        {"RLE8", false, true, 8, 8, 3, 1, {}, rle8},
        {"RLE8 without end-of-bitmap", false, true, 8, 8, 3, 1, {}, rle8Cut},
        {"RLE4", false, true, 4, 8, 2, 2, {}, rle4},
        {"info 2-bit", false, true, 2, 4, 2, 0, {}, {}},
    };
    for (const Layout& l : layouts) compare(l.name, buildBitmap(l));

    Bytes truncated = buildBitmap(layouts[9]);
    truncated.resize(truncated.size() - 5);
    compare("info 24-bit with its last row cut short", truncated);

    for (int i = 1; i < argc; ++i) {
        Bytes file;
        if (!readFileBytes(argv[i], &file)) {
            std::printf("FAIL %s: cannot be read\n", argv[i]);
            ++failed;
            continue;
        }
        compare(argv[i], file);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
