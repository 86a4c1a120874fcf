// Enables and the modes the scene sets: kept here and handed to WebGL with the batch that
// uses them, so a toggle with nothing drawn in between costs nothing.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

namespace {

bool setCapability(GLenum cap, bool on) {
    GlState& s = glState;
    switch (cap) {
    case GL_TEXTURE_2D: s.texture2D = on; return true;
    case GL_TEXTURE_GEN_S: s.texgenS = on; return true;
    case GL_TEXTURE_GEN_T: s.texgenT = on; return true;
    case GL_BLEND: s.blend = on; return true;
    case GL_DEPTH_TEST: s.depthTest = on; return true;
    case GL_CULL_FACE: s.cullFace = on; return true;
    // Smoothing needs multisampling WebGL does not give here; GL draws aliased without it.
    case GL_LINE_SMOOTH:
    case GL_POLYGON_SMOOTH:
    case GL_POINT_SMOOTH:
    case GL_LIGHTING:
    case GL_NORMALIZE: return true;
    default: return false;
    }
}

bool isBlendFactor(GLenum factor) {
    switch (factor) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_SRC_ALPHA_SATURATE: return true;
    default: return false;
    }
}

} // namespace

extern "C" {

void glEnable(GLenum cap) {
    settleQuads();
    if (glState.inBegin) return;
    if (setCapability(cap, true)) return;
    flushBatch();
    emscripten_glEnable(cap);
}

void glDisable(GLenum cap) {
    settleQuads();
    if (glState.inBegin) return;
    if (setCapability(cap, false)) return;
    flushBatch();
    emscripten_glDisable(cap);
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    settleQuads();
    if (glState.inBegin || !isBlendFactor(sfactor) || !isBlendFactor(dfactor)) return;
    glState.blendSrc = sfactor;
    glState.blendDst = dfactor;
}

void glDepthFunc(GLenum func) {
    settleQuads();
    if (glState.inBegin || func < GL_NEVER || func > GL_ALWAYS) return;
    glState.depthFunc = func;
}

void glShadeModel(GLenum mode) {
    settleQuads();
    if (glState.inBegin || (mode != GL_FLAT && mode != GL_SMOOTH)) return;
    glState.flatShading = mode == GL_FLAT;
}

// Hints are advice GL may ignore; WebGL knows neither of the scene's.
void glHint(GLenum target, GLenum mode) {
    (void)target;
    (void)mode;
}

void glPolygonMode(GLenum face, GLenum mode) {
    settleQuads();
    if (glState.inBegin || (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL)) return;
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK) glState.polygonModeFront = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK) glState.polygonModeBack = mode;
}

void glLineWidth(GLfloat width) {
    settleQuads();
    if (glState.inBegin || !(width > 0)) return;
    glState.lineWidth = width;
}

// Only the sphere map is provided; another mode switches generation off for that coordinate.
void glTexGeni(GLenum coord, GLenum pname, GLint param) {
    settleQuads();
    if (glState.inBegin || pname != GL_TEXTURE_GEN_MODE) return;
    if (coord == GL_S) glState.sphereMapS = param == GL_SPHERE_MAP;
    if (coord == GL_T) glState.sphereMapT = param == GL_SPHERE_MAP;
}

} // extern "C"
