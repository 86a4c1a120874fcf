// The GL 1.1 layer over WebGL 1: the fixed-function calls the scene and pngBind make, drawn
// through one shader with the immediate-mode vertices batched into a few draw calls. The gl*
// and glu* entry points themselves are the ordinary C symbols of <GL/gl.h> and <GL/glu.h>.
#pragma once

#include <cstdint>

// Call once the WebGL context is current, before any gl* call: builds the shader and buffers
// and puts every GL 1.1 state back to GL's defaults, with the viewport at width x height.
// False (with a line on stderr) when the shader cannot be built.
bool gl11Init(int32_t width, int32_t height);

// Draws what is batched; the backend calls it before the frame is presented. It also closes
// the frame's count of draw calls.
void gl11Flush();

// Releases the shader and buffers of the current context. Safe after a failed init, twice,
// and before the context is destroyed for a new one (then gl11Init on the new context).
void gl11Shutdown();

// WebGL draw calls the last complete frame took (between the last two gl11Flush calls).
int32_t gl11DrawCallsLastFrame();
