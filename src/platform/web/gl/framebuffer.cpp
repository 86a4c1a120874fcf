// Clearing, the viewport and the queries: what reaches the framebuffer outside the batch.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

extern "C" {

void glClear(GLbitfield mask) {
    settleQuads();
    if (glState.inBegin) return;
    // Batched triangles are drawn first; otherwise they would reach WebGL after the clear and land
    // on the cleared frame.
    flushBatch();
    // A cleared depth buffer holds clearDepth everywhere, and flat draws sit at 0.5, so a clear at
    // 1.0 lets currentDrawState drop the depth test while a clear at 0.3 keeps it.
    if (mask & GL_DEPTH_BUFFER_BIT) glState.depthBufferAtLeastFlat = glState.clearDepth >= 0.5f;
    emscripten_glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (glState.inBegin) return;
    emscripten_glClearColor(red, green, blue, alpha);
}

void glClearDepth(GLclampd depth) {
    if (glState.inBegin) return;
    // Stored clamped for glClear's comparison: a depth of 1.5 is kept as 1.
    glState.clearDepth = GLfloat(depth < 0 ? 0 : (depth > 1 ? 1 : depth));
    emscripten_glClearDepthf(GLfloat(depth));
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    settleQuads();
    if (glState.inBegin || width < 0 || height < 0) return;
    // Lines already batched were widened for the old viewport.
    flushBatch();
    glState.viewport[0] = x;
    glState.viewport[1] = y;
    glState.viewport[2] = width;
    glState.viewport[3] = height;
    emscripten_glViewport(x, y, width, height);
}

void glGetIntegerv(GLenum pname, GLint* params) {
    if (!params) return;
    // Names answered from glState need no round trip to WebGL; any other name is passed through.
    switch (pname) {
    case GL_UNPACK_ALIGNMENT: *params = glState.unpackAlignment; return;
    case GL_VIEWPORT:
        for (int32_t i = 0; i < 4; ++i) params[i] = glState.viewport[i];
        return;
    case GL_TEXTURE_BINDING_2D: *params = GLint(glState.boundTexture); return;
    case GL_MATRIX_MODE: *params = GLint(glState.matrixMode); return;
    default: emscripten_glGetIntegerv(pname, params); return;
    }
}

} // extern "C"
