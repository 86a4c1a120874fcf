// Texture slots and the asset list. Loading arrives with the image readers.
#include "scene/assets.h"

TextureSlot tunnelTexture;
TextureSlot scrollTexture;
TextureSlot frameTexture;
TextureSlot pictureTextures[PICTURE_COUNT + 1];
TextureSlot backTexture;
Song* sceneSong = nullptr;

void loadAssets()
{
}
