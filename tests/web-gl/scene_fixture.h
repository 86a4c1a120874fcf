// The scene's assets for the GL layer's frame check, uploaded with the same GL calls the
// loaders make (bitmaps: format 3, linear, repeat; pictures: their channel count, clamp,
// nearest), so a native and a browser build draw the same frame without a PNG decoder.
#pragma once

// Loads the textures and the particles. mode: "generated" (textures made in code),
// "untextured" (none), or a folder of raw texel files written by texture_dump from a real
// data folder (a missing file leaves its texture out, as the loaders do).
void loadFixtureAssets(const char* mode);
