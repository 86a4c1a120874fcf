// The bitmap reader on bitmaps built here byte by byte: every supported pixel layout with
// its expected RGB output, and the refusals with their single message each.
#include "image/dib.h"
#include "platform/fake/fake_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Raw file or header bytes, built little-endian as bitmap fields are stored.
typedef std::vector<uint8_t> Bytes;

// Writes the low byte first, so 0x1234 becomes 0x34, 0x12.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Writes the low half first, so the whole 32-bit value comes out little-endian.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
};

// Eight distinct palette colours; indices wrap over the palette size in use.
const Rgb PALETTE[8] = {{10, 20, 30},  {200, 0, 50},    {0, 255, 0},   {1, 2, 3},
                        {128, 64, 32}, {255, 255, 255}, {90, 180, 45}, {7, 77, 177}};

// core is the 12-byte header with 16-bit dimensions and 3-byte palette entries. info is the
// 40-byte header with 32-bit fields and 4-byte palette entries.
enum class Header { core, info };

// One fixture: a picture described by a colour function of (x, y), y = 0 the bottom row.
struct Layout {
    Header header;
    // When true, the 14-byte "BM" file header comes first. When false, the data starts directly at
    // the picture header, as a packed in-memory bitmap does.
    bool fileHeader;
    uint16_t bits;
    int32_t width;
    int32_t height; // negative: stored top-down
    // Either 0 or 3. Only 3 writes the masks, and only 32-bit layouts in these tests give pixels
    // an order that depends on them.
    uint32_t compression;
    uint32_t masks[3];
};

// Returns x + 3y modulo 2 for 1-bit pictures and modulo 8 otherwise, so 4- and 8-bit pictures only
// use the first eight entries. Example: x = 2, y = 1 at 1 bit gives 5 % 2 = 1.
uint32_t paletteIndex(int x, int y, uint16_t bits) {
    const int entries = bits == 1 ? 2 : 8;
    return uint32_t(x + 3 * y) % uint32_t(entries);
}

// Every channel stays below 256 for the sizes used here. Example: (1, 2) gives 41, 102, 203.
Rgb trueColour(int x, int y) {
    return {uint8_t(40 * x + 1), uint8_t(50 * y + 2), uint8_t(x + y + 200)};
}

// Builds the file for a layout and the RGB bytes the reader must return for it.
Bytes buildBitmap(const Layout& l, Bytes* expected) {
    const int rows = l.height < 0 ? -l.height : l.height;
    const bool paletted = l.bits <= 8;
    // Gives 2, 16 or 256 entries for 1, 4 or 8 bits, filled by cycling through the eight PALETTE
    // colours.
    const int entries = !paletted ? 0 : l.bits == 1 ? 2 : l.bits == 4 ? 16 : 256;

    Bytes header;
    if (l.header == Header::core) {
        put32(header, 12);
        put16(header, uint32_t(l.width));
        put16(header, uint32_t(l.height));
        put16(header, 1);
        put16(header, l.bits);
        for (int i = 0; i < entries; ++i) {
            const Rgb& c = PALETTE[i % 8];
            // Palette entries are stored in blue, green, red order.
            header.insert(header.end(), {c.b, c.g, c.r});
        }
    } else {
        put32(header, 40);
        put32(header, uint32_t(l.width));
        put32(header, uint32_t(l.height));
        put16(header, 1);
        put16(header, l.bits);
        put32(header, l.compression);
        // Five zero fields follow the compression field: image size, two resolutions, colours used
        // and colours important. A zero colours-used count makes the reader derive the palette
        // size from the bit depth.
        for (int i = 0; i < 5; ++i) put32(header, 0);
        if (l.compression == 3)
            for (uint32_t m : l.masks) put32(header, m);
        for (int i = 0; i < entries; ++i) {
            const Rgb& c = PALETTE[i % 8];
            header.insert(header.end(), {c.b, c.g, c.r, 0});
        }
    }

    Bytes pixels;
    // Each row is padded to a multiple of 4 bytes. Width 5 at 4 bits is 20 bits and rounds up to 4
    // bytes. Width 5 at 24 bits is 15 bytes and rounds up to 16.
    const size_t stride = ((size_t(l.width) * l.bits + 31) / 32) * 4;
    for (int fileRow = 0; fileRow < rows; ++fileRow) {
        // Maps a file row to a picture row. Bottom-up files store y = 0 first, while top-down
        // files store row rows - 1 first.
        const int y = l.height < 0 ? rows - 1 - fileRow : fileRow;
        Bytes row(stride, 0);
        for (int x = 0; x < l.width; ++x) {
            if (paletted) {
                const uint32_t index = paletteIndex(x, y, l.bits);
                const int bitPos = x * l.bits;
                // Packs pixels from the most significant bits down. At 4 bits, x = 1 has bitPos 4
                // and shift 8 - 4 - 4 = 0, so it takes the low nibble. At 1 bit, x = 0 shifts by
                // 7.
                row[bitPos / 8] |= uint8_t(index << (8 - l.bits - bitPos % 8));
            } else if (l.bits == 24) {
                const Rgb c = trueColour(x, y);
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
            } else if (l.bits == 32) {
                const Rgb c = trueColour(x, y);
                uint32_t v;
                // Without masks, the 32-bit order keeps blue in the lowest byte. The top byte 0xEE
                // is filler that must not reach the RGB output.
                if (l.compression == 3) // masks: red lowest, then green, then blue
                    v = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 0xEE000000u;
                else
                    v = uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | 0xEE000000u;
                row[4 * x] = uint8_t(v);
                row[4 * x + 1] = uint8_t(v >> 8);
                row[4 * x + 2] = uint8_t(v >> 16);
                row[4 * x + 3] = uint8_t(v >> 24);
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }

    // The expected output is bottom row first and packed with no padding, whatever order the file
    // stores its rows in.
    expected->clear();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < l.width; ++x) {
            const Rgb c = paletted ? PALETTE[paletteIndex(x, y, l.bits) % 8] : trueColour(x, y);
            expected->insert(expected->end(), {c.r, c.g, c.b});
        }

    Bytes file;
    if (l.fileHeader) {
        file = {'B', 'M'};
        put32(file, uint32_t(14 + header.size() + pixels.size()));
        put32(file, 0);
        // The pixel offset is the file header plus the picture header and palette, so pixels start
        // right after the palette.
        put32(file, uint32_t(14 + header.size()));
    }
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Adds the process id so that parallel test runs never share a file.
std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/quillo_dib_" + std::to_string(getpid()) + "_" + name;
}

// Returns the path even if the file could not be opened. An empty vector writes nothing, which
// leaves a zero-length file.
std::string writeFile(const std::string& name, const Bytes& bytes) {
    const std::string path = tempPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Assumes the reader's pixels are packed at 3 bytes per pixel, with width × height × 3 bytes in
// all.
Bytes imageBytes(const ImageRGB* image) {
    return Bytes(image->pixels, image->pixels + size_t(image->width) * image->height * 3);
}

class DibTest : public ::testing::Test {
protected:
    // Resets the fake window layer so that message-box counts only cover the current test.
    void SetUp() override { fakeReset(); }
    std::vector<std::string> cleanup;
    void TearDown() override {
        for (const std::string& p : cleanup) std::remove(p.c_str());
    }
    // Writes the bytes and records the path so TearDown deletes it, even after a failed assertion.
    std::string file(const std::string& name, const Bytes& bytes) {
        cleanup.push_back(writeFile(name, bytes));
        return cleanup.back();
    }
};

TEST_F(DibTest, EveryLayoutComesBackAsPackedBottomUpRgb) {
    std::vector<Layout> layouts;
    // Gives 2 headers × 2 file-header choices × 4 depths × 5 widths = 80 bottom-up pictures of
    // height 3. Widths 1 to 5 cover every row-padding remainder.
    for (Header h : {Header::core, Header::info})
        for (bool fileHeader : {true, false})
            for (uint16_t bits : {1, 4, 8, 24})
                for (int32_t width = 1; width <= 5; ++width)
                    layouts.push_back({h, fileHeader, bits, width, 3, 0, {}});
    // Adds one top-down and one 5 × 2 case for each depth, including 32 bits.
    for (uint16_t bits : {1, 4, 8, 24, 32}) {
        layouts.push_back({Header::info, true, bits, 3, -4, 0, {}}); // top-down
        layouts.push_back({Header::info, false, bits, 5, 2, 0, {}});
    }
    // Two 32-bit pictures with red, green, blue masks, one of them top-down.
    layouts.push_back({Header::info, true, 32, 3, 2, 3, {0xFF, 0xFF00, 0xFF0000}});
    layouts.push_back({Header::info, false, 32, 2, -2, 3, {0xFF, 0xFF00, 0xFF0000}});

    for (size_t i = 0; i < layouts.size(); ++i) {
        const Layout& l = layouts[i];
        SCOPED_TRACE(::testing::Message()
                     << "case " << i << ": " << (l.header == Header::core ? "core" : "info")
                     << (l.fileHeader ? " +file header" : "") << " " << l.bits << " bits "
                     << l.width << "x" << l.height << " compression " << l.compression);
        Bytes expected;
        const std::string path =
            file("layout" + std::to_string(i) + ".bmp", buildBitmap(l, &expected));
        ImageRGB* image = readDibFile(path.c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, l.width);
        EXPECT_EQ(image->height, l.height < 0 ? -l.height : l.height);
        EXPECT_EQ(imageBytes(image), expected);
        releaseImage(image);
    }
    // No successful decode may show a message box.
    EXPECT_TRUE(fakeMessageBoxes().empty());
}

// 16-bit pixels: the default 5-5-5 layout and 5-6-5 masks, channels widened so that full
// scale is 255.
TEST_F(DibTest, SixteenBitPixelsUseTheirMasks) {
    // 0x4210 in 5-5-5 holds 16 of 31 in each channel, which widens to 132. 0x8410 in 5-6-5 holds
    // red 16 of 31, giving 132, and green 32 of 63, giving 130.
    struct Case {
        uint32_t compression;
        uint32_t masks[3];
        uint16_t pixels[4];
        uint8_t rgb[12];
    } cases[] = {
        {0, {}, {0x7C00, 0x03E0, 0x001F, 0x4210}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132}},
        {3,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0x8410},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 130, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        Bytes b;
        put32(b, 40);
        put32(b, 2);
        put32(b, 2);
        put16(b, 1);
        put16(b, 16);
        put32(b, c.compression);
        for (int i = 0; i < 5; ++i) put32(b, 0);
        if (c.compression == 3)
            for (uint32_t m : c.masks) put32(b, m);
        for (uint16_t p : c.pixels) // 2 pixels = 4 bytes per row: no padding
            put16(b, p);
        DibError error;
        // decodeDib is given bytes that start at the 40-byte header, with no file header.
        ImageRGB* image = decodeDib(b.data(), b.size(), &error);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(imageBytes(image), Bytes(c.rgb, c.rgb + 12));
        releaseImage(image);
    }
}

// The pixel offset is 14 + 40 + 12: three 4-byte palette entries follow the header because colours
// used is 3. Compression 1 uses 8 bits per pixel and any other value uses 4. The file-size field
// is left at zero.
Bytes rleFile(uint32_t compression, int32_t width, int32_t height, const Bytes& stream) {
    Bytes b = {'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    put32(b, 14 + 40 + 4 * 3);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, compression == 1 ? 8 : 4);
    put32(b, compression);
    put32(b, uint32_t(stream.size()));
    put32(b, 0);
    put32(b, 0);
    put32(b, 3); // three colours used
    put32(b, 0);
    for (int i = 0; i < 3; ++i) b.insert(b.end(), {PALETTE[i].b, PALETTE[i].g, PALETTE[i].r, 0});
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// -1 marks a pixel the stream never writes, which must come out black.
Bytes rgbOf(std::initializer_list<int> indices) {
    Bytes out;
    for (int i : indices) {
        if (i < 0)
            out.insert(out.end(), {0, 0, 0}); // skipped by the stream
        else
            out.insert(out.end(), {PALETTE[i].r, PALETTE[i].g, PALETTE[i].b});
    }
    return out;
}

// Trace of the first case. 3,1 is a run of three index-1 pixels, 1,2 is one index-2 pixel, and 0,0
// ends the row. 0,3 is an absolute run of indices 0, 1, 2, followed by a pad byte that keeps the
// run even. 0,1 ends the bitmap, which leaves the last pixel black. In the fourth case, the fifth
// nibble of the absolute run falls off the 4-pixel row, and the run of two that follows fills the
// start of the upper row.
TEST_F(DibTest, RunLengthStreamsDecode) {
    struct Case {
        const char* name;
        uint32_t compression;
        Bytes stream;
        Bytes expected; // 4 x 2, bottom row first
    } cases[] = {
        {"rle8 runs, absolute run with padding, short row",
         1,
         {3, 1, 1, 2, 0, 0, /**/ 0, 3, 0, 1, 2, 0, 0, 1},
         rgbOf({1, 1, 1, 2, 0, 1, 2, -1})},
        {"rle8 delta skips pixels, run clipped at the row end",
         1,
         {1, 2, 0, 2, 2, 1, 3, 1, 0, 1},
         rgbOf({2, -1, -1, -1, -1, -1, -1, 1})},
        {"rle4 alternating run and odd absolute run",
         2,
         {4, 0x12, 0, 0, /**/ 0, 3, 0x01, 0x20, 0, 1},
         rgbOf({1, 2, 1, 2, 0, 1, 2, -1})},
        {"rle4 absolute run of 5 padded to 4 bytes, clipped at the row end",
         2,
         {0, 5, 0x01, 0x20, 0x10, 0, 0, 0, /**/ 2, 0x11, 0, 1},
         rgbOf({0, 1, 2, 0, 1, 1, -1, -1})},
        {"rle4 end of bitmap leaves the rest black",
         2,
         {2, 0x22, 0, 1},
         rgbOf({2, 2, -1, -1, -1, -1, -1, -1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets per case so each case must show no message box of its own.
        fakeReset();
        // Each stream decodes a 4 × 2 picture. The depth follows the compression value passed to
        // rleFile.
        const std::string path = file("rle.bmp", rleFile(c.compression, 4, 2, c.stream));
        ImageRGB* image = readDibFile(path.c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(imageBytes(image), c.expected);
        releaseImage(image);
        EXPECT_TRUE(fakeMessageBoxes().empty());
    }
}

// Core headers always use 2^bits for paletted depths. An info header uses its colours-used field
// when that field is non-zero. The 16-bit case with 0x10003 expects 3, the low 16 bits of that
// field. Depths of 2, 24 and 32 give 0.
TEST_F(DibTest, ColourCountFollowsHeaderAndBits) {
    struct Case {
        uint32_t headerSize;
        uint16_t bits;
        uint32_t used;
        uint16_t count;
    } cases[] = {
        {12, 1, 0, 2}, {12, 4, 0, 16}, {12, 8, 0, 256},      {12, 24, 0, 0}, {40, 8, 0, 256},
        {40, 8, 5, 5}, {40, 24, 0, 0}, {40, 16, 0x10003, 3}, {40, 2, 0, 0},  {40, 32, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes h;
        put32(h, c.headerSize);
        if (c.headerSize == 12) {
            // Writes the core header's 16-bit width and height, both 1, as a single 32-bit value.
            put32(h, 0x00010001);
            put16(h, 1);
            put16(h, c.bits);
        } else {
            put32(h, 1);
            put32(h, 1);
            put16(h, 1);
            put16(h, c.bits);
            // Writes compression, image size and two resolutions as zero, then colours used, then
            // colours important.
            for (int i = 0; i < 4; ++i) put32(h, 0);
            put32(h, c.used);
            put32(h, 0);
        }
        EXPECT_EQ(dibColourCount(h.data(), h.size()), c.count)
            << c.headerSize << "/" << c.bits << "/" << c.used;
    }
}

// The offsets below refer to good24, which has a file header, and good8, which has none.
TEST_F(DibTest, RefusalsShowExactlyOneMessage) {
    Bytes expected;
    const Bytes good24 = buildBitmap({Header::info, true, 24, 3, 3, 0, {}}, &expected);
    const Bytes good8 = buildBitmap({Header::info, false, 8, 2, 2, 0, {}}, &expected);

    auto withHeaderSize = [&](uint32_t size) {
        Bytes b = good24;
        // Byte 14 is the low byte of the picture-header size, right after the 14-byte file header.
        b[14] = uint8_t(size);
        return b;
    };
    Bytes shortRows = good24;
    shortRows.pop_back();
    // Keeps the 40-byte header and 100 bytes of palette, which is 25 of good8's 256 four-byte
    // entries.
    Bytes shortPalette(good8.begin(), good8.begin() + 40 + 100);
    Bytes farOffset = good24;
    // Bytes 10 and 11 are the low half of the pixel offset, so the offset points beyond the file's
    // end.
    farOffset[10] = 0xFF;
    farOffset[11] = 0xFF;
    Bytes twoBits = good8;
    // good8 has no file header, so byte 14 is the bit count: size 4 + width 4 + height 4 + planes
    // 2.
    twoBits[14] = 2;
    Bytes jpeg = good24;
    // Byte 30 is 14 + 16, the compression field.
    jpeg[30] = 4;
    Bytes zeroWidth = good24;
    // Byte 18 is 14 + 4, the low byte of the width. The width is 3, so its other bytes are already
    // zero.
    zeroWidth[18] = 0;
    // Declares 30000 × 30000, which is 2.7 billion RGB bytes, while the stream holds only an
    // end-of-bitmap code.
    Bytes huge = rleFile(1, 30000, 30000, {0, 1});

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"108-byte header", withHeaderSize(108), "Unknown DIB file format."},
        {"124-byte header", withHeaderSize(124), "Unknown DIB file format."},
        {"three bytes", {'B', 'M', 0}, "Unknown DIB file format."},
        {"pixel rows cut short", shortRows, "Image file conversion error."},
        {"palette cut short", shortPalette, "Image file conversion error."},
        {"pixel offset past the end", farOffset, "Image file conversion error."},
        {"2 bits per pixel", twoBits, "Image file conversion error."},
        {"embedded jpeg", jpeg, "Image file conversion error."},
        {"zero width", zeroWidth, "Image file conversion error."},
        {"rle stream without end", rleFile(1, 4, 2, {2, 1, 0, 0, 2}),
         "Image file conversion error."},
        {"top-down rle", rleFile(1, 4, -2, {0, 1}), "Image file conversion error."},
        {"picture too large", huge, "Out of memory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeReset();
        const std::string path = file("bad.bmp", c.bytes);
        EXPECT_EQ(readDibFile(path.c_str()), nullptr);
        // Each refusal shows exactly one box, with the caption Error and an OK button.
        ASSERT_EQ(fakeMessageBoxes().size(), 1u);
        EXPECT_EQ(fakeMessageBoxes()[0].text, c.message);
        EXPECT_EQ(fakeMessageBoxes()[0].caption, "Error");
        EXPECT_EQ(fakeMessageBoxes()[0].type, uint32_t(BOX_OK));
    }
}

TEST_F(DibTest, OpenFailureNamesThePathCutTo255Characters) {
    // Creates and focuses a window, so the error box is expected to have that window as its owner.
    const InstanceHandle instance = moduleHandle();
    WindowHandle window =
        createWindow(0, "OpenGL", "t", STYLE_POPUP, 0, 0, 10, 10, nullptr, instance);
    setFocus(window);

    // The message for this path exceeds 255 characters, so its tail, including ".\n", is cut off.
    // Shorter paths keep ".\n" at the end.
    const std::string longPath = "/nonexistent/" + std::string(300, 'x') + ".bmp";
    // A zero-length file gets the open-failure message, not the conversion error.
    const std::string empty = file("empty.bmp", {});
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {"/nonexistent/b.bmp", "Failed to open DIB file /nonexistent/b.bmp.\n"},
        {longPath, ("Failed to open DIB file " + longPath).substr(0, 255)},
        {empty, "Failed to open DIB file " + empty + ".\n"},
    };
    for (const Case& c : cases) {
        const size_t before = fakeMessageBoxes().size();
        EXPECT_EQ(readDibFile(c.path.c_str()), nullptr);
        ASSERT_EQ(fakeMessageBoxes().size(), before + 1);
        const FakeMessageBox& box = fakeMessageBoxes().back();
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.type, uint32_t(BOX_OK));
        EXPECT_EQ(box.owner, window);
    }
}

TEST_F(DibTest, SamePathTwiceGivesIndependentImages) {
    Bytes expected;
    const std::string path =
        file("twice.bmp", buildBitmap({Header::info, true, 24, 2, 2, 0, {}}, &expected));
    ImageRGB* first = readDibFile(path.c_str());
    ImageRGB* second = readDibFile(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each read gets its own pixel buffer. Flipping a byte in the first image must leave the
    // second equal to the expected pixels.
    EXPECT_NE(first->pixels, second->pixels);
    first->pixels[0] ^= 0xFF;
    EXPECT_EQ(imageBytes(second), expected);
    releaseImage(first);
    releaseImage(second);
}

// Every prefix of a valid file sits in a buffer of exactly its length, so a read past the
// end shows up under AddressSanitizer; a prefix is either refused or decodes to the same
// picture.
TEST_F(DibTest, TruncatedFilesNeverReadOutside) {
    std::vector<Bytes> files;
    Bytes expected;
    files.push_back(buildBitmap({Header::info, true, 24, 3, 2, 0, {}}, &expected));
    files.push_back(buildBitmap({Header::core, false, 4, 5, 2, 0, {}}, &expected));
    files.push_back(
        buildBitmap({Header::info, false, 32, 2, 2, 3, {0xFF, 0xFF00, 0xFF0000}}, &expected));
    // These are the same streams as the second and third RunLengthStreamsDecode cases.
    files.push_back(rleFile(2, 4, 2, {4, 0x12, 0, 0, 0, 3, 0x01, 0x20, 0, 1}));
    files.push_back(rleFile(1, 4, 2, {1, 2, 0, 2, 2, 1, 3, 1, 0, 1}));
    for (const Bytes& whole : files) {
        DibError error;
        ImageRGB* full = decodeDib(whole.data(), whole.size(), &error);
        ASSERT_NE(full, nullptr);
        for (size_t length = 0; length < whole.size(); ++length) {
            Bytes prefix(whole.begin(), whole.begin() + length);
            // Length 0 passes a null pointer with zero length.
            ImageRGB* image = decodeDib(length ? prefix.data() : nullptr, length, &error);
            if (image) {
                EXPECT_EQ(imageBytes(image), imageBytes(full)) << "prefix " << length;
                releaseImage(image);
            } else {
                // A refused prefix must report an error other than none.
                EXPECT_NE(error, DibError::none);
            }
        }
        releaseImage(full);
    }
}

} // namespace
