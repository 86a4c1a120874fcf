// The asset globals the scene reads, filled with generated textures.
#include "scene_fixture.h"

#include "scene/assets.h"
#include "scene/particles.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// These globals are defined here for the scene to read. This file sets only their textureName.
TextureSlot tunnelTexture;
TextureSlot scrollTexture;
TextureSlot frameTexture;
// Sized PICTURE_COUNT + 1 so pictures are numbered from 1. This file never writes slot 0.
TextureSlot pictureTextures[PICTURE_COUNT + 1];
TextureSlot backTexture;

namespace {

// Holds either a mode word or, for any other value, the folder of raw files. It points at the
// caller's string.
const char* fixtureMode = "generated";

// Smooth bands with some sharp detail, so both filtering and texel placement show.
uint8_t texel(int32_t x, int32_t y, int32_t channel, int32_t seed) {
    // Each channel gets its own scale and direction, so the colour channels differ.
    const double u = x * 0.049 * (channel + 1) + seed * 0.7;
    const double v = y * 0.031 * (3 - channel) + seed * 0.3;
    double value = 127.5 + 100 * std::sin(u) * std::cos(v);
    // 8-pixel blocks where (x/8 + y/8 + seed) is a multiple of 5 are inverted. At x=0, y=0 that
    // happens for seed 5.
    if (((x / 8) + (y / 8) + seed) % 5 == 0) value = 255 - value;
    // sin*cos lies in [-1, 1], so values fall between 27.5 and 227.5 before and after inversion.
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

std::vector<uint8_t> generate(int32_t width, int32_t height, int32_t channels, int32_t seed) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] =
                    c == 3 ? uint8_t((x * 255) / (width - 1)) : texel(x, y, c, seed);
    return pixels;
}

// The bitmap loader's calls leave the wrap at GL's default; pngBind sets GL_CLAMP.
uint32_t upload(int32_t width, int32_t height, int32_t channels, const uint8_t* pixels,
                bool picture) {
    // Pictures get nearest filtering and clamped wrap. Bitmaps get linear filtering and keep GL's
    // default wrap.
    const GLint filter = picture ? GL_NEAREST : GL_LINEAR;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (picture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GLint alignment = 4;
    // The alignment is dropped to 1 so rows whose byte length is not a multiple of 4 upload
    // correctly. The old value is restored afterwards.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The internal format is given as the bare channel count, 3 or 4.
    glTexImage2D(GL_TEXTURE_2D, 0, channels, width, height, 0, channels == 4 ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return name;
}

uint32_t uploadGenerated(int32_t width, int32_t height, int32_t channels, int32_t seed) {
    const std::vector<uint8_t> pixels = generate(width, height, channels, seed);
    // Only 4-channel textures are uploaded as pictures.
    return upload(width, height, channels, pixels.data(), channels == 4);
}

// 0 when the file is missing or short, as a loader leaves a texture it cannot read.
uint32_t uploadRaw(const char* folder, const char* name, bool picture) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s.raw", folder, name);
    FILE* in = std::fopen(path, "rb");
    if (!in) return 0;
    uint32_t header[3] = {};
    std::vector<uint8_t> pixels;
    // The header holds width, height and channels. The caps keep the buffer at most 4096*4096*4
    // bytes, 64 MiB.
    if (std::fread(header, sizeof header, 1, in) == 1 && header[0] <= 4096 && header[1] <= 4096 &&
        (header[2] == 3 || header[2] == 4)) {
        pixels.resize(size_t(header[0]) * header[1] * header[2]);
        // A short read clears the pixels, so the function returns 0.
        if (std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size()) pixels.clear();
    }
    std::fclose(in);
    if (pixels.empty()) return 0;
    return upload(int32_t(header[0]), int32_t(header[1]), int32_t(header[2]), pixels.data(),
                  picture);
}

} // namespace

void loadTextures(const char*) {
    const std::string mode = fixtureMode;
    if (mode == "generated") {
        // The seeds differ, so each texture gets its own pattern.
        tunnelTexture.textureName = uploadGenerated(256, 256, 3, 1);
        scrollTexture.textureName = uploadGenerated(256, 256, 3, 2);
        frameTexture.textureName = uploadGenerated(16, 16, 3, 3);
        for (int32_t k = 1; k <= PICTURE_COUNT; ++k)
            pictureTextures[k].textureName = uploadGenerated(100 + k, 75, 4, 3 + k);
        backTexture.textureName = uploadGenerated(200, 150, 4, 50);
    } else if (mode != "untextured") {
        const char* folder = fixtureMode;
        tunnelTexture.textureName = uploadRaw(folder, "b.bmp", false);
        scrollTexture.textureName = uploadRaw(folder, "b3.bmp", false);
        frameTexture.textureName = uploadRaw(folder, "blanc.bmp", false);
        for (int32_t k = 1; k <= PICTURE_COUNT; ++k) {
            char name[16];
            // Pictures 1 to 11 use ".png" and later ones ".PNG", so picture 12 is "12.PNG". The
            // ".raw" suffix is added by uploadRaw.
            std::snprintf(name, sizeof name, "%d.%s", int(k), k <= 11 ? "png" : "PNG");
            pictureTextures[k].textureName = uploadRaw(folder, name, true);
        }
        backTexture.textureName = uploadRaw(folder, "back.png", true);
    }
    // Texturing is enabled in every mode, including untextured.
    glEnable(GL_TEXTURE_2D);
}

void startParticles() {
    // Starts 100 line particles.
    lineParticles.init(100);
}

void loadAssets() {
    // loadTextures ignores its argument and reads fixtureMode instead.
    loadTextures("");
    startParticles();
}

void loadFixtureAssets(const char* mode) {
    // Set before loadAssets, because loadTextures reads it there.
    fixtureMode = mode;
    loadAssets();
}
