// loadAssets against a real GL context: an empty data directory, a full one with exact file
// names, a reload after files went missing, and real frames showing the pictures and the
// particles' centre line.
#include "scene/assets.h"

#include "gl_test_support.h"
#include "platform/fake/fake_window.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/view.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

typedef std::vector<uint8_t> Bytes;

const int VIEW_WIDTH = 160;
const int VIEW_HEIGHT = 120;

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A 24-bit bitmap of one colour.
Bytes solidBitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    const int stride = (width * 3 + 3) & ~3;
    Bytes out = {'B', 'M'};
    put32(out, uint32_t(54 + stride * height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, 1 | 24 << 16);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out.insert(out.end(), {b, g, r});
        out.insert(out.end(), size_t(stride - width * 3), 0);
    }
    return out;
}

PngFixture solidPng(uint8_t r, uint8_t g, uint8_t b) {
    PngFixture f;
    f.width = 2;
    f.height = 2;
    f.rows.assign(2, {r, g, b, r, g, b});
    return f;
}

// Picture k's colour: green grows with k, so it survives the overlay's dimming as a ratio.
uint8_t pictureGreen(int k) {
    return uint8_t(6 * k);
}

std::string picturePath(int k) {
    return "data/" + std::to_string(k) + (k <= 11 ? ".png" : ".PNG");
}

Bytes texels(uint32_t name, int width, int height) {
    Bytes out(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void resetSlots() {
    for (TextureSlot* slot : {&tunnelTexture, &scrollTexture, &frameTexture, &backTexture})
        *slot = TextureSlot();
    for (TextureSlot& slot : pictureTextures) slot = TextureSlot();
}

class AssetsTest : public ::testing::Test {
protected:
    static GlContext* gl;
    static void SetUpTestSuite() { gl = new GlContext(VIEW_WIDTH, VIEW_HEIGHT); }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(gl->ok()) << "no GL context: " << gl->error();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        dir = tempFilePath("assets");
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(mkdir("data", 0700), 0);
        fakeReset();
        resetSlots();
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Every asset file, with decoys of the wrong case for pictures 11 and 12.
    void writeFullDataDirectory() {
        writeBytes("data/b.bmp", solidBitmap(4, 4, 128, 128, 128));
        writeBytes("data/b3.bmp", solidBitmap(2, 2, 30, 30, 30));
        writeBytes("data/blanc.bmp", solidBitmap(1, 1, 255, 255, 255));
        for (int k = 1; k <= PICTURE_COUNT; ++k)
            ASSERT_TRUE(writePng(picturePath(k), solidPng(250, pictureGreen(k), 100)));
        ASSERT_TRUE(writePng("data/11.PNG", solidPng(1, 1, 1)));
        ASSERT_TRUE(writePng("data/12.png", solidPng(1, 1, 1)));
        ASSERT_TRUE(writePng("data/back.png", solidPng(40, 40, 40)));
    }

    std::string oldDir, dir;
};
GlContext* AssetsTest::gl = nullptr;

TEST_F(AssetsTest, EmptyDataDirectoryLeavesEverythingUntexturedWithoutMessageBox) {
    testing::internal::CaptureStdout();
    loadAssets();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fakeMessageBoxes().empty());
    EXPECT_NE(out.find("Error loading song\n"), std::string::npos);
    EXPECT_EQ(tunnelTexture.textureName, 0u);
    EXPECT_EQ(scrollTexture.textureName, 0u);
    EXPECT_EQ(frameTexture.textureName, 0u);
    EXPECT_EQ(backTexture.textureName, 0u);
    for (int k = 1; k <= PICTURE_COUNT; ++k) EXPECT_EQ(pictureTextures[k].textureName, 0u) << k;
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_GT(lineParticles.speedA[0], 0.0f); // particles were initialised
}

TEST_F(AssetsTest, EveryFileBecomesATextureUnderItsExactName) {
    writeFullDataDirectory();
    testing::internal::CaptureStdout();
    loadAssets();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fakeMessageBoxes().empty());

    std::vector<uint32_t> names = {tunnelTexture.textureName, scrollTexture.textureName,
                                   frameTexture.textureName, backTexture.textureName};
    for (int k = 1; k <= PICTURE_COUNT; ++k) {
        SCOPED_TRACE(k);
        const TextureSlot& slot = pictureTextures[k];
        ASSERT_NE(slot.textureName, 0u);
        names.push_back(slot.textureName);
        EXPECT_EQ(slot.info.width, 2u);
        EXPECT_EQ(slot.info.height, 2u);
        const Bytes t = texels(slot.textureName, 2, 2);
        EXPECT_EQ(t[0], 250);
        EXPECT_EQ(t[1], pictureGreen(k)); // not the decoy of the other case
        EXPECT_EQ(t[2], 100);
        GLint wrap = 0, filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(wrap, GL_CLAMP);
        EXPECT_EQ(filter, GL_NEAREST);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_NE(names.front(), 0u);

    const Bytes tunnel = texels(tunnelTexture.textureName, 4, 4);
    for (size_t i = 0; i < tunnel.size(); ++i) ASSERT_EQ(tunnel[i], i % 4 == 3 ? 255 : 128) << i;
    GLint filter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);
}

// Rows of a bitmap whose width is not a multiple of 4 arrive unskewed.
TEST_F(AssetsTest, BitmapOfOddWidthUploadsRowForRow) {
    Bytes b = solidBitmap(3, 2, 0, 0, 0);
    // Bottom row red, top row blue.
    for (int x = 0; x < 3; ++x) {
        b[54 + 3 * x + 2] = 255;
        b[54 + 12 + 3 * x] = 255;
    }
    writeBytes("data/b.bmp", b);
    loadBitmapTexture(&tunnelTexture, "data/b.bmp");
    ASSERT_NE(tunnelTexture.textureName, 0u);
    const Bytes t = texels(tunnelTexture.textureName, 3, 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(t[4 * x], 255) << x;
        EXPECT_EQ(t[4 * x + 2], 0) << x;
        EXPECT_EQ(t[12 + 4 * x], 0) << x;
        EXPECT_EQ(t[12 + 4 * x + 2], 255) << x;
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// After a re-creation a bitmap that no longer loads leaves its slot at 0, not at a name of
// the old context; an unreadable one is reported once by the reader.
TEST_F(AssetsTest, ReloadDropsNamesOfBitmapsThatNoLongerLoad) {
    writeFullDataDirectory();
    testing::internal::CaptureStdout();
    loadAssets();
    ASSERT_NE(tunnelTexture.textureName, 0u);
    ASSERT_NE(scrollTexture.textureName, 0u);
    const uint32_t oldFrame = frameTexture.textureName;

    std::remove("data/b.bmp");
    Bytes unknown = solidBitmap(2, 2, 1, 2, 3);
    unknown[14] = 108;
    writeBytes("data/b3.bmp", unknown);
    std::remove("data/7.png");
    loadAssets();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(tunnelTexture.textureName, 0u);
    EXPECT_EQ(scrollTexture.textureName, 0u);
    EXPECT_EQ(pictureTextures[7].textureName, 0u);
    EXPECT_NE(frameTexture.textureName, 0u);
    EXPECT_NE(frameTexture.textureName, oldFrame);
    ASSERT_EQ(fakeMessageBoxes().size(), 1u);
    EXPECT_EQ(fakeMessageBoxes()[0].text, "Unknown DIB file format.");
}

// Median of each channel over a square patch: thin particle lines crossing it do not count.
void patchMedian(const Bytes& frame, int cx, int cy, int half, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> values;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x)
                values.push_back(frame[(size_t(y) * VIEW_WIDTH + x) * 4 + c]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        out[c] = values[values.size() / 2];
    }
}

// Keeps a frame for people to look at: under QUILLO_ARTEFACTS, else the build folder.
void saveFrame(const Bytes& frame, const char* name) {
    const char* dir = std::getenv("QUILLO_ARTEFACTS");
    const std::string path = std::string(dir ? dir : QUILLO_BUILD_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6 %d %d 255\n", VIEW_WIDTH, VIEW_HEIGHT);
    for (int y = VIEW_HEIGHT; y-- > 0;)
        for (int x = 0; x < VIEW_WIDTH; ++x)
            std::fwrite(&frame[(size_t(y) * VIEW_WIDTH + x) * 4], 1, 3, f);
    std::fclose(f);
}

Bytes readFrame() {
    Bytes frame(size_t(VIEW_WIDTH) * VIEW_HEIGHT * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, VIEW_WIDTH, VIEW_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

// The first frame (1-based) on which the overlay shows picture k, from the overlay's own
// steps; the overlay state is put back afterwards.
int firstFrameShowing(int k) {
    const float saved[] = {overlayPhase, overlayDrift, overlayBrightness};
    const int32_t savedPicture = pictureIndex;
    int frame = 0;
    for (;;) {
        ++frame;
        const OverlayStep step = stepOverlay();
        if (step.drifting && step.picture == k) break;
    }
    overlayPhase = saved[0];
    overlayDrift = saved[1];
    overlayBrightness = saved[2];
    pictureIndex = savedPicture;
    return frame;
}

// Everything a frame changes besides the picture, so that only the frames looked at need
// to be rendered.
void skipFrame() {
    advanceCounters();
    stepOverlay();
    static TrailPair trail[TRAIL_CAPACITY];
    for (int k = 0; k < 299; ++k) lineParticles.advanceParticle(k, 50, trail, TRAIL_CAPACITY);
}

TEST_F(AssetsTest, RealFramesShowEachPictureInTurnAndTheCentreLine) {
    writeFullDataDirectory();
    testing::internal::CaptureStdout();
    resizeView(VIEW_WIDTH, VIEW_HEIGHT);
    applyRenderState();
    loadAssets();
    testing::internal::GetCapturedStdout();
    overlayPhase = overlayDrift = overlayBrightness = 0;
    pictureIndex = 0;

    const int showOne = firstFrameShowing(1);
    const int showTwo = firstFrameShowing(2);
    ASSERT_GT(showTwo, showOne);
    // Inside the picture panel, right of centre, clear of the cubes and the bars.
    const int px = int(VIEW_WIDTH * 0.68), py = int(VIEW_HEIGHT * 0.62);

    int lastPicture = 0;
    for (int frame = 1; frame <= showTwo + 2; ++frame) {
        const bool checked =
            frame == showOne - 1 || frame == showOne || frame == showTwo - 1 || frame >= showTwo;
        if (frame > 1 && !checked) {
            skipFrame();
            continue;
        }
        drawFrame();
        if (!checked) continue;
        glFinish();
        const Bytes pixels = readFrame();
        uint8_t median[3];
        patchMedian(pixels, px, py, 3, median);
        // The picture is dimmed by the overlay's brightness: compare green against red.
        const bool showingPicture = median[0] > 200;
        int picture = 0;
        if (showingPicture) picture = int(std::lround(double(median[1]) * 250.0 / median[0] / 6.0));
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " rgb " << int(median[0]) << ","
                                          << int(median[1]) << "," << int(median[2]));
        if (frame == showOne - 1 || frame == showTwo - 1) {
            EXPECT_FALSE(showingPicture);
        }
        if (frame == showOne) {
            EXPECT_EQ(picture, 1);
        }
        if (frame == showTwo || frame == showTwo + 2) {
            EXPECT_EQ(picture, 2);
        }
        lastPicture = picture;

        if (frame == showTwo) {
            saveFrame(pixels, "assets_picture2_frame.ppm");
            // 200 identical strips at x = 0 add up to white; elsewhere nothing comes close.
            auto whiteInColumn = [&](int x) {
                int count = 0;
                for (int y = VIEW_HEIGHT / 5; y < VIEW_HEIGHT * 4 / 5; ++y) {
                    const uint8_t* p = &pixels[(size_t(y) * VIEW_WIDTH + x) * 4];
                    count += p[0] > 240 && p[1] > 240 && p[2] > 240;
                }
                return count;
            };
            const int centre =
                std::max({whiteInColumn(VIEW_WIDTH / 2 - 1), whiteInColumn(VIEW_WIDTH / 2),
                          whiteInColumn(VIEW_WIDTH / 2 + 1)});
            EXPECT_GE(centre, 2);
            EXPECT_EQ(whiteInColumn(VIEW_WIDTH / 4), 0);
        }
    }
    EXPECT_EQ(lastPicture, 2);
    EXPECT_TRUE(fakeMessageBoxes().empty());
}

} // namespace
