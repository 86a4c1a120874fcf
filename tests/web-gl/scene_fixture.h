// The scene's assets made in code instead of read from data/, with the same GL calls the
// loaders make (bitmaps: format 3, linear, repeat; pictures: format 4, clamp, nearest), so a
// native and a browser build draw the same frame without a PNG decoder.
#pragma once

// Loads the generated textures (or none, for the untextured scene) and the particles.
void loadFixtureAssets(bool textured);
