// Texture slots and the asset list: bitmaps through the DIB reader, PNG pictures through
// pngBind, then the music and the particles.
#include "scene/assets.h"

#include "glpng/glpng.h"
#include "image/dib.h"
#include "scene/music_start.h"
#include "scene/particles.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

TextureSlot tunnelTexture;
TextureSlot scrollTexture;
TextureSlot frameTexture;
TextureSlot pictureTextures[PICTURE_COUNT + 1];
TextureSlot backTexture;

ImageRGB* readBitmapFile(const char* path) {
    if (!path) return nullptr;
    // A missing file is skipped without a word; the reader reports everything else.
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    std::fclose(file);
    return readDibFile(path);
}

// A slot whose file cannot be read ends with name 0, so after a window re-creation it
// never keeps a name from the destroyed context.
void loadBitmapTexture(TextureSlot* slot, const char* path) {
    slot->entryIndex = 0;
    ImageRGB* image = readBitmapFile(path);
    if (image) {
        GLuint name = 0;
        glGenTextures(1, &name);
        slot->textureName = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The image's rows are tightly packed: with the default alignment of 4 a width
        // that is not a multiple of 4 would skew the rows and read past the buffer.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image->pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        std::free(image->pixels);
        std::free(image);
    } else {
        slot->textureName = 0;
    }
    glEnable(GL_TEXTURE_2D);
}

void loadPngTexture(TextureSlot* slot, const char* path) {
    slot->textureName =
        pngBind(path, PNG_NOMIPMAP, PNG_ALPHA, &slot->info, GL_CLAMP, GL_NEAREST, GL_NEAREST);
}

void loadTextures(const char* dataDir) {
    // Long enough for any folder a path can name; a longer one reads as missing files.
    char path[4096];
    auto inData = [&](const char* name) {
        int n = std::snprintf(path, sizeof path, "%s/%s", dataDir, name);
        return n > 0 && size_t(n) < sizeof path ? path : nullptr;
    };
    loadBitmapTexture(&tunnelTexture, inData("b.bmp"));
    loadBitmapTexture(&scrollTexture, inData("b3.bmp"));
    loadBitmapTexture(&frameTexture, inData("blanc.bmp"));
    for (int32_t k = 1; k <= PICTURE_COUNT; ++k) {
        // 1 to 11 are stored as ".png", 12 to 42 as ".PNG"; the case matters.
        char name[16];
        std::snprintf(name, sizeof name, "%d.%s", int(k), k <= 11 ? "png" : "PNG");
        loadPngTexture(&pictureTextures[k], inData(name));
    }
    loadPngTexture(&backTexture, inData("back.png"));
}

void startParticles() {
    lineParticles.init(100);
}

void loadAssets() {
    loadTextures(SCENE_DATA_DIR);
    startSceneMusic();
    startParticles();
}
