// glBegin/glEnd: vertices are taken to eye space as they come, with the current colour,
// normal and texture coordinate, and cut into triangles and lines at glEnd.
#include "platform/web/gl/gl_state.h"

namespace {

bool isPrimitive(GLenum mode) {
    switch (mode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_QUADS:
    case GL_QUAD_STRIP:
    case GL_POLYGON: return true;
    default: return false;
    }
}

const uint32_t ALL_EDGES = EDGE_AB | EDGE_BC | EDGE_CA;

// How Mesa's rasteriser cuts a quad decides what a folded (non-planar, bow-tie) quad covers,
// and the tunnel is made of such quads; the reference frames are Mesa's. Mesa collects the
// vertices of immediate mode in a 64 KiB buffer (vertices of 11 floats here: position,
// normal, RGB colour, texture coordinate) and draws them at each state change or when the
// buffer is full. A draw in which no vertex needs clipping cuts each quad (0, 1, 2) +
// (0, 2, 3); otherwise the whole draw goes through the clipping pipeline, which cuts
// (0, 1, 3) + (1, 2, 3). So quads are held here until Mesa would draw them, with the
// buffer's fill followed across draws and frames. The last vertex provokes either way.
const size_t MESA_BUFFER_VERTICES = 65536 / (11 * sizeof(float));
// Mesa keeps filling the same buffer after a flush unless less than this is left.
const size_t MESA_BUFFER_SLACK_VERTICES = 1024 / (11 * sizeof(float));

// Where Mesa's buffer stands: vertices flushed into it, and vertices since the last flush.
size_t mesaUsed = 0;
size_t mesaPending = 0;

std::vector<EyeVertex> heldQuads;

bool needsClipping(const EyeVertex& v) {
    const float w = v.clip[3];
    return v.clip[0] < -w || v.clip[0] > w || v.clip[1] < -w || v.clip[1] > w || v.clip[2] < -w ||
           v.clip[2] > w;
}

void emitQuad(const EyeVertex& v0, const EyeVertex& v1, const EyeVertex& v2, const EyeVertex& v3,
              bool clipped) {
    if (clipped) {
        emitTriangle(v0, v1, v3, EDGE_AB | EDGE_CA, v3);
        emitTriangle(v1, v2, v3, EDGE_AB | EDGE_BC, v3);
    } else {
        emitTriangle(v0, v1, v2, EDGE_AB | EDGE_BC, v3);
        emitTriangle(v0, v2, v3, EDGE_BC | EDGE_CA, v3);
    }
}

void holdQuads(const std::vector<EyeVertex>& v) {
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        heldQuads.insert(heldQuads.end(), v.begin() + long(i), v.begin() + long(i) + 4);
    }
}

void assemble(GLenum mode, const std::vector<EyeVertex>& v) {
    const size_t n = v.size();
    switch (mode) {
    case GL_LINES:
        for (size_t i = 0; i + 1 < n; i += 2) emitLine(v[i], v[i + 1], v[i + 1]);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (size_t i = 0; i + 1 < n; ++i) emitLine(v[i], v[i + 1], v[i + 1]);
        if (mode == GL_LINE_LOOP && n > 2) emitLine(v[n - 1], v[0], v[0]);
        break;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3)
            emitTriangle(v[i], v[i + 1], v[i + 2], ALL_EDGES, v[i + 2]);
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0)
                emitTriangle(v[i], v[i + 1], v[i + 2], ALL_EDGES, v[i + 2]);
            else
                emitTriangle(v[i + 1], v[i], v[i + 2], ALL_EDGES, v[i + 2]);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (size_t i = 1; i + 1 < n; ++i) emitTriangle(v[0], v[i], v[i + 1], ALL_EDGES, v[i + 1]);
        break;
    case GL_POLYGON:
        // Only the polygon's own edges are outlined; its first vertex provokes.
        for (size_t i = 1; i + 1 < n; ++i) {
            uint32_t edges = EDGE_BC;
            if (i == 1) edges |= EDGE_AB;
            if (i + 2 == n) edges |= EDGE_CA;
            emitTriangle(v[0], v[i], v[i + 1], edges, v[0]);
        }
        break;
    case GL_QUADS: holdQuads(v); break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) emitQuad(v[i], v[i + 1], v[i + 3], v[i + 2], true);
        break;
    default: break; // points are not provided
    }
}

} // namespace

namespace {

// The buffer is full: Mesa draws the whole primitives it holds and starts a new buffer
// with the unfinished primitive's vertices.
void wrapMesaBuffer(size_t carried) {
    settleQuads();
    mesaUsed = 0;
    mesaPending = carried;
}

} // namespace

void settleQuads() {
    // Every call that changes state comes through here first, as it flushes Mesa's buffer.
    glState.stateVersion += 1;
    mesaUsed += mesaPending;
    mesaPending = 0;
    if (mesaUsed + MESA_BUFFER_SLACK_VERTICES > MESA_BUFFER_VERTICES) mesaUsed = 0;
    if (heldQuads.empty()) return;
    // Outlines and culling always take Mesa's pipeline.
    bool clipped = glState.polygonModeFront != GL_FILL || glState.polygonModeBack != GL_FILL ||
                   glState.cullFace;
    for (const EyeVertex& v : heldQuads) clipped = clipped || needsClipping(v);
    std::vector<EyeVertex> quads;
    quads.swap(heldQuads);
    for (size_t i = 0; i + 3 < quads.size(); i += 4)
        emitQuad(quads[i], quads[i + 1], quads[i + 2], quads[i + 3], clipped);
}

extern "C" {

void glBegin(GLenum mode) {
    if (glState.inBegin || !isPrimitive(mode)) return;
    if (mode != GL_QUADS) settleQuads();
    glState.inBegin = true;
    glState.primitive = mode;
    glState.primitiveVertices.clear();
}

void glEnd(void) {
    if (!glState.inBegin) return;
    glState.inBegin = false;
    assemble(glState.primitive, glState.primitiveVertices);
    glState.primitiveVertices.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!glState.inBegin) return;
    if (mesaUsed + mesaPending + 1 > MESA_BUFFER_VERTICES) {
        // An unfinished quad moves to the new buffer; a strip carries its last vertex.
        const size_t done = glState.primitiveVertices.size();
        wrapMesaBuffer(glState.primitive == GL_QUADS ? done % 4 : (done > 0 ? 1 : 0));
    }
    mesaPending += 1;
    const float object[3] = {x, y, z};
    EyeVertex v;
    transformToEye(object, &v);
    for (int32_t i = 0; i < 4; ++i) v.colour[i] = glState.colour[i];
    v.tex[0] = glState.tex[0];
    v.tex[1] = glState.tex[1];
    transformToClip(&v);
    glState.primitiveVertices.push_back(v);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    // Clamped when the colour is set, as GL 1.1 does.
    auto clamp = [](float c) { return c < 0 ? 0.0f : (c > 1 ? 1.0f : c); };
    glState.colour[0] = clamp(red);
    glState.colour[1] = clamp(green);
    glState.colour[2] = clamp(blue);
    glState.colour[3] = 1;
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    glState.normal[0] = x;
    glState.normal[1] = y;
    glState.normal[2] = z;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    glState.tex[0] = s;
    glState.tex[1] = t;
}

} // extern "C"
