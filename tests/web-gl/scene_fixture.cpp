// The asset globals the scene reads, filled with generated textures.
#include "scene_fixture.h"

#include "scene/assets.h"
#include "scene/particles.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

TextureSlot tunnelTexture;
TextureSlot scrollTexture;
TextureSlot frameTexture;
TextureSlot pictureTextures[PICTURE_COUNT + 1];
TextureSlot backTexture;

namespace {

bool fixtureTextured = true;

// Smooth bands with some sharp detail, so both filtering and texel placement show.
uint8_t texel(int32_t x, int32_t y, int32_t channel, int32_t seed) {
    const double u = x * 0.049 * (channel + 1) + seed * 0.7;
    const double v = y * 0.031 * (3 - channel) + seed * 0.3;
    double value = 127.5 + 100 * std::sin(u) * std::cos(v);
    if (((x / 8) + (y / 8) + seed) % 5 == 0) value = 255 - value;
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

uint32_t upload(int32_t width, int32_t height, int32_t channels, int32_t seed, GLint wrap,
                GLint filter) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] =
                    c == 3 ? uint8_t((x * 255) / (width - 1)) : texel(x, y, c, seed);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, channels, width, height, 0, channels == 4 ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return name;
}

} // namespace

void loadTextures(const char*) {
    if (!fixtureTextured) {
        glEnable(GL_TEXTURE_2D);
        return;
    }
    tunnelTexture.textureName = upload(256, 256, 3, 1, GL_REPEAT, GL_LINEAR);
    scrollTexture.textureName = upload(256, 256, 3, 2, GL_REPEAT, GL_LINEAR);
    frameTexture.textureName = upload(16, 16, 3, 3, GL_REPEAT, GL_LINEAR);
    for (int32_t k = 1; k <= PICTURE_COUNT; ++k)
        pictureTextures[k].textureName = upload(100 + k, 75, 4, 3 + k, GL_CLAMP, GL_NEAREST);
    backTexture.textureName = upload(200, 150, 4, 50, GL_CLAMP, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
}

void startParticles() {
    lineParticles.init(100);
}

void loadAssets() {
    loadTextures("");
    startParticles();
}

void loadFixtureAssets(bool textured) {
    fixtureTextured = textured;
    loadAssets();
}
