// The scene's texture objects and the fixed asset list, loaded after every window creation.
#pragma once

#include "glpng/glpng.h"

#include <cstdint>

struct ImageRGB;
struct Song;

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
extern Song* sceneSong;

// Needs a current rendering context.
void loadAssets();
void loadBitmapTexture(TextureSlot* slot, const char* path);
void loadPngTexture(TextureSlot* slot, const char* path);
// The caller owns the result; none when the file is missing or unreadable.
ImageRGB* readBitmapFile(const char* path);
