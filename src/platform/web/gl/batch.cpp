// Triangles collected in one vertex buffer and drawn together until a state they depend
// on changes: a frame of the scene becomes about a dozen draw calls.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

#include <cstddef>
#include <cstring>

namespace {

// The shader's vertex: eye position, eye normal, colour, texture coordinate and the
// window-space offset that widens lines (zero for polygons).
struct GpuVertex {
    float eye[3];
    float normal[3];
    float colour[4];
    float tex[2];
    float offset[2];
};

// 16-bit indices, so a batch holds at most this many vertices.
enum : size_t { MAX_BATCH_VERTICES = 65532 };

struct Batch {
    bool open;
    Program program;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    std::vector<GpuVertex> vertices;
    std::vector<uint16_t> indices;
    DrawState state;   // of the vertices collected
    DrawState current; // currentDrawState() as of glState.stateVersion == currentVersion
    uint32_t currentVersion;
    bool currentKnown;
    DrawState applied; // as WebGL has it
    bool appliedKnown; // false until the first draw
    int32_t drawCalls; // since takeDrawCallCount
};

Batch batch;

bool sameState(const DrawState& a, const DrawState& b) {
    return a.texture == b.texture && a.texturing == b.texturing && a.texgenS == b.texgenS &&
           a.texgenT == b.texgenT && a.repeatS == b.repeatS && a.repeatT == b.repeatT &&
           a.blend == b.blend && a.blendSrc == b.blendSrc && a.blendDst == b.blendDst &&
           a.depthTest == b.depthTest && a.depthFunc == b.depthFunc &&
           std::memcmp(a.projection.m, b.projection.m, sizeof a.projection.m) == 0;
}

// z_clip == w_clip for every vertex: the projection of a near plane at 0.
bool isFlat(const Matrix& projection) {
    const float* p = projection.m;
    return p[2] == p[3] && p[6] == p[7] && p[10] == p[11] && p[14] == p[15];
}

void setCapability(GLenum cap, bool on) {
    if (on)
        emscripten_glEnable(cap);
    else
        emscripten_glDisable(cap);
}

// Sets on WebGL what differs between the batch's state and what was set before.
void applyState(const DrawState& want) {
    const DrawState& had = batch.applied;
    const bool all = !batch.appliedKnown;
    const Program& p = batch.program;
    if (all || want.texture != had.texture) emscripten_glBindTexture(GL_TEXTURE_2D, want.texture);
    if (all || want.texturing != had.texturing)
        emscripten_glUniform1f(p.texturing, want.texturing ? 1.0f : 0.0f);
    if (all || want.texgenS != had.texgenS || want.texgenT != had.texgenT)
        emscripten_glUniform2f(p.texgen, want.texgenS ? 1.0f : 0.0f, want.texgenT ? 1.0f : 0.0f);
    if (all || want.repeatS != had.repeatS || want.repeatT != had.repeatT)
        emscripten_glUniform2f(p.repeat, want.repeatS ? 1.0f : 0.0f, want.repeatT ? 1.0f : 0.0f);
    if (all || want.blend != had.blend) setCapability(GL_BLEND, want.blend);
    if (all || want.blendSrc != had.blendSrc || want.blendDst != had.blendDst)
        emscripten_glBlendFunc(want.blendSrc, want.blendDst);
    if (all || want.depthTest != had.depthTest) setCapability(GL_DEPTH_TEST, want.depthTest);
    if (all || want.depthFunc != had.depthFunc) emscripten_glDepthFunc(want.depthFunc);
    if (all || std::memcmp(want.projection.m, had.projection.m, sizeof want.projection.m) != 0)
        emscripten_glUniformMatrix4fv(p.projection, 1, GL_FALSE, want.projection.m);
    batch.applied = want;
    batch.appliedKnown = true;
}

void setAttribute(GLuint index, GLint size, size_t offset) {
    emscripten_glEnableVertexAttribArray(index);
    emscripten_glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                                     reinterpret_cast<const void*>(offset));
}

// The vertex buffer and how the program reads it (the summed lines' rectangle uses its own).
void setAttributes() {
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, batch.vertexBuffer);
    setAttribute(ATTRIB_EYE, 3, offsetof(GpuVertex, eye));
    setAttribute(ATTRIB_NORMAL, 3, offsetof(GpuVertex, normal));
    setAttribute(ATTRIB_COLOUR, 4, offsetof(GpuVertex, colour));
    setAttribute(ATTRIB_TEX, 2, offsetof(GpuVertex, tex));
    setAttribute(ATTRIB_OFFSET, 2, offsetof(GpuVertex, offset));
}

// Makes room for `count` vertices drawn with the current state, drawing what came before
// when the state differs or the batch is full. Returns the index of the first new vertex.
const DrawState& currentState() {
    if (!batch.currentKnown || batch.currentVersion != glState.stateVersion) {
        batch.current = currentDrawState();
        batch.currentVersion = glState.stateVersion;
        batch.currentKnown = true;
    }
    return batch.current;
}

uint16_t reserve(size_t count) {
    const DrawState& want = currentState();
    // A draw through the depth test with another projection may write depths below the
    // flat one; later flat draws then need the test again.
    if (want.depthTest && !isFlat(want.projection) && glState.depthBufferAtLeastFlat) {
        glState.depthBufferAtLeastFlat = false;
        glState.stateVersion += 1;
    }
    if ((!batch.vertices.empty() && batch.vertices.size() + count > MAX_BATCH_VERTICES) ||
        ((!batch.vertices.empty() || lineRasterPending()) && !sameState(want, batch.state)))
        flushBatch();
    batch.state = want;
    return uint16_t(batch.vertices.size());
}

GpuVertex gpuVertex(const EyeVertex& v, float offsetX, float offsetY) {
    GpuVertex g;
    std::memcpy(g.eye, v.eye, sizeof g.eye);
    std::memcpy(g.normal, v.normal, sizeof g.normal);
    std::memcpy(g.colour, v.colour, sizeof g.colour);
    std::memcpy(g.tex, v.tex, sizeof g.tex);
    g.offset[0] = offsetX;
    g.offset[1] = offsetY;
    return g;
}

} // namespace

bool openBatch() {
    closeBatch();
    if (!buildProgram(&batch.program)) return false;
    openLineRaster();
    emscripten_glGenBuffers(1, &batch.vertexBuffer);
    emscripten_glGenBuffers(1, &batch.indexBuffer);
    emscripten_glUseProgram(batch.program.program);
    emscripten_glUniform1i(batch.program.sampler, 0);
    emscripten_glActiveTexture(GL_TEXTURE0);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer);
    setAttributes();
    // Polygons are culled on this side (lines widened into triangles must never be).
    emscripten_glDisable(GL_CULL_FACE);
    batch.vertices.reserve(MAX_BATCH_VERTICES);
    batch.indices.reserve(MAX_BATCH_VERTICES * 3 / 2);
    batch.appliedKnown = false;
    batch.currentKnown = false;
    batch.drawCalls = 0;
    batch.open = true;
    return true;
}

void closeBatch() {
    if (batch.open) {
        closeLineRaster();
        destroyProgram(&batch.program);
        emscripten_glDeleteBuffers(1, &batch.vertexBuffer);
        emscripten_glDeleteBuffers(1, &batch.indexBuffer);
    }
    batch.open = false;
    batch.vertexBuffer = 0;
    batch.indexBuffer = 0;
    batch.vertices.clear();
    batch.indices.clear();
    batch.appliedKnown = false;
}

DrawState currentDrawState() {
    const GlState& s = glState;
    DrawState d{};
    const TextureInfo* info = textureInfo(s.boundTexture);
    // A texture without an image is incomplete, and GL then draws as if texturing were off
    // (WebGL would sample black instead).
    d.texturing = s.texture2D && info && info->hasImage;
    if (d.texturing) {
        d.texture = s.boundTexture;
        d.texgenS = s.texgenS && s.sphereMapS;
        d.texgenT = s.texgenT && s.sphereMapT;
        const bool powerOfTwo = hasPowerOfTwoSides(*info);
        d.repeatS = !powerOfTwo && info->wrapS == GL_REPEAT;
        d.repeatT = !powerOfTwo && info->wrapT == GL_REPEAT;
    }
    d.blend = s.blend;
    d.blendSrc = s.blend ? s.blendSrc : GLenum(GL_ONE);
    d.blendDst = s.blend ? s.blendDst : GLenum(GL_ZERO);
    // With z_clip == w_clip (a near plane of 0) every fragment gets the one depth 0.5 from
    // the shader, so GL_LEQUAL against a buffer that holds nothing below it passes every
    // fragment: the test, and the depth traffic it costs the rasteriser, is left out.
    const bool alwaysPasses =
        s.depthFunc == GL_ALWAYS ||
        (s.depthFunc == GL_LEQUAL && isFlat(s.projection) && s.depthBufferAtLeastFlat);
    d.depthTest = s.depthTest && !alwaysPasses;
    d.depthFunc = d.depthTest ? s.depthFunc : GLenum(GL_LESS);
    d.projection = s.projection;
    return d;
}

void flushBatch() {
    if (!batch.open) return;
    const bool triangles = !batch.indices.empty();
    if (!triangles && !lineRasterPending()) return;
    applyState(batch.state);
    if (triangles) {
        emscripten_glBufferData(GL_ARRAY_BUFFER,
                                GLsizeiptr(batch.vertices.size() * sizeof(GpuVertex)),
                                batch.vertices.data(), GL_STREAM_DRAW);
        emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                                GLsizeiptr(batch.indices.size() * sizeof(uint16_t)),
                                batch.indices.data(), GL_STREAM_DRAW);
        emscripten_glDrawElements(GL_TRIANGLES, GLsizei(batch.indices.size()), GL_UNSIGNED_SHORT,
                                  nullptr);
        batch.drawCalls += 1;
        batch.vertices.clear();
        batch.indices.clear();
    }
    if (lineRasterPending()) {
        // Same state and an additive blend: the lines' order against the triangles above
        // does not matter.
        drawLineRaster(batch.state, batch.program.program);
        setAttributes();
        batch.drawCalls += 1;
    }
}

void batchTriangle(const EyeVertex& a, const EyeVertex& b, const EyeVertex& c) {
    if (!batch.open) return;
    const uint16_t first = reserve(3);
    batch.vertices.push_back(gpuVertex(a, 0, 0));
    batch.vertices.push_back(gpuVertex(b, 0, 0));
    batch.vertices.push_back(gpuVertex(c, 0, 0));
    for (uint16_t k = 0; k < 3; ++k) batch.indices.push_back(uint16_t(first + k));
}

void batchLineQuad(const EyeVertex& a, const EyeVertex& b, float offsetX, float offsetY) {
    if (!batch.open) return;
    const DrawState& want = currentState();
    if (lineRasterAccepts(want, a, b, offsetX, offsetY)) {
        if ((!batch.indices.empty() || lineRasterPending()) &&
            (!sameState(want, batch.state) || !lineRasterJoins(want, a)))
            flushBatch();
        batch.state = want;
        rasterLineQuad(want, a, b, offsetX, offsetY);
        return;
    }
    const uint16_t first = reserve(4);
    batch.vertices.push_back(gpuVertex(a, -offsetX, -offsetY));
    batch.vertices.push_back(gpuVertex(a, offsetX, offsetY));
    batch.vertices.push_back(gpuVertex(b, offsetX, offsetY));
    batch.vertices.push_back(gpuVertex(b, -offsetX, -offsetY));
    const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t corner : corners) batch.indices.push_back(uint16_t(first + corner));
}

void forgetAppliedTexture() {
    batch.applied.texture = ~0u;
}

int32_t takeDrawCallCount() {
    const int32_t count = batch.drawCalls;
    batch.drawCalls = 0;
    return count;
}
