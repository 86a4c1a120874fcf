// The layer's one state struct and the functions its files share. Nothing outside this
// folder includes it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

enum : int32_t { MATRIX_STACK_DEPTH = 1 }; // the scene never pushes

// A 4x4 matrix in GL's column-major order.
struct Matrix {
    float m[16];
};

// One vertex as glVertex left it: the eye-space position and normal (so batches span
// modelview changes), its colour and texture coordinate, and its clip position, which
// culling, polygon outlines and wide lines need on this side.
struct EyeVertex {
    float eye[3];
    float normal[3];
    float colour[4];
    float tex[2];
    float clip[4];
};

// What one WebGL draw call needs to be set; vertices that share it share a draw call.
struct DrawState {
    uint32_t texture;
    bool texturing;
    bool texgenS;
    bool texgenT;
    bool repeatS; // a non-power-of-two texture that GL would repeat: done in the shader
    bool repeatT;
    bool blend;
    GLenum blendSrc;
    GLenum blendDst;
    bool depthTest;
    GLenum depthFunc;
    Matrix projection;
};

// What this layer knows of each texture name.
struct TextureInfo {
    int32_t width;
    int32_t height;
    bool hasImage;
    GLint wrapS;
    GLint wrapT;
};

struct GlState {
    bool ready;
    // Bumped before any call that may change what a draw depends on, so the batch need not
    // rebuild and compare its state for every triangle.
    uint32_t stateVersion;
    // Matrices.
    GLenum matrixMode;
    Matrix modelview;
    Matrix projection;
    Matrix normalMatrix; // inverse transpose of the modelview, rebuilt when it is stale
    bool normalMatrixStale;
    // Current vertex attributes.
    float colour[4];
    float normal[3];
    float tex[2];
    // Immediate mode.
    bool inBegin;
    GLenum primitive;
    std::vector<EyeVertex> primitiveVertices;
    // Enables and modes.
    bool texture2D;
    bool texgenS;
    bool texgenT;
    bool sphereMapS;
    bool sphereMapT;
    bool blend;
    GLenum blendSrc;
    GLenum blendDst;
    bool depthTest;
    GLenum depthFunc;
    float clearDepth;
    // False once a draw may have written a depth below the one every fragment of a near-0
    // projection has (see batch.cpp); true again after a depth clear to at least that.
    bool depthBufferAtLeastFlat;
    bool cullFace;
    GLenum cullMode;
    GLenum frontFace;
    GLenum polygonModeFront;
    GLenum polygonModeBack;
    bool flatShading;
    float lineWidth;
    int32_t viewport[4];
    // Textures.
    uint32_t boundTexture;
    std::vector<TextureInfo> textures; // indexed by name
    GLint unpackAlignment;
};

extern GlState glState;

// state.cpp
void resetGlState(int32_t width, int32_t height);

// matrix.cpp
void setIdentity(Matrix* matrix);
void multiplyMatrix(Matrix* target, const Matrix& right); // target = target * right
void transformToEye(const float object[3], EyeVertex* vertex);
void transformToClip(EyeVertex* vertex);

// shader.cpp: the program and where its inputs are.
struct Program {
    GLuint program;
    GLint projection;
    GLint texgen;
    GLint texturing;
    GLint repeat;
    GLint sampler;
};
enum : GLuint { ATTRIB_EYE = 0, ATTRIB_NORMAL, ATTRIB_COLOUR, ATTRIB_TEX, ATTRIB_OFFSET };
bool buildProgram(Program* program);
// Compiles (fragment shaders after the layer's precision line) and links; attribute i is
// bound to location i. 0 (and a line on stderr) on failure.
GLuint linkProgram(const char* vertexSource, const char* fragmentSource,
                   const char* const* attributes, int32_t attributeCount);
void destroyProgram(Program* program);

// batch.cpp
bool openBatch();
void closeBatch();
DrawState currentDrawState();
void flushBatch();
void batchTriangle(const EyeVertex& a, const EyeVertex& b, const EyeVertex& c);
// A segment widened in window space: offsetX/offsetY is half the width, in normalised
// device units, on the axis GL widens a line along.
void batchLineQuad(const EyeVertex& a, const EyeVertex& b, float offsetX, float offsetY);
int32_t takeDrawCallCount();

// primitive.cpp: turns finished primitives into batched triangles.
enum : uint32_t { EDGE_AB = 1, EDGE_BC = 2, EDGE_CA = 4 };
void emitTriangle(const EyeVertex& a, const EyeVertex& b, const EyeVertex& c, uint32_t edges,
                  const EyeVertex& provoking);
void emitLine(const EyeVertex& a, const EyeVertex& b, const EyeVertex& provoking);

// immediate.cpp: quads are held back until the next state change or until a batch of Mesa's
// size is full, because how Mesa cuts them depends on the whole batch (see there).
void settleQuads();

// line_raster.cpp: wide lines blended additively, summed per pixel on this side and drawn as
// one rectangle when the batch is (see there).
bool openLineRaster(); // false when WebGL cannot take the sums: lines stay triangles
void closeLineRaster();
bool lineRasterAccepts(const DrawState& state, const EyeVertex& a, const EyeVertex& b,
                       float offsetX, float offsetY);
bool lineRasterJoins(const DrawState& state, const EyeVertex& a); // or the run is drawn first
void rasterLineQuad(const DrawState& state, const EyeVertex& a, const EyeVertex& b, float offsetX,
                    float offsetY);
bool lineRasterPending();
void drawLineRaster(const DrawState& state, GLuint mainProgram); // leaves mainProgram in use

// texture.cpp
TextureInfo* textureInfo(uint32_t name); // null for 0 and unknown names
bool hasPowerOfTwoSides(const TextureInfo& info);

// batch.cpp: a texture call bound another texture on WebGL behind the batch's back.
void forgetAppliedTexture();
