// The Windows build decodes PNGs through our stand-in for libpng; these tests decode the same
// files with glpng's decoder built both ways and require the same result.
#include "glpng/glpng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The shim's counterparts of glpng's decodePng and releasePngImage, with the same arguments, so
// each file can be decoded by both and compared.
bool shimDecodePng(const uint8_t* data, size_t size, double screenGamma, bool keepAlpha,
                   PngImage* image);
void shimReleasePngImage(PngImage* image);

namespace {

// One PNG for writePng to produce: colour type and bit depth as libpng constants, interlace, tRNS,
// gAMA and size.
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

// libpng's write callback: png_get_io_ptr yields the vector given to png_set_write_fn, so the
// whole file builds up in memory.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing to flush, since the file lives in a vector.
void flushNothing(png_structp) {}

// Samples per pixel; grey and palette both fall through to one.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    }
    return 1;
}

// A PNG written by libpng with samples that vary by position and channel and use the whole
// range of the bit depth.
std::vector<uint8_t> writePng(const Fixture& f) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here; the empty vector that results is what the test
    // asserts against.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The largest sample value, e.g. 15 for 4 bits and 65535 for 16.
    const int maxSample = (1 << f.bitDepth) - 1;
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5 + 60)};
        // Only as many entries as the depth can index are stored, e.g. 16 for 4 bits, so every
        // index the pixels use is in the palette.
        png_set_PLTE(png, info, palette, maxSample + 1);
        if (f.transparentEntries > 0) {
            png_byte alpha[256];
            for (int i = 0; i < 256; ++i) alpha[i] = png_byte(i * 53 + 7);
            // Only the first transparentEntries alphas are stored; PNG treats the palette entries
            // past them as opaque, which "palette8 partial tRNS" (100 of 256) exercises.
            png_set_tRNS(png, info, alpha, f.transparentEntries, nullptr);
        }
    } else if (f.transparentEntries > 0) {
        // The key uses the same values that the pixel loop forces on every third diagonal, so some
        // pixels match it exactly.
        png_color_16 key{};
        key.gray = png_uint_16(maxSample / 3);
        key.red = png_uint_16(maxSample / 3);
        key.green = 0;
        key.blue = png_uint_16(maxSample);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // gAMA in libpng's fixed point, e.g. 45455 for 1/2.2.
    if (f.gamma) png_set_gAMA_fixed(png, info, png_fixed_point(f.gamma));
    png_write_info(png, info);
    // Set after png_write_info so that the header is unaffected and the 16-bit rows built below go
    // in low byte first.
    if (f.bitDepth == 16) png_set_swap(png); // rows below are little-endian 16-bit samples

    const int channels = channelsOf(f.colourType);
    // Bits per row rounded up to whole bytes: grey1 at width 13 takes 13 bits, so 2 bytes.
    const size_t rowBytes = (size_t(f.width) * channels * f.bitDepth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(f.height, std::vector<uint8_t>(rowBytes, 0));
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // A multiplicative hash of position and channel, shifted so that varied high bits
                // reach the range kept by the mask below.
                uint32_t v = (x * 7 + y * 13 + uint32_t(c) * 29) * 2654435761u >> 7;
                // Some pixels hit the colour key exactly.
                if (f.transparentEntries > 0 && (x + y) % 3 == 0)
                    v = uint32_t(c == 1 && channels == 3 ? 0 : c == 2 ? maxSample : maxSample / 3);
                // The mask keeps v within the bit depth; the forced key values are already inside
                // it (for grey2 the maximum is 3 and the key is 1).
                v &= uint32_t(maxSample);
                size_t sample = size_t(x) * channels + size_t(c);
                if (f.bitDepth == 16) {
                    rows[y][2 * sample] = uint8_t(v);
                    rows[y][2 * sample + 1] = uint8_t(v >> 8);
                } else if (f.bitDepth == 8) {
                    rows[y][sample] = uint8_t(v);
                } else {
                    // Sub-byte samples are packed from the most significant bit down. With depth
                    // 2, sample 5 sits at bit 10, so it goes in byte 1, shifted left by 8 - 2 - 2
                    // = 4.
                    size_t bit = sample * size_t(f.bitDepth);
                    rows[y][bit / 8] |= uint8_t(v << (8 - f.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // png_write_image takes whole rows and, for the interlaced fixtures, runs the Adam7 passes
    // itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every colour type at its legal depths, with colour keys, full and partial tRNS, interlacing and
// gAMA. Odd widths such as 13 and 11 end rows mid-byte at small depths.
// RefusesDamagedFilesLikeLibpng takes entry 9 and checks its name, so order matters.
const Fixture FIXTURES[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, 0, 0, 13, 5},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, 0, 0, 7, 5},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, 0, 0, 7, 5},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, 0, 0, 7, 5},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, 0, 0, 7, 5},
    {"grey8 key", PNG_COLOR_TYPE_GRAY, 8, false, 1, 0, 7, 5},
    {"grey2 key", PNG_COLOR_TYPE_GRAY, 2, false, 1, 0, 9, 4},
    {"grey+alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, 0, 7, 5},
    {"grey+alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 0, 0, 7, 5},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, 0, 0, 7, 5},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, 0, 0, 7, 5},
    {"rgb8 key", PNG_COLOR_TYPE_RGB, 8, false, 1, 0, 7, 5},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 0, 7, 5},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, 0, 7, 5},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, 0, 0, 11, 3},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, 0, 0, 7, 5},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, 0, 0, 7, 5},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, 0, 0, 7, 5},
    {"palette8 partial tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, 100, 0, 7, 5},
    {"palette4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, 16, 0, 7, 5},
    {"rgb8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, 0, 0, 19, 11},
    {"palette8 interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, 0, 0, 19, 11},
    {"grey16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, 0, 0, 19, 11},
    {"rgba8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0, 0, 3, 2},
    {"rgb8 gAMA 1/2.2", PNG_COLOR_TYPE_RGB, 8, false, 0, 45455, 7, 5},
    {"rgb8 gAMA 1.0", PNG_COLOR_TYPE_RGB, 8, false, 0, 100000, 7, 5},
    {"rgba8 gAMA 0.7", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, 70000, 7, 5},
    {"palette8 tRNS gAMA 1.0", PNG_COLOR_TYPE_PALETTE, 8, false, 50, 100000, 7, 5},
    {"grey+alpha8 gAMA 1.0", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, 100000, 7, 5},
    {"rgb16 gAMA 1.0", PNG_COLOR_TYPE_RGB, 16, false, 0, 100000, 7, 5},
};

// Decodes with both and compares; 16-bit files may differ by one step where gamma is
// corrected, as libpng corrects before reducing to 8 bits.
void expectSameDecode(const Fixture& f, const std::vector<uint8_t>& file, double screenGamma,
                      bool keepAlpha) {
    SCOPED_TRACE(std::string(f.name) + " screen gamma " + std::to_string(screenGamma) +
                 (keepAlpha ? " keeping alpha" : " solid"));
    PngImage expected{}, actual{};
    // An ASSERT here returns from this helper only; the calling loop goes on with the next case.
    ASSERT_TRUE(decodePng(file.data(), file.size(), screenGamma, keepAlpha, &expected));
    ASSERT_TRUE(shimDecodePng(file.data(), file.size(), screenGamma, keepAlpha, &actual));
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.fileDepth, expected.fileDepth);
    // Pixels are compared only when the shapes agree, so count stays inside both buffers.
    if (actual.width == expected.width && actual.height == expected.height &&
        actual.channels == expected.channels) {
        const int tolerance = f.bitDepth == 16 ? 1 : 0;
        size_t count = size_t(expected.width) * expected.height * expected.channels;
        int worst = 0;
        size_t worstAt = 0;
        // Only the largest difference and its first position are kept, so a bad image gives one
        // message rather than one per byte.
        for (size_t i = 0; i < count; ++i) {
            int difference = std::abs(int(actual.pixels[i]) - int(expected.pixels[i]));
            if (difference > worst) {
                worst = difference;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, tolerance) << "at byte " << worstAt << ": " << int(actual.pixels[worstAt])
                                    << " instead of " << int(expected.pixels[worstAt]);
    }
    releasePngImage(&expected);
    shimReleasePngImage(&actual);
}

// Each fixture is decoded four ways: two screen gammas (2.2 and about 1.29), each with alpha kept
// and dropped.
TEST(PngShim, DecodesEveryKindOfFileLikeLibpng) {
    for (const Fixture& f : FIXTURES) {
        std::vector<uint8_t> file = writePng(f);
        ASSERT_FALSE(file.empty()) << f.name;
        for (double screenGamma : {2.2, 2.2 / 1.7})
            for (bool keepAlpha : {true, false}) expectSameDecode(f, file, screenGamma, keepAlpha);
    }
}

// PNG stores chunk lengths and IHDR fields as big-endian 32-bit values.
uint32_t bigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Offset of the first chunk of the type, or 0.
size_t findChunk(const std::vector<uint8_t>& file, const char* type) {
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, hence the step of 12 plus the length. Offset 0 can never be a chunk, so it
    // is free to mean "not found".
    size_t at = 8;
    while (at + 12 <= file.size()) {
        if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
        at += 12 + bigEndian(file.data() + at);
    }
    return 0;
}

void fixCrc(std::vector<uint8_t>* file, size_t chunk) {
    uint32_t length = bigEndian(file->data() + chunk);
    // The CRC covers the type and the data (length + 4 bytes from chunk + 4) and is stored
    // big-endian right after the data.
    uLong crc = crc32(0, file->data() + chunk + 4, uInt(length + 4));
    for (int i = 0; i < 4; ++i)
        (*file)[chunk + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

TEST(PngShim, RefusesDamagedFilesLikeLibpng) {
    // A copy of the rgb8 fixture; the assertion below guards the index.
    const Fixture rgb = FIXTURES[9];
    const std::vector<uint8_t> good = writePng(rgb);
    ASSERT_EQ(std::string(rgb.name), "rgb8");
    struct Damage {
        const char* name;
        std::vector<uint8_t> file;
        bool decodes;
    };
    std::vector<Damage> cases;
    cases.push_back(
        {"cut in the image data", {good.begin(), good.begin() + good.size() / 2}, false});
    // IEND has no data, so the last 12 bytes are exactly that chunk.
    cases.push_back({"cut before IEND", {good.begin(), good.end() - 12}, false});
    std::vector<uint8_t> file = good;
    // Offset 10 is two bytes into the IDAT data. The CRC is left alone, so the chunk fails its
    // check.
    file[findChunk(file, "IDAT") + 10] ^= 0x40;
    cases.push_back({"image data CRC wrong", file, false});
    file = good;
    // IHDR data starts 8 bytes into the chunk, with width as its first big-endian word; zeroing
    // byte 3 turns width 7 into 0. The CRC is recomputed so only the value is wrong.
    file[findChunk(file, "IHDR") + 8 + 3] = 0; // width 0
    fixCrc(&file, findChunk(file, "IHDR"));
    cases.push_back({"width 0", file, false});
    file = good;
    // Setting the second width byte makes 0x00010007, i.e. 65543.
    file[findChunk(file, "IHDR") + 8 + 1] = 0x01; // width 65536 + 7: beyond glpng's limit
    fixCrc(&file, findChunk(file, "IHDR"));
    cases.push_back({"wider than the user limit", file, false});
    file = good;
    // Byte 8 of the IHDR data is the bit depth.
    file[findChunk(file, "IHDR") + 8 + 8] = 3; // bit depth 3
    fixCrc(&file, findChunk(file, "IHDR"));
    cases.push_back({"invalid bit depth", file, false});
    file = good;
    file[0] = 'X';
    cases.push_back({"no signature", file, false});
    cases.push_back({"signature only", {good.begin(), good.begin() + 8}, false});

    // A damaged ancillary chunk is dropped, and the picture still decodes.
    Fixture withGamma = rgb;
    withGamma.gamma = 100000;
    file = writePng(withGamma);
    // gAMA is ancillary. Its data is changed without redoing the CRC, and both decoders are
    // expected to skip the chunk and still decode.
    file[findChunk(file, "gAMA") + 8] ^= 0x01;
    cases.push_back({"gAMA CRC wrong", file, true});

    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        PngImage expected{}, actual{};
        bool libpngResult = decodePng(d.file.data(), d.file.size(), 2.2, true, &expected);
        bool shimResult = shimDecodePng(d.file.data(), d.file.size(), 2.2, true, &actual);
        EXPECT_EQ(libpngResult, d.decodes);
        EXPECT_EQ(shimResult, d.decodes);
        // The shim must leave pixels null exactly when it refuses a file.
        EXPECT_EQ(actual.pixels == nullptr, !d.decodes);
        if (libpngResult && shimResult) {
            ASSERT_EQ(actual.channels, expected.channels);
            // When both decode, the damaged-but-accepted file must give identical bytes, not just
            // close ones.
            EXPECT_EQ(0, std::memcmp(actual.pixels, expected.pixels,
                                     size_t(actual.width) * actual.height * actual.channels));
        }
        releasePngImage(&expected);
        shimReleasePngImage(&actual);
    }
}

} // namespace
