// The scene drawn with the generated data: tunnel, panels, cubes and the overlay's pictures
// all textured. Screenshots at frames 1, 400 and 700 and while picture 2 is shown are left
// as artefacts.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <png.h>

#include <set>
#include <string>
#include <vector>

#include "data_support.h"
#include "scene/assets.h"
#include "scene/frame.h"
#include "scene/particles.h"
#include "scene/view.h"

namespace {

const int WIDTH = 640, HEIGHT = 480;

std::vector<uint8_t> readFrame() {
    std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// GL rows come bottom first; the file wants the top row first.
bool saveFrame(const std::string& path, const std::vector<uint8_t>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), -WIDTH * 3, nullptr) != 0;
    return std::fclose(file) == 0 && ok;
}

// Distinct colours, quantised to 5 bits a channel: flat untextured geometry gives few.
size_t colourCount(const std::vector<uint8_t>& rgb) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.insert(uint32_t(rgb[i] >> 3) << 10 | uint32_t(rgb[i + 1] >> 3) << 5 |
                       uint32_t(rgb[i + 2] >> 3));
    return colours.size();
}

TEST(DataScene, FramesShowTexturedGeometryAndTheSecondPicture) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("data frames", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << "needs an X display with GL (run under xvfb-run)";

    resizeView(WIDTH, HEIGHT);
    applyRenderState();
    // The texture half of the asset load, from the generated folder (the music half needs
    // an audio device and is checked elsewhere).
    std::string dir = builtDataDir() + "/";
    loadBitmapTexture(&tunnelTexture, (dir + "b.bmp").c_str());
    loadBitmapTexture(&scrollTexture, (dir + "b3.bmp").c_str());
    loadBitmapTexture(&frameTexture, (dir + "blanc.bmp").c_str());
    for (int k = 1; k <= PICTURE_COUNT; k++) {
        std::string name = std::to_string(k) + (k <= 11 ? ".png" : ".PNG");
        loadPngTexture(&pictureTextures[k], (dir + name).c_str());
        EXPECT_NE(pictureTextures[k].textureName, 0u) << name;
    }
    loadPngTexture(&backTexture, (dir + "back.png").c_str());
    EXPECT_NE(tunnelTexture.textureName, 0u);
    EXPECT_NE(scrollTexture.textureName, 0u);
    EXPECT_NE(frameTexture.textureName, 0u);
    EXPECT_NE(backTexture.textureName, 0u);
    lineParticles.init(100);

    std::string art = artefactDir() + "/";
    bool secondPictureSaved = false;
    int driftFrames = 0;
    for (int f = 1; f <= 1200 && !secondPictureSaved; f++) {
        drawFrame();
        bool milestone = f == 1 || f == 400 || f == 700;
        // Picture 2 a little after it starts to drift, while still bright.
        driftFrames = pictureIndex == 2 && overlayDrift > 0 ? driftFrames + 1 : 0;
        bool second = driftFrames == 20;
        if (!milestone && !second) continue;
        SCOPED_TRACE(f);
        std::vector<uint8_t> rgb = readFrame();
        std::string name =
            second ? "data-frame-picture2.png" : "data-frame-" + std::to_string(f) + ".png";
        EXPECT_TRUE(saveFrame(art + name, rgb));
        EXPECT_GT(colourCount(rgb), 400u) << "textured scenes have many colours";
        secondPictureSaved = second;
    }
    EXPECT_TRUE(secondPictureSaved);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
