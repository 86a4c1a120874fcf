// The ripple mesh of the tunnel.
#include "scene/ripple.h"

#include "scene/view.h"

#include <GL/gl.h>
#include <cmath>

MeshPoint rippleMesh[RIPPLE_MESH_POINTS];
// Falls by 0.0008 per ring, about 0.039 per call with 49 rings, and nothing resets it.
float ripplePhase = 0.0f;

void generateRippleMesh(int32_t n) {
    // Below 2, n - 1 would make the row step divide by zero or go negative.
    if (n < 2) return;
    const float angleStep = 6.28f / float(n);
    // The ring position and the angle run at full precision: a 32-bit angle sum would stay
    // below 6.28 after n steps and add a point to every ring.
    const double rowStep = 2.0 / double(n - 1);
    int32_t k = 0;
    // For n = 50 the step is about 0.0408, giving 49 rings with y = 5 d from -5 to about 4.8.
    for (double d = -1.0; d < 1.0; d += rowStep) {
        for (double angle = 0.0; angle < 6.28f; angle += angleStep) {
            // The radius depends only on the ring and the phase, so each ring is a flat ellipse 50
            // times longer along z than along x.
            double r = std::sin((double(ripplePhase) + d) * 0.5);
            if (k < RIPPLE_MESH_POINTS) {
                rippleMesh[k].x = float(r * std::sin(angle));
                rippleMesh[k].y = float(5.0 * d);
                rippleMesh[k].z = float(r * std::cos(angle) * 50.0);
            }
            // k counts on past the storage, so only the writes are skipped.
            k++;
        }
        ripplePhase = float(double(ripplePhase) - 0.0008);
    }
}

void forEachRippleQuad(int32_t n, void (*visit)(int32_t, int32_t, int32_t, int32_t, void*),
                       void* user) {
    for (int32_t j = 1; j < n; j++) {
        for (int32_t i = 1; i < n; i++) {
            int32_t k = (j - 1) * n + (i - 1);
            // k only grows, so the first quad past the storage ends the walk. n = 45 reaches at
            // most k = 1978, so all 1936 quads are visited.
            if (k + n + 1 >= RIPPLE_MESH_POINTS) return;
            visit(k, i, j, n, user);
        }
    }
}

namespace {

void drawQuadAt(int32_t k, int32_t i, int32_t j, int32_t n, void*) {
    const MeshPoint& p1 = rippleMesh[k];
    const MeshPoint& p2 = rippleMesh[k + 1];
    const MeshPoint& p3 = rippleMesh[k + n + 1];
    const MeshPoint& p4 = rippleMesh[k + n];
    drawMeshQuad(p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z, p4.x, p4.y, p4.z, float(i),
                 float(j), float(n));
}

} // namespace

void drawRippleMesh(int32_t n) {
    forEachRippleQuad(n, drawQuadAt, nullptr);
}

void drawMeshQuad(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                  float z3, float x4, float y4, float z4, float i, float j, float n) {
    // Quad (i, j) takes texture s from i / n to (i + 1) / n: with n = 45, quad (1, 1) spans 1/45
    // .. 2/45.
    const float s0 = i / n;
    const float t0 = j / n;
    const float s1 = (i + 1) / n;
    const float t1 = (j + 1) / n;
    // x is aspect times x times 50 rounded once, not after each product.
    const double aspect = viewAspect;
    glBegin(GL_QUADS);
    glNormal3f(1, 1, 1);
    glTexCoord2f(s0, t0);
    glVertex3f(float(aspect * x1 * 50), y1 * 50, z1);
    glTexCoord2f(s1, t0);
    glVertex3f(float(aspect * x2 * 50), y2 * 50, z2);
    glTexCoord2f(s1, t1);
    glVertex3f(float(aspect * x3 * 50), y3 * 50, z3);
    glTexCoord2f(s0, t1);
    glVertex3f(float(aspect * x4 * 50), y4 * 50, z4);
    glEnd();
}
