// The layer's state and its life with the WebGL context.
#include "platform/web/gl/gl11.h"

#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

GlState glState;

namespace {
int32_t lastFrameDrawCalls = 0;
} // namespace

void resetGlState(int32_t width, int32_t height) {
    GlState& s = glState;
    s.matrixMode = GL_MODELVIEW;
    setIdentity(&s.modelview);
    setIdentity(&s.projection);
    setIdentity(&s.normalMatrix);
    s.normalMatrixStale = false;
    const float white[4] = {1, 1, 1, 1};
    for (int32_t i = 0; i < 4; ++i) s.colour[i] = white[i];
    s.normal[0] = 0;
    s.normal[1] = 0;
    s.normal[2] = 1;
    s.tex[0] = 0;
    s.tex[1] = 0;
    s.inBegin = false;
    s.primitive = GL_POINTS;
    s.primitiveVertices.clear();
    s.texture2D = false;
    s.texgenS = false;
    s.texgenT = false;
    s.sphereMapS = false; // GL's default mode is the eye-linear one, which is not provided
    s.sphereMapT = false;
    s.blend = false;
    s.blendSrc = GL_ONE;
    s.blendDst = GL_ZERO;
    s.depthTest = false;
    s.depthFunc = GL_LESS;
    s.clearDepth = 1;
    s.depthBufferAtLeastFlat = false; // the buffer is undefined until cleared
    s.cullFace = false;
    s.cullMode = GL_BACK;
    s.frontFace = GL_CCW;
    s.polygonModeFront = GL_FILL;
    s.polygonModeBack = GL_FILL;
    s.flatShading = false;
    s.lineWidth = 1;
    s.viewport[0] = 0;
    s.viewport[1] = 0;
    s.viewport[2] = width;
    s.viewport[3] = height;
    s.boundTexture = 0;
    s.textures.clear();
    s.unpackAlignment = 4;
}

bool gl11Init(int32_t width, int32_t height) {
    gl11Shutdown();
    resetGlState(width, height);
    if (!openBatch()) return false;
    emscripten_glViewport(0, 0, width, height);
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glState.ready = true;
    return true;
}

void gl11Flush() {
    settleQuads();
    if (!glState.ready) return;
    flushBatch();
    lastFrameDrawCalls = takeDrawCallCount();
}

void gl11Shutdown() {
    // Quads still held go into the batch that closing throws away, never into the next
    // context's first frame.
    settleQuads();
    closeBatch();
    glState.ready = false;
    glState.textures.clear();
}

int32_t gl11DrawCallsLastFrame() {
    return lastFrameDrawCalls;
}
