// Viewport, projection and the fixed GL state every frame relies on; the shell reaches these
// through the hooks the program's entry installs.
#pragma once

#include <cstdint>

// The client area's width over height at the last resize; the scene's quads scale x by it.
extern float viewAspect;

// Viewport and projection for a client area; a height of 0 counts as 1.
void resizeView(int32_t width, int32_t height);
// The client width over height as the scene sees it (height 0 counts as 1).
float aspectFor(int32_t width, int32_t height);
// The fixed GL state every frame relies on, without the asset load.
void applyRenderState();
// applyRenderState, then loadAssets. Always true.
bool setupRenderState();
