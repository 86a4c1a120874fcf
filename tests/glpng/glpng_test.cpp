// pngBind against a real Mesa context: fixture PNGs of every colour type written here,
// texels read back and compared, and failures that must stay silent.
#include "glpng/glpng.h"

#include "gl_test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

typedef std::vector<uint8_t> Bytes;

// One GL context serves the whole suite; each test's fixture files are removed in TearDown, and
// VIEWING_GAMMA is unset before and after each test so a gamma case cannot leak into another.
class PngBindTest : public ::testing::Test {
protected:
    static GlContext* gl;
    static void SetUpTestSuite() { gl = new GlContext(); }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override {
        // Fails every test in the suite when no context could be made, for example with no
        // display.
        ASSERT_TRUE(gl->ok()) << "no GL context: " << gl->error();
        unsetenv("VIEWING_GAMMA");
    }
    void TearDown() override {
        for (const std::string& p : files) std::remove(p.c_str());
        unsetenv("VIEWING_GAMMA");
    }
    // The path carries the process id from tempFilePath; a failed write is reported but the path
    // is still returned and recorded for removal.
    std::string fixture(const std::string& name, const PngFixture& f) {
        files.push_back(tempFilePath(name));
        EXPECT_TRUE(writePng(files.back(), f));
        return files.back();
    }
    std::vector<std::string> files;
};
GlContext* PngBindTest::gl = nullptr;

// The bound texture's level 0 as RGBA, bottom row first.
Bytes boundTexels(uint32_t width, uint32_t height) {
    // Four bytes per texel; the size is computed in size_t so large sizes do not wrap in 32 bits.
    Bytes out(size_t(width) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// rgbaTopFirst: the picture as RGBA rows from the top; returned bottom row first.
Bytes flipRows(const Bytes& rgbaTopFirst, uint32_t width, uint32_t height) {
    Bytes out;
    // Counts y from height - 1 down to 0: for a 3x2 picture, bytes 12..23 are copied first, then
    // bytes 0..11.
    for (uint32_t y = height; y-- > 0;)
        out.insert(out.end(), rgbaTopFirst.begin() + y * width * 4,
                   rgbaTopFirst.begin() + (y + 1) * width * 4);
    return out;
}

// trans is passed to pngBind as its alpha mode; depth and alpha are what PngInfo must report.
struct BindCase {
    const char* name;
    PngFixture png;
    int trans;
    Bytes expectedTopFirst; // RGBA
    uint32_t depth, alpha;
};

std::vector<BindCase> bindCases() {
    std::vector<BindCase> cases;
    {
        // Three RGB pixels make a 9-byte row, not a multiple of 4, which catches rows read with
        // the wrong unpack alignment.
        BindCase c{"rgb 3x2 (odd row length)", {}, PNG_ALPHA, {}, 8, 0};
        c.png.width = 3;
        c.png.height = 2;
        c.png.rows = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
        c.expectedTopFirst = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                              10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255};
        cases.push_back(c);
    }
    {
        BindCase c{"rgba keeps alpha", {}, PNG_ALPHA, {}, 8, 8};
        c.png.width = 2;
        c.png.height = 2;
        c.png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        c.png.rows = {{1, 2, 3, 0, 4, 5, 6, 128}, {7, 8, 9, 255, 100, 110, 120, 1}};
        c.expectedTopFirst = {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 100, 110, 120, 1};
        cases.push_back(c);
    }
    {
        // PNG_SOLID gives every texel alpha 255 and reports alpha depth 0, even for a file with
        // alpha.
        BindCase c{"rgba in solid mode drops alpha", {}, PNG_SOLID, {}, 8, 0};
        c.png.width = 1;
        c.png.height = 2;
        c.png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        c.png.rows = {{1, 2, 3, 0}, {7, 8, 9, 20}};
        c.expectedTopFirst = {1, 2, 3, 255, 7, 8, 9, 255};
        cases.push_back(c);
    }
    {
        BindCase c{"grey 8", {}, PNG_ALPHA, {}, 8, 0};
        c.png.width = 2;
        c.png.height = 1;
        c.png.colourType = PNG_COLOR_TYPE_GRAY;
        c.png.rows = {{0, 200}};
        c.expectedTopFirst = {0, 0, 0, 255, 200, 200, 200, 255};
        cases.push_back(c);
    }
    {
        BindCase c{"grey 1 bit", {}, PNG_ALPHA, {}, 1, 0};
        c.png.width = 3;
        c.png.height = 1;
        c.png.colourType = PNG_COLOR_TYPE_GRAY;
        c.png.bitDepth = 1;
        // 0xA0 is 10100000 in binary; its first three bits give white, black, white and the rest
        // are row padding.
        c.png.rows = {{0xA0}}; // 1, 0, 1
        c.expectedTopFirst = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
        cases.push_back(c);
    }
    {
        BindCase c{"grey + alpha", {}, PNG_ALPHA, {}, 8, 8};
        c.png.width = 2;
        c.png.height = 1;
        c.png.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        c.png.rows = {{50, 60, 250, 0}};
        c.expectedTopFirst = {50, 50, 50, 60, 250, 250, 250, 0};
        cases.push_back(c);
    }
    {
        BindCase c{"palette 4 bit with tRNS", {}, PNG_ALPHA, {}, 4, 8};
        c.png.width = 3;
        c.png.height = 2;
        c.png.colourType = PNG_COLOR_TYPE_PALETTE;
        c.png.bitDepth = 4;
        c.png.palette = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}};
        c.png.trns = {0, 255, 77};
        // Indices are 4 bits each, first pixel in the high nibble: row 0 reads 0, 1, 2 and row 1
        // reads 2, 1, 0; the last nibble of each row is padding.
        c.png.rows = {{0x01, 0x20}, {0x21, 0x00}};
        c.expectedTopFirst = {255, 0, 0, 0,  0, 128, 0, 255, 1,   2, 3, 77,
                              1,   2, 3, 77, 0, 128, 0, 255, 255, 0, 0, 0};
        cases.push_back(c);
    }
    {
        BindCase c{"rgb 16 bit keeps the high bytes", {}, PNG_ALPHA, {}, 16, 0};
        c.png.width = 2;
        c.png.height = 1;
        c.png.bitDepth = 16;
        c.png.rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00, 0x7F, 0xFF}};
        // Each texel takes the first, high, byte of the big-endian sample: 0x1234 becomes 0x12,
        // 0x0001 becomes 0x00.
        c.expectedTopFirst = {0x12, 0xAB, 0xFF, 255, 0x00, 0x80, 0x7F, 255};
        cases.push_back(c);
    }
    {
        BindCase c{"interlaced rgb 5x5", {}, PNG_ALPHA, {}, 8, 0};
        c.png.width = 5;
        c.png.height = 5;
        c.png.interlaced = true;
        for (uint8_t y = 0; y < 5; ++y) {
            std::vector<uint8_t> row;
            for (uint8_t x = 0; x < 5; ++x) {
                // Pixel (x, y) is (50x, 50y, x + 5y), so every pixel differs and a wrong interlace
                // pass lands visibly.
                const uint8_t px[3] = {uint8_t(x * 50), uint8_t(y * 50), uint8_t(x + y * 5)};
                row.insert(row.end(), px, px + 3);
                c.expectedTopFirst.insert(c.expectedTopFirst.end(), {px[0], px[1], px[2], 255});
            }
            c.png.rows.push_back(row);
        }
        cases.push_back(c);
    }
    return cases;
}

TEST_F(PngBindTest, EveryColourTypeUploadsItsTexels) {
    int index = 0;
    for (const BindCase& c : bindCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture("bind" + std::to_string(index++) + ".png", c.png);
        // Fields start at 99 so one that pngBind leaves unset shows as a mismatch.
        PngInfo info{99, 99, 99, 99};
        const uint32_t name =
            pngBind(path.c_str(), PNG_NOMIPMAP, c.trans, &info, GL_CLAMP, GL_NEAREST, GL_NEAREST);
        ASSERT_NE(name, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(uint32_t(bound), name);
        EXPECT_EQ(info.width, c.png.width);
        EXPECT_EQ(info.height, c.png.height);
        EXPECT_EQ(info.depth, c.depth);
        EXPECT_EQ(info.alpha, c.alpha);
        // The expectation is flipped because boundTexels returns the bottom row first.
        EXPECT_EQ(boundTexels(c.png.width, c.png.height),
                  flipRows(c.expectedTopFirst, c.png.width, c.png.height));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Binds the same file three times with different wrap and filter settings; each call must create a
// new texture with exactly those settings.
TEST_F(PngBindTest, WrapAndFiltersAreSetAsAsked) {
    PngFixture f;
    f.rows = {{1, 2, 3}};
    const std::string path = fixture("params.png", f);
    struct Case {
        int wrap, minFilter, magFilter;
    } cases[] = {
        {GL_CLAMP, GL_NEAREST, GL_NEAREST},
        {GL_REPEAT, GL_LINEAR, GL_LINEAR},
        {GL_CLAMP, GL_LINEAR, GL_NEAREST},
    };
    uint32_t previous = 0;
    for (const Case& c : cases) {
        const uint32_t name = pngBind(path.c_str(), PNG_NOMIPMAP, PNG_ALPHA, nullptr, c.wrap,
                                      c.minFilter, c.magFilter);
        ASSERT_NE(name, 0u);
        EXPECT_NE(name, previous); // a new texture every time
        previous = name;
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, c.wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, c.wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, c.minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, c.magFilter);
    }
    // After binding a 1-pixel RGB image, whose rows are 3 bytes, the unpack alignment must still
    // be the default of 4.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// Without VIEWING_GAMMA a file without gAMA, or with gAMA 1/2.2, comes through unchanged;
// other file gammas and viewing gammas are corrected.
TEST_F(PngBindTest, GammaCorrectsFileGammaToScreenGamma) {
    struct Case {
        double fileGamma; // 0: no gAMA chunk
        const char* viewing;
        uint8_t expected;
    } cases[] = {
        {0, nullptr, 128},
        {1 / 2.2, nullptr, 128},
        {1.0, nullptr, uint8_t(std::lround(255 * std::pow(128 / 255.0, 1 / 2.2)))},
        {0, "2.2", uint8_t(std::lround(255 * std::pow(128 / 255.0, 2.2)))},
        {0, "garbage", 128},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        if (c.viewing)
            setenv("VIEWING_GAMMA", c.viewing, 1);
        else
            unsetenv("VIEWING_GAMMA");
        PngFixture f;
        f.colourType = PNG_COLOR_TYPE_GRAY;
        f.gamma = c.fileGamma;
        f.rows = {{128}};
        const std::string path = fixture("gamma" + std::to_string(index++) + ".png", f);
        ASSERT_NE(pngBind(path.c_str(), PNG_NOMIPMAP, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST,
                          GL_NEAREST),
                  0u);
        // A tolerance of 1 allows for rounding differences in the correction.
        EXPECT_NEAR(boundTexels(1, 1)[0], c.expected, 1);
    }
}

TEST_F(PngBindTest, BadFilesAndUnsupportedModesGiveZeroSilently) {
    PngFixture f;
    f.width = 8;
    f.height = 8;
    // 8 rows of 24 bytes: 8 RGB pixels, all 90.
    f.rows.assign(8, std::vector<uint8_t>(24, 90));
    const std::string good = fixture("good.png", f);
    const Bytes bytes = readBytes(good);
    ASSERT_GT(bytes.size(), 40u);

    // A chunk whose length field claims 1.3 GB, in a file of a few hundred bytes.
    Bytes claimsTooMuch = bytes;
    const Bytes sCAL = {0x52, 0x00, 0x00, 0x0D, 's', 'C', 'A', 'L', 1, '1', 0, '1'};
    // Offset 33 is just after the signature (8 bytes) and the header chunk (4 length + 4 type + 13
    // data + 4 checksum), so the oversized chunk is the first one the reader meets after the
    // header.
    claimsTooMuch.insert(claimsTooMuch.begin() + 33, sCAL.begin(), sCAL.end());
    Bytes badCrc = bytes;
    // The last 12 bytes are the end chunk, so offset size - 20 lies 8 bytes before it.
    badCrc[bytes.size() - 20] ^= 0x55; // inside the image data or its checksum
    struct Case {
        const char* name;
        Bytes content;
    } corrupt[] = {
        {"half a file", Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"signature only", Bytes(bytes.begin(), bytes.begin() + 8)},
        {"damaged data", badCrc},
        {"a chunk longer than the file", claimsTooMuch},
        {"not a png", Bytes(100, 'x')},
        {"empty", {}},
    };
    // Takes one name before the corrupt files and one after; if a failed bind had taken a name,
    // the second name would not be the next one.
    GLuint before = 0;
    glGenTextures(1, &before);
    for (const Case& c : corrupt) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same path, overwriting the previous content; it is recorded each
        // time so TearDown removes it.
        const std::string path = tempFilePath("corrupt.png");
        files.push_back(path);
        writeBytes(path, c.content);
        // Anything libpng or pngBind prints during a failure makes the case fail.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        PngInfo info{};
        EXPECT_EQ(
            pngBind(path.c_str(), PNG_NOMIPMAP, PNG_ALPHA, &info, GL_CLAMP, GL_NEAREST, GL_NEAREST),
            0u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // A missing file, a null path, mipmap building and an unknown alpha mode 5 must also give 0
    // with nothing on stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pngBind("/nonexistent/1.png", PNG_NOMIPMAP, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST,
                      GL_NEAREST),
              0u);
    EXPECT_EQ(pngBind(nullptr, PNG_NOMIPMAP, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST, GL_NEAREST),
              0u);
    EXPECT_EQ(pngBind(good.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, nullptr, GL_CLAMP, GL_NEAREST,
                      GL_NEAREST),
              0u);
    EXPECT_EQ(pngBind(good.c_str(), PNG_NOMIPMAP, 5, nullptr, GL_CLAMP, GL_NEAREST, GL_NEAREST),
              0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // No texture name was taken by any of the failures.
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(after, before + 1);
}

} // namespace
