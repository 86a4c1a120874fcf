// pngBind's texels, for comparing the Windows build with Linux. Built for both (Linux by
// tests/wine/run.sh, Windows as win32_png_check.exe):
//   png_texels write DIR       writes PNG files of every colour type, bit depth,
//                              interlacing, tRNS and gAMA case into DIR (needs libpng)
//   png_texels dump FILE...    prints, for each file, the texels pngBind uploads with the
//                              file's alpha kept and dropped, at the screen gamma of
//                              VIEWING_GAMMA as pngBind reads it
// The dumps of both builds must be identical.
#include "glpng/glpng.h"
#include "read_file.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each entry becomes NAME.png in the write folder; colourType and bitDepth must form a pair that
// png_set_IHDR accepts, or writePng fails through its setjmp branch.
struct Fixture {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    int transparentEntries; // tRNS: palette entries with alpha, or 1 for a colour key
    uint32_t gamma;         // gAMA value x 100000, 0 for none
    uint32_t width;
    uint32_t height;
};

// palette8-trns gives alpha to only the first 100 of 256 palette entries, and palette8-trns-gama
// only to 50, so higher indices have no tRNS entry. The 19 x 11 interlaced images span more than
// one 8 x 8 Adam7 block each way.
const Fixture FIXTURES[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, 0, 0, 13, 5},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, 0, 0, 7, 5},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, 0, 0, 7, 5},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, 0, 0, 7, 5},
    {"grey8-key", PNG_COLOR_TYPE_GRAY, 8, false, 1, 0, 7, 5},
    {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, 0, 7, 5},
    {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0, 0, 7, 5},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, 0, 0, 7, 5},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, 0, 0, 7, 5},
    {"rgb8-key", PNG_COLOR_TYPE_RGB, 8, false, 1, 0, 7, 5},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 0, 7, 5},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, 0, 7, 5},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, 0, 0, 11, 3},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, 0, 0, 7, 5},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, 0, 0, 7, 5},
    {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false, 100, 0, 7, 5},
    {"rgb8-interlaced", PNG_COLOR_TYPE_RGB, 8, true, 0, 0, 19, 11},
    {"palette8-interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, 0, 0, 19, 11},
    {"grey16-interlaced", PNG_COLOR_TYPE_GRAY, 16, true, 0, 0, 19, 11},
    {"rgb8-gama-1.0", PNG_COLOR_TYPE_RGB, 8, false, 0, 100000, 7, 5},
    {"rgba8-gama-0.7", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 70000, 7, 5},
    {"palette8-trns-gama-1.0", PNG_COLOR_TYPE_PALETTE, 8, false, 50, 100000, 7, 5},
    {"rgb16-gama-1.0", PNG_COLOR_TYPE_RGB, 16, false, 0, 100000, 7, 5},
};

// Palette and grey fixtures both fall through to 1, since a palette pixel stores one index sample.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    }
    return 1;
}

// Samples that vary by position and channel over the whole range of the bit depth, some of
// them hitting the colour key exactly.
bool writePng(const Fixture& f, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error raised after this point; both structs are freed and the
    // file closed before returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The largest sample value at this depth: 1 for 1-bit, 15 for 4-bit, 65535 for 16-bit.
    const int maxSample = (1 << f.bitDepth) - 1;
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        // All 256 colours are built, but only maxSample + 1 are written, so palette1 gets 2 and
        // palette4 gets 16. The byte casts wrap: entry 7 has red 259 mod 256 = 3.
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5 + 60)};
        png_set_PLTE(png, info, palette, maxSample + 1);
        if (f.transparentEntries > 0) {
            png_byte alpha[256];
            // Only the first transparentEntries values are written; entry 0 gets 7, entry 1 gets
            // 60.
            for (int i = 0; i < 256; ++i) alpha[i] = png_byte(i * 53 + 7);
            png_set_tRNS(png, info, alpha, f.transparentEntries, nullptr);
        }
    } else if (f.transparentEntries > 0) {
        // These match the values written below for every third pixel: grey or red maxSample / 3,
        // green left at zero, blue maxSample, so 85, 0, 255 at 8 bits.
        png_color_16 key{};
        key.gray = png_uint_16(maxSample / 3);
        key.red = png_uint_16(maxSample / 3);
        key.blue = png_uint_16(maxSample);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // The stored value is the gAMA chunk's fixed-point form, so 100000 means 1.0.
    if (f.gamma) png_set_gAMA_fixed(png, info, png_fixed_point(f.gamma));
    png_write_info(png, info);
    if (f.bitDepth == 16) png_set_swap(png); // rows below hold little-endian 16-bit samples

    const int channels = channelsOf(f.colourType);
    // Bits per row rounded up to whole bytes: grey1 at width 13 needs 2 bytes, rgb16 at width 7
    // needs 42.
    const size_t rowBytes = (size_t(f.width) * channels * f.bitDepth + 7) / 8;
    // Rows start zeroed because depths below 8 OR their samples into shared bytes.
    std::vector<std::vector<uint8_t>> rows(f.height, std::vector<uint8_t>(rowBytes, 0));
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The product wraps modulo 2^32 before the shift, scattering values; masked to the
                // depth below. For grey8 at x = 1, y = 0 this gives 1401181143 >> 7 = 10946727,
                // which masks to 167.
                uint32_t v = (x * 7 + y * 13 + uint32_t(c) * 29) * 2654435761u >> 7;
                // For palette fixtures the key value makes these pixels index maxSample / 3, which
                // is 85 at 8 bits.
                if (f.transparentEntries > 0 && (x + y) % 3 == 0)
                    v = uint32_t(c == 1 && channels == 3 ? 0 : c == 2 ? maxSample : maxSample / 3);
                v &= uint32_t(maxSample);
                size_t sample = size_t(x) * channels + size_t(c);
                if (f.bitDepth == 16) {
                    rows[y][2 * sample] = uint8_t(v);
                    rows[y][2 * sample + 1] = uint8_t(v >> 8);
                } else if (f.bitDepth == 8) {
                    rows[y][sample] = uint8_t(v);
                } else {
                    // Samples pack high bits first: at 4 bits sample 0 shifts by 4 into the high
                    // nibble and sample 1 by 0; at 1 bit sample 3 shifts by 4.
                    size_t bit = sample * size_t(f.bitDepth);
                    rows[y][bit / 8] |= uint8_t(v << (8 - f.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // png_write_image turns on interlace handling itself, so the same full rows serve the Adam7
    // fixtures.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The fclose result is returned so that a failed final flush counts as a failed write.
    return std::fclose(out) == 0;
}

// The file's base name, so that dumps made in different folders compare equal.
const char* baseName(const char* path) {
    // Both separators are treated alike, so "a/b\c.png" gives "c.png" on either build.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

} // namespace

int main(int argc, char** argv) {
    // The first file that cannot be written stops the run with status 1.
    if (argc == 3 && std::string(argv[1]) == "write") {
        for (const Fixture& f : FIXTURES) {
            if (!writePng(f, std::string(argv[2]) + "/" + f.name + ".png")) {
                std::printf("cannot write %s\n", f.name);
                return 1;
            }
        }
        return 0;
    }
    // Status 2 for bad arguments keeps usage errors apart from write failures.
    if (argc < 3 || std::string(argv[1]) != "dump") {
        std::printf("usage: png_texels write DIR | dump FILE...\n");
        return 2;
    }
    // One screen gamma value, read before the loop, serves every decode.
    const double screenGamma = pngScreenGamma();
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> file;
        // An unreadable file is reported and skipped without changing the exit status.
        if (!readFileBytes(argv[i], &file)) {
            std::printf("%s: cannot be read\n", baseName(argv[i]));
            continue;
        }
        // Each file is decoded twice, with alpha kept and then dropped; a refusal prints "refused"
        // and moves to the next mode.
        for (bool keepAlpha : {true, false}) {
            PngImage image{};
            std::printf("%s %s: ", baseName(argv[i]), keepAlpha ? "alpha" : "solid");
            if (!decodePng(file.data(), file.size(), screenGamma, keepAlpha, &image)) {
                std::printf("refused\n");
                continue;
            }
            std::printf("%ux%ux%u depth %u", image.width, image.height, image.channels,
                        image.fileDepth);
            const size_t count = size_t(image.width) * image.height * image.channels;
            // Each value prints as two hex digits, 32 to an indented line: a 7 x 5 x 3 image gives
            // 105 values on lines of 32, 32, 32 and 9.
            for (size_t b = 0; b < count; ++b)
                std::printf("%s%02x", b % 32 == 0 ? "\n  " : "", image.pixels[b]);
            std::printf("\n");
            releasePngImage(&image);
        }
    }
    // Always 0 in dump mode: differences show only when the dumps of both builds are compared.
    return 0;
}
