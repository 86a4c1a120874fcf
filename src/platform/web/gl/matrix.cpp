// The modelview and projection matrices, kept on this side in single precision and built
// the way GL builds them, so vertices land where a native GL puts them.
#include "platform/web/gl/gl_state.h"

#include <GL/glu.h>

#include <cmath>

namespace {

// The matrix the current mode selects; the texture matrix is not provided (never set).
Matrix* currentMatrix() {
    GlState& s = glState;
    if (s.matrixMode == GL_PROJECTION) return &s.projection;
    if (s.matrixMode == GL_MODELVIEW) return &s.modelview;
    return nullptr;
}

float& at(Matrix* matrix, int32_t row, int32_t column) {
    return matrix->m[column * 4 + row];
}

void changed(const Matrix* matrix) {
    if (matrix == &glState.modelview) glState.normalMatrixStale = true;
}

void multiplyCurrent(const Matrix& right) {
    Matrix* target = currentMatrix();
    if (!target || glState.inBegin) return;
    multiplyMatrix(target, right);
    changed(target);
}

// The inverse transpose of the modelview's upper 3x3, which carries normals to eye space.
// Normals are not renormalised afterwards (GL_NORMALIZE is off), as in GL.
void rebuildNormalMatrix() {
    const float* m = glState.modelview.m;
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float co00 = e * i - f * h, co01 = f * g - d * i, co02 = d * h - e * g;
    const float co10 = c * h - b * i, co11 = a * i - c * g, co12 = b * g - a * h;
    const float co20 = b * f - c * e, co21 = c * d - a * f, co22 = a * e - b * d;
    const float det = a * co00 + b * co01 + c * co02;
    Matrix* n = &glState.normalMatrix;
    setIdentity(n);
    if (det != 0) {
        // (M^-1)^T is the cofactor matrix over the determinant.
        const float r = 1.0f / det;
        at(n, 0, 0) = co00 * r, at(n, 0, 1) = co01 * r, at(n, 0, 2) = co02 * r;
        at(n, 1, 0) = co10 * r, at(n, 1, 1) = co11 * r, at(n, 1, 2) = co12 * r;
        at(n, 2, 0) = co20 * r, at(n, 2, 1) = co21 * r, at(n, 2, 2) = co22 * r;
    }
    glState.normalMatrixStale = false;
}

} // namespace

void setIdentity(Matrix* matrix) {
    for (int32_t k = 0; k < 16; ++k) matrix->m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

void multiplyMatrix(Matrix* target, const Matrix& right) {
    Matrix product;
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            float sum = 0;
            for (int32_t k = 0; k < 4; ++k) sum += target->m[k * 4 + row] * right.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    }
    *target = product;
}

void transformToEye(const float object[3], EyeVertex* vertex) {
    const float* m = glState.modelview.m;
    for (int32_t row = 0; row < 3; ++row)
        vertex->eye[row] =
            m[row] * object[0] + m[4 + row] * object[1] + m[8 + row] * object[2] + m[12 + row];
    if (glState.normalMatrixStale) rebuildNormalMatrix();
    const float* n = glState.normalMatrix.m;
    const float* in = glState.normal;
    for (int32_t row = 0; row < 3; ++row)
        vertex->normal[row] = n[row] * in[0] + n[4 + row] * in[1] + n[8 + row] * in[2];
}

void transformToClip(EyeVertex* vertex) {
    const float* p = glState.projection.m;
    const float* e = vertex->eye;
    for (int32_t row = 0; row < 4; ++row)
        vertex->clip[row] = p[row] * e[0] + p[4 + row] * e[1] + p[8 + row] * e[2] + p[12 + row];
}

extern "C" {

void glMatrixMode(GLenum mode) {
    settleQuads();
    if (glState.inBegin) return;
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION || mode == GL_TEXTURE)
        glState.matrixMode = mode;
}

void glLoadIdentity(void) {
    settleQuads();
    Matrix* target = currentMatrix();
    if (!target || glState.inBegin) return;
    setIdentity(target);
    changed(target);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    settleQuads();
    Matrix* target = currentMatrix();
    if (!target || glState.inBegin) return;
    float* m = target->m;
    for (int32_t row = 0; row < 4; ++row)
        m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    changed(target);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    settleQuads();
    Matrix* target = currentMatrix();
    if (!target || glState.inBegin) return;
    float* m = target->m;
    for (int32_t row = 0; row < 4; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
    changed(target);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    settleQuads();
    const double radians = double(angle) * M_PI / 180.0;
    const float s = float(std::sin(radians));
    const float c = float(std::cos(radians));
    Matrix r;
    setIdentity(&r);
    // Rotations about one axis are built directly, as GL implementations do, so they stay
    // exact where the general formula would round.
    if (x == 0 && y == 0 && z != 0) {
        at(&r, 0, 0) = c, at(&r, 1, 1) = c;
        at(&r, 0, 1) = z < 0 ? s : -s;
        at(&r, 1, 0) = z < 0 ? -s : s;
    } else if (x == 0 && z == 0 && y != 0) {
        at(&r, 0, 0) = c, at(&r, 2, 2) = c;
        at(&r, 0, 2) = y < 0 ? -s : s;
        at(&r, 2, 0) = y < 0 ? s : -s;
    } else if (y == 0 && z == 0 && x != 0) {
        at(&r, 1, 1) = c, at(&r, 2, 2) = c;
        at(&r, 1, 2) = x < 0 ? s : -s;
        at(&r, 2, 1) = x < 0 ? -s : s;
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1.0e-4f) return;
        x /= length, y /= length, z /= length;
        const float oneMinusC = 1.0f - c;
        at(&r, 0, 0) = oneMinusC * x * x + c;
        at(&r, 0, 1) = oneMinusC * x * y - z * s;
        at(&r, 0, 2) = oneMinusC * z * x + y * s;
        at(&r, 1, 0) = oneMinusC * x * y + z * s;
        at(&r, 1, 1) = oneMinusC * y * y + c;
        at(&r, 1, 2) = oneMinusC * y * z - x * s;
        at(&r, 2, 0) = oneMinusC * z * x - y * s;
        at(&r, 2, 1) = oneMinusC * y * z + x * s;
        at(&r, 2, 2) = oneMinusC * z * z + c;
    }
    multiplyCurrent(r);
}

// Built in double as GLU does, then multiplied in as glMultMatrixd would. A near plane of 0
// is kept: the depth it gives (z = w) is moved inside the clip volume by the shader.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    settleQuads();
    const double radians = fovy / 2 * M_PI / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix p;
    for (float& value : p.m) value = 0;
    at(&p, 0, 0) = float(cotangent / aspect);
    at(&p, 1, 1) = float(cotangent);
    at(&p, 2, 2) = float(-(zFar + zNear) / deltaZ);
    at(&p, 3, 2) = -1;
    at(&p, 2, 3) = float(-2 * zNear * zFar / deltaZ);
    multiplyCurrent(p);
}

} // extern "C"
