// The scene's texture objects and the fixed asset list, loaded after every window creation.
#pragma once

#include "glpng/glpng.h"

#include <cstdint>

struct ImageRGB;

class TextureSlot {
public:
    PngInfo info;         // filled by pngBind (PNG path only)
    uint32_t textureName; // bound when drawn; 0 until a load succeeds
    int32_t entryIndex;   // always 0
};

enum : int32_t { PICTURE_COUNT = 42 };

extern TextureSlot tunnelTexture;
extern TextureSlot scrollTexture;
extern TextureSlot frameTexture;
extern TextureSlot pictureTextures[PICTURE_COUNT + 1]; // indexed 1..42
extern TextureSlot backTexture;

// The folder the demo reads its textures and song from, relative to the working directory.
const char* const SCENE_DATA_DIR = "data";

// Each needs a current rendering context.
// loadTextures, then the music start, then the particles' first state.
void loadAssets();
// The textures of the asset list, read from dataDir: everything the pictures need, no sound.
void loadTextures(const char* dataDir);
// The line particles' first state; draws from the scene's random source.
void startParticles();
void loadBitmapTexture(TextureSlot* slot, const char* path);
void loadPngTexture(TextureSlot* slot, const char* path);
// The caller owns the result; none when the file is missing or unreadable.
ImageRGB* readBitmapFile(const char* path);
