// Real frames drawn by Mesa into an SDL window (needs an X display, e.g. under xvfb-run),
// checked by pixels and saved as PNG screenshots.
#include "scene/assets.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/ripple.h"
#include "scene/view.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pixel {
    int r, g, b;
};

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // bottom-up rows, as GL reads them

    // x from the left, y from the top.
    Pixel at(int x, int y) const {
        size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Frame readFrame(int width, int height) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(size_t(width) * size_t(height) * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    return frame;
}

std::string artefactPath(const std::string& name) {
    const char* dir = std::getenv("QUILLO_ARTEFACTS");
    std::string folder = dir && *dir ? dir : QUILLO_BUILD_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/" + name;
}

bool writePng(const std::string& path, const Frame& frame) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; y++) {
        size_t row = size_t(frame.height - 1 - y) * size_t(frame.width) * 3;
        png_write_row(png, frame.rgb.data() + row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A 4 x 4 texture of one colour, standing in for a loaded asset.
uint32_t solidTexture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; i++) {
        texels.push_back(r);
        texels.push_back(g);
        texels.push_back(b);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return name;
}

class FrameGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("scene frames", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
        if (window) context = SDL_GL_CreateContext(window);
        if (!window || !context) std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
    }

    static void TearDownTestSuite() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void SetUp() override {
        ASSERT_NE(context, nullptr) << "needs an X display with GL (run under xvfb-run)";
        frameCounter = 0;
        scrollCounter = 0;
        overlayPhase = 0;
        overlayDrift = 0;
        overlayBrightness = 0;
        pictureIndex = 0;
        ripplePhase = 0;
    }

    static SDL_Window* window;
    static SDL_GLContext context;
};

SDL_Window* FrameGlTest::window = nullptr;
SDL_GLContext FrameGlTest::context = nullptr;

} // namespace

namespace {

const Pixel CLEAR = {51, 51, 26}; // the clear colour 0.2, 0.2, 0.1

bool near(Pixel a, Pixel b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

bool rowIsBlack(const Frame& frame, int y) {
    for (int x = 0; x < frame.width; x++) {
        Pixel p = frame.at(x, y);
        if (p.r != 0 || p.g != 0 || p.b != 0) return false;
    }
    return true;
}

// The bars cover the outer 15 percent of the height, top and bottom, over the full width.
void expectLetterbox(const Frame& frame) {
    int bar = int(std::floor(frame.height * 0.15 + 0.5)) - 1; // last row fully inside
    for (int y = 0; y < bar; y++) {
        ASSERT_TRUE(rowIsBlack(frame, y)) << "top row " << y;
        ASSERT_TRUE(rowIsBlack(frame, frame.height - 1 - y)) << "bottom row " << y;
    }
    EXPECT_FALSE(rowIsBlack(frame, bar + 2));
    EXPECT_FALSE(rowIsBlack(frame, frame.height - 3 - bar));
}

// Where a scene point lands in the window: the 90-degree projection at the frame's aspect.
void project(const Frame& frame, float x, float y, float z, int* px, int* py) {
    double aspect = double(frame.width) / frame.height;
    double nx = x / -z / aspect;
    double ny = y / -z;
    *px = int((nx + 1) / 2 * frame.width);
    *py = int((1 - ny) / 2 * frame.height);
}

// Stand-ins for loaded assets: a white tunnel texture (tunnel and cubes show), black panels
// (the clear colour shows through their additive blend), white frame, red pictures.
void loadTestTextures() {
    tunnelTexture.textureName = solidTexture(255, 255, 255);
    backTexture.textureName = solidTexture(0, 0, 0);
    scrollTexture.textureName = solidTexture(0, 0, 0);
    frameTexture.textureName = solidTexture(255, 255, 255);
    for (int i = 1; i <= PICTURE_COUNT; i++)
        pictureTextures[i].textureName = solidTexture(200, 40, 40);
}

} // namespace

TEST_F(FrameGlTest, FramesAt640x480) {
    loadTestTextures();
    resizeView(640, 480);
    applyRenderState();
    for (int f = 1; f <= 700; f++) {
        drawFrame();
        if (f != 1 && f != 400 && f != 700) continue;
        SCOPED_TRACE(f);
        Frame frame = readFrame(640, 480);
        EXPECT_TRUE(writePng(artefactPath("frame-" + std::to_string(f) + ".png"), frame));
        expectLetterbox(frame);
        if (f == 400) {
            // The first picture, drifting away unblended in its fading colour.
            Pixel p = frame.at(420, 200);
            EXPECT_GT(p.r, 120);
            EXPECT_LT(p.g, 60);
        }
        if (f != 1) continue;

        // The clear colour shows where the tunnel leaves a gap (the upper left on frame 1)
        // and nowhere in the bars.
        EXPECT_TRUE(near(frame.at(150, 90), CLEAR));
        int clearPixels = 0;
        for (int y = 0; y < frame.height; y++)
            for (int x = 0; x < frame.width; x++) clearPixels += near(frame.at(x, y), CLEAR);
        EXPECT_GT(clearPixels, 2000);

        // Three cubes on the right, bluish white: colour (0.5, 0.5, 1) added to the scene.
        const float bob = float(std::sin(double(frameCounter) * 0.02) - 5.0);
        const float centres[3][3] = {{5, 2, -5}, {5, 0, bob}, {5, -2, -5}};
        for (const auto& c : centres) {
            int x, y;
            project(frame, c[0], c[1], c[2], &x, &y);
            SCOPED_TRACE(testing::Message() << "cube at " << x << ", " << y);
            Pixel p = frame.at(x, y);
            EXPECT_GE(p.b, 250);
            EXPECT_GE(p.g, 200);
            EXPECT_GE(p.r, 120);
        }
        // Left of the cubes the background has no tint.
        Pixel left = frame.at(470, 240);
        EXPECT_EQ(left.g - left.r, 0);

        // The connector line between the lower and the middle cube: green and blue added, no
        // red, within a few pixels of the projected segment.
        int x, y;
        project(frame, 5, -1, (bob - 5) / 2, &x, &y);
        int bestCyan = 0;
        for (int dx = -4; dx <= 4; dx++) {
            Pixel p = frame.at(x + dx, y);
            bestCyan = std::max(bestCyan, std::min(p.g, p.b + 26) - p.r);
        }
        EXPECT_GT(bestCyan, 60) << "line near " << x << ", " << y;
    }
}

// The second window size: the projection follows the viewport and the bars stay at 15 %.
TEST_F(FrameGlTest, LetterboxAt512x384) {
    loadTestTextures();
    resizeView(512, 384);
    applyRenderState();
    drawFrame();
    Frame frame = readFrame(512, 384);
    EXPECT_TRUE(writePng(artefactPath("frame-512x384.png"), frame));
    expectLetterbox(frame);
    EXPECT_FLOAT_EQ(viewAspect, 512.0f / 384.0f);
}

namespace {

// The x of every vertex a draw call sends, read back through GL feedback. The projection
// scales by a power of two and the viewport scales back, so window x is the model x exactly.
std::vector<float> feedbackX(void (*draw)()) {
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f / 128, 1.0f / 128, 1.0f / 128);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(-128, -128, 256, 256);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    std::vector<float> xs;
    for (GLint i = 0; i < used;) {
        const GLint token = GLint(buffer[size_t(i++)]);
        GLint vertices = 0;
        if (token == GL_POLYGON_TOKEN)
            vertices = GLint(buffer[size_t(i++)]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            vertices = 2;
        else if (token == GL_POINT_TOKEN)
            vertices = 1;
        for (GLint v = 0; v < vertices; v++, i += 3) xs.push_back(buffer[size_t(i)]);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

} // namespace

// A corner's x is the aspect times x times 50 rounded to 32 bits once: rounding after each
// product moves a quarter of all corners by one step (0.395 at 4:3 is one of them).
TEST_F(FrameGlTest, QuadCornersRoundTheirScaledXOnce) {
    viewAspect = float(640.0 / 480.0);
    const double aspect = viewAspect;
    const std::vector<float> expected = {float(aspect * -0.395f * 50), float(aspect * 0.1f * 50),
                                         float(aspect * 0.395f * 50)};
    ASSERT_NE(expected[2], viewAspect * 0.395f * 50); // the case tells the two apart

    struct Case {
        const char* name;
        void (*draw)();
    } cases[] = {
        {"panel",
         [] {
             drawPanel(0, -0.395f, 0.495f, 0, 0.395f, 0.495f, 0, 0.395f, -0.2f, 0, 0.1f, -0.2f, 0);
         }},
        {"mesh quad",
         [] {
             drawMeshQuad(-0.395f, 0, 0, 0.395f, 0, 0, 0.395f, 0.2f, 0, 0.1f, 0.2f, 0, 1, 1, 45);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> xs = feedbackX(c.draw);
        ASSERT_EQ(xs.size(), expected.size());
        for (size_t i = 0; i < xs.size(); i++)
            EXPECT_EQ(xs[i], expected[i])
                << std::setprecision(9) << xs[i] << " drawn, " << expected[i] << " expected";
    }
    resizeView(640, 480);
}

namespace {

// A fresh swarm initialised as the scene does and drawn for `frames` frames with its first
// particleCount - 1 particles, the way the frame leaves the state for it: texturing on with
// a white texture, coordinate generation off.
Frame drawSwarm(int32_t particleCount, int frames) {
    std::unique_ptr<LineParticleSystem> swarm(new LineParticleSystem());
    const uint32_t savedRandom = sceneRandomState();
    setSceneRandomState(1);
    swarm->init(100);
    setSceneRandomState(savedRandom);

    resizeView(640, 480);
    applyRenderState();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    GLuint white = solidTexture(255, 255, 255);
    glBindTexture(GL_TEXTURE_2D, white);
    for (int f = 1; f <= frames; f++) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swarm->draw(particleCount, 50);
    }
    Frame frame = readFrame(640, 480);
    glDeleteTextures(1, &white);
    return frame;
}

} // namespace

// The 200 particles that were never initialised all redraw the last initialised particle's
// trail at x = 0: additively, one white vertical line down the middle of the screen, and
// nothing anywhere else.
TEST_F(FrameGlTest, UninitialisedParticlesDrawOneBrightCentreLine) {
    const Frame all = drawSwarm(300, 200);
    EXPECT_TRUE(writePng(artefactPath("particles-200.png"), all));
    const Frame initialisedOnly = drawSwarm(100, 200);

    auto white = [](Pixel p) { return p.r == 255 && p.g == 255 && p.b == 255; };
    auto same = [](Pixel a, Pixel b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    int newWhiteRows = 0, changedElsewhere = 0;
    for (int y = 0; y < all.height; y++) {
        bool added = false;
        for (int x = 0; x < all.width; x++) {
            const bool centre = x >= 316 && x <= 323;
            if (centre && white(all.at(x, y)) && !white(initialisedOnly.at(x, y))) added = true;
            if (!centre && !same(all.at(x, y), initialisedOnly.at(x, y))) changedElsewhere++;
        }
        newWhiteRows += added;
    }
    // Particle 98's trail at frame 200 reaches from about 56 pixels below the centre to 87
    // above it.
    EXPECT_GT(newWhiteRows, 100) << "rows the extra particles turned white at the centre";
    EXPECT_EQ(changedElsewhere, 0) << "pixels the extra particles changed off the centre";
}
