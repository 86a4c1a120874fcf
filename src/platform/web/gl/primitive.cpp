// Finished primitives on their way to the batch: facing, culling and polygon mode decided
// per triangle as GL decides them, polygon outlines as lines, lines clipped and widened.
#include "platform/web/gl/gl_state.h"

#include <cmath>

namespace {

// Below this clip w a vertex is behind the eye; a line is cut there before the divide.
const float MIN_CLIP_W = 1.0e-5f;

// +1 counter-clockwise in window space, -1 clockwise, 0 for no area or when a vertex is
// behind the eye (then the triangle is treated as front facing and never culled here).
int32_t windingOf(const EyeVertex& a, const EyeVertex& b, const EyeVertex& c) {
    if (a.clip[3] <= 0 || b.clip[3] <= 0 || c.clip[3] <= 0) return 0;
    const float ax = a.clip[0] / a.clip[3], ay = a.clip[1] / a.clip[3];
    const float bx = b.clip[0] / b.clip[3], by = b.clip[1] / b.clip[3];
    const float cx = c.clip[0] / c.clip[3], cy = c.clip[1] / c.clip[3];
    // The viewport scales x and y by positive factors, so the sign is the window's.
    const float area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    return area > 0 ? 1 : (area < 0 ? -1 : 0);
}

void flatten(EyeVertex* v, const EyeVertex& provoking) {
    for (int32_t i = 0; i < 4; ++i) v->colour[i] = provoking.colour[i];
}

EyeVertex between(const EyeVertex& a, const EyeVertex& b, float t) {
    EyeVertex v;
    for (int32_t i = 0; i < 3; ++i) v.eye[i] = a.eye[i] + t * (b.eye[i] - a.eye[i]);
    for (int32_t i = 0; i < 3; ++i) v.normal[i] = a.normal[i] + t * (b.normal[i] - a.normal[i]);
    for (int32_t i = 0; i < 4; ++i) v.colour[i] = a.colour[i] + t * (b.colour[i] - a.colour[i]);
    for (int32_t i = 0; i < 2; ++i) v.tex[i] = a.tex[i] + t * (b.tex[i] - a.tex[i]);
    for (int32_t i = 0; i < 4; ++i) v.clip[i] = a.clip[i] + t * (b.clip[i] - a.clip[i]);
    return v;
}

} // namespace

void emitTriangle(const EyeVertex& a, const EyeVertex& b, const EyeVertex& c, uint32_t edges,
                  const EyeVertex& provoking) {
    const GlState& s = glState;
    const int32_t winding = windingOf(a, b, c);
    const bool front = winding == 0 || (winding > 0) == (s.frontFace == GL_CCW);
    if (s.cullFace) {
        if (winding == 0 && a.clip[3] > 0 && b.clip[3] > 0 && c.clip[3] > 0) return;
        if (s.cullMode == GL_FRONT_AND_BACK) return;
        if (front && s.cullMode == GL_FRONT) return;
        if (!front && s.cullMode == GL_BACK) return;
    }
    const GLenum mode = front ? s.polygonModeFront : s.polygonModeBack;
    if (mode == GL_LINE) {
        // The edges of the polygon the triangle came from, not the diagonals it was cut on.
        if (edges & EDGE_AB) emitLine(a, b, provoking);
        if (edges & EDGE_BC) emitLine(b, c, provoking);
        if (edges & EDGE_CA) emitLine(c, a, provoking);
        return;
    }
    if (mode != GL_FILL) return; // points are not provided
    if (!s.flatShading) {
        batchTriangle(a, b, c);
        return;
    }
    EyeVertex fa = a, fb = b, fc = c;
    flatten(&fa, provoking);
    flatten(&fb, provoking);
    flatten(&fc, provoking);
    batchTriangle(fa, fb, fc);
}

// GL widens an aliased line along the minor axis only: an x-major line covers `width`
// pixels of each column it crosses, a y-major one `width` pixels of each row.
void emitLine(const EyeVertex& a, const EyeVertex& b, const EyeVertex& provoking) {
    const GlState& s = glState;
    EyeVertex p = a, q = b;
    if (p.clip[3] < MIN_CLIP_W && q.clip[3] < MIN_CLIP_W) return;
    if (p.clip[3] < MIN_CLIP_W)
        p = between(p, q, (MIN_CLIP_W - p.clip[3]) / (q.clip[3] - p.clip[3]));
    if (q.clip[3] < MIN_CLIP_W)
        q = between(q, p, (MIN_CLIP_W - q.clip[3]) / (p.clip[3] - q.clip[3]));
    if (s.flatShading) {
        flatten(&p, provoking);
        flatten(&q, provoking);
    }
    const float width = float(s.viewport[2] > 0 ? s.viewport[2] : 1);
    const float height = float(s.viewport[3] > 0 ? s.viewport[3] : 1);
    const float dx = (q.clip[0] / q.clip[3] - p.clip[0] / p.clip[3]) * width;
    const float dy = (q.clip[1] / q.clip[3] - p.clip[1] / p.clip[3]) * height;
    const float halfWidth = std::floor(s.lineWidth + 0.5f) * 0.5f;
    if (std::fabs(dx) >= std::fabs(dy))
        batchLineQuad(p, q, 0, halfWidth * 2 / height);
    else
        batchLineQuad(p, q, halfWidth * 2 / width, 0);
}
