// Wide lines blended additively, rasterised here instead of by WebGL. The scene's particle
// trails are thousands of segments a pixel or two long; as triangles every one costs a
// software rasteriser its full set-up (about half the frame). Additive blending commutes, so
// the segments' colours are summed per pixel here, exactly where the two triangles of each
// widened segment cover pixel centres, and the sums reach the framebuffer as one rectangle
// that multiplies them by the texel every fragment would have read (the segments must share
// one texture coordinate) and adds them with the blend the lines were drawn with.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/line_cover.h"
#include "platform/web/gl/webgl.h"

#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Window coordinates are snapped to 1/256 of a pixel before the coverage test, and
// positions further out than this are left to WebGL (their fixed-point products would not
// fit in 64 bits).
const int32_t SUBPIXEL_BITS = COVER_SUBPIXEL_BITS;
const float MAX_WINDOW_COORDINATE = 1 << 20;
// The sums take 12 bytes per pixel of the viewport; larger viewports draw lines as triangles.
const int64_t MAX_VIEWPORT_PIXELS = 2560 * 1600;

const char* const VERTEX_SOURCE = R"(
attribute vec2 corner;
void main() {
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The sums times the texel, as GL_MODULATE and the blend's source factor would have applied
// them to each fragment; alpha 1 so that a GL_SRC_ALPHA source factor keeps the sum.
const char* const FRAGMENT_SOURCE = R"(
uniform sampler2D sums;
uniform sampler2D sampler;
uniform vec2 origin;
uniform vec2 size;
uniform float texturing;
uniform vec2 repeat;
uniform vec2 coordinate;
uniform float alphaWeight;
void main() {
    vec3 sum = texture2D(sums, (gl_FragCoord.xy - origin) / size).rgb;
    vec4 texel = vec4(1.0);
    if (texturing > 0.5) texel = texture2D(sampler, mix(coordinate, fract(coordinate), repeat));
    float weight = alphaWeight > 0.5 ? texel.a : 1.0;
    gl_FragColor = vec4(sum * texel.rgb * weight, 1.0);
}
)";

struct Composite {
    GLuint program;
    GLint origin;
    GLint size;
    GLint texturing;
    GLint repeat;
    GLint coordinate;
    GLint alphaWeight;
    GLuint buffer;
    GLuint sumsTexture;
};

struct Raster {
    bool available; // float textures and the program are there
    Composite composite;
    // The run being summed: viewport it was widened for, the shared texture coordinate,
    // the sums (RGB per pixel of the viewport) and the rectangle that holds any.
    bool active;
    int32_t viewport[4];
    float coordinate[2];
    GLenum blendSrc;
    std::vector<float> sums;
    int32_t minX, minY, maxX, maxY; // inclusive, viewport pixels
    std::vector<float> upload;
};

Raster raster;

bool buildComposite(Composite* c) {
    const char* const attributes[] = {"corner"};
    GLuint id = linkProgram(VERTEX_SOURCE, FRAGMENT_SOURCE, attributes, 1);
    if (!id) return false;
    c->program = id;
    c->origin = emscripten_glGetUniformLocation(id, "origin");
    c->size = emscripten_glGetUniformLocation(id, "size");
    c->texturing = emscripten_glGetUniformLocation(id, "texturing");
    c->repeat = emscripten_glGetUniformLocation(id, "repeat");
    c->coordinate = emscripten_glGetUniformLocation(id, "coordinate");
    c->alphaWeight = emscripten_glGetUniformLocation(id, "alphaWeight");
    emscripten_glUseProgram(id);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(id, "sampler"), 0);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(id, "sums"), 1);
    emscripten_glGenBuffers(1, &c->buffer);
    emscripten_glGenTextures(1, &c->sumsTexture);
    // On unit 1, which nothing else uses; the layer's own textures stay on unit 0.
    emscripten_glActiveTexture(GL_TEXTURE1);
    emscripten_glBindTexture(GL_TEXTURE_2D, c->sumsTexture);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    emscripten_glActiveTexture(GL_TEXTURE0);
    return true;
}

// An end of a segment in window space, snapped, with what is interpolated along it.
struct End {
    int64_t x, y;   // 1/256 pixel, relative to the viewport
    float inverseW; // for perspective-correct interpolation
    float colourOverW[4];
};

End snappedEnd(const EyeVertex& v) {
    const float w = v.clip[3];
    const float x = (v.clip[0] / w + 1) * 0.5f * float(raster.viewport[2]);
    const float y = (v.clip[1] / w + 1) * 0.5f * float(raster.viewport[3]);
    End e;
    e.x = int64_t(std::floor(x * float(1 << SUBPIXEL_BITS) + 0.5f));
    e.y = int64_t(std::floor(y * float(1 << SUBPIXEL_BITS) + 0.5f));
    e.inverseW = 1 / w;
    for (int32_t i = 0; i < 4; ++i) e.colourOverW[i] = v.colour[i] * e.inverseW;
    return e;
}

bool fitsFixedPoint(const EyeVertex& v) {
    const float w = v.clip[3];
    const float x = v.clip[0] / w * 0.5f * float(raster.viewport[2]);
    const float y = v.clip[1] / w * 0.5f * float(raster.viewport[3]);
    return std::fabs(x) < MAX_WINDOW_COORDINATE && std::fabs(y) < MAX_WINDOW_COORDINATE;
}

// Half the line's width in 1/256 pixel, the width being a whole number of pixels (the
// offset went through normalised device units and back), or 0 when it is not one.
int64_t halfWidthFixed(float offsetX, float offsetY) {
    const float pixels =
        offsetY != 0 ? offsetY * float(raster.viewport[3]) : offsetX * float(raster.viewport[2]);
    const float width = std::floor(pixels + 0.5f);
    if (!(width >= 1) || width > 128 || std::fabs(pixels - width) > 1e-3f) return 0;
    return int64_t(width) << (SUBPIXEL_BITS - 1);
}

// Adds a span's colour, interpolated from the segment's ends, to its pixels.
void sumSpan(const CoverSpan& span, void* user) {
    const End* ends = static_cast<const End*>(user);
    const End& p = ends[0];
    const End& q = ends[1];
    const float along = span.along;
    const float inverseW = p.inverseW + along * (q.inverseW - p.inverseW);
    float colour[4];
    for (int32_t i = 0; i < 4; ++i)
        colour[i] = (p.colourOverW[i] + along * (q.colourOverW[i] - p.colourOverW[i])) / inverseW;
    // What a fragment adds: its colour, weighed by its alpha when the blend's source factor
    // is GL_SRC_ALPHA.
    const float weight = raster.blendSrc == GL_SRC_ALPHA ? colour[3] : 1.0f;
    const float add[3] = {colour[0] * weight, colour[1] * weight, colour[2] * weight};
    const size_t width = size_t(raster.viewport[2]);
    const size_t step = span.column ? width * 3 : 3;
    float* sum = span.column ? &raster.sums[(size_t(span.low) * width + size_t(span.at)) * 3]
                             : &raster.sums[(size_t(span.at) * width + size_t(span.low)) * 3];
    for (int32_t k = span.low; k <= span.high; ++k, sum += step) {
        sum[0] += add[0];
        sum[1] += add[1];
        sum[2] += add[2];
    }
    const int32_t x0 = span.column ? span.at : span.low, x1 = span.column ? span.at : span.high;
    const int32_t y0 = span.column ? span.low : span.at, y1 = span.column ? span.high : span.at;
    if (x0 < raster.minX) raster.minX = x0;
    if (x1 > raster.maxX) raster.maxX = x1;
    if (y0 < raster.minY) raster.minY = y0;
    if (y1 > raster.maxY) raster.maxY = y1;
}

void startRun(const DrawState& state, const float coordinate[2]) {
    const GlState& s = glState;
    for (int32_t i = 0; i < 4; ++i) raster.viewport[i] = s.viewport[i];
    raster.coordinate[0] = state.texturing ? coordinate[0] : 0;
    raster.coordinate[1] = state.texturing ? coordinate[1] : 0;
    raster.blendSrc = state.blendSrc;
    const size_t cells = size_t(s.viewport[2]) * size_t(s.viewport[3]) * 3;
    if (raster.sums.size() != cells) raster.sums.assign(cells, 0.0f);
    raster.minX = raster.minY = INT32_MAX;
    raster.maxX = raster.maxY = -1;
    raster.active = true;
}

} // namespace

bool openLineRaster() {
    closeLineRaster();
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    if (!context || !emscripten_webgl_enable_extension(context, "OES_texture_float")) return false;
    if (!buildComposite(&raster.composite)) {
        std::fprintf(stderr, "GL layer: lines are drawn as triangles (no summing program)\n");
        return false;
    }
    raster.available = true;
    return true;
}

void closeLineRaster() {
    Composite& c = raster.composite;
    if (raster.available) {
        emscripten_glDeleteProgram(c.program);
        emscripten_glDeleteBuffers(1, &c.buffer);
        emscripten_glDeleteTextures(1, &c.sumsTexture);
    }
    raster.composite = Composite{};
    raster.available = false;
    raster.active = false;
    raster.sums.clear();
    raster.sums.shrink_to_fit();
}

bool lineRasterAccepts(const DrawState& state, const EyeVertex& a, const EyeVertex& b,
                       float offsetX, float offsetY) {
    if (!raster.available || !state.blend || state.depthTest || state.blendDst != GL_ONE)
        return false;
    if (state.blendSrc != GL_ONE && state.blendSrc != GL_SRC_ALPHA) return false;
    if (state.texturing &&
        (state.texgenS || state.texgenT || a.tex[0] != b.tex[0] || a.tex[1] != b.tex[1]))
        return false;
    // Inside the clip volume's depth range as the shader maps it (see shader.cpp), so that
    // WebGL would have clipped nothing away but what lies outside the viewport.
    for (const EyeVertex* v : {&a, &b}) {
        const float w = v->clip[3];
        const float z = 0.5f * (v->clip[2] - w);
        if (!(w > 0) || z < -w || z > w) return false;
    }
    const int32_t* viewport = glState.viewport;
    if (viewport[2] <= 0 || viewport[3] <= 0 ||
        int64_t(viewport[2]) * viewport[3] > MAX_VIEWPORT_PIXELS)
        return false;
    for (int32_t i = 0; i < 4; ++i) raster.viewport[i] = viewport[i];
    // Widened along one axis, as GL widens aliased lines, by a whole number of pixels.
    if ((offsetX != 0) == (offsetY != 0) || halfWidthFixed(offsetX, offsetY) <= 0) return false;
    return fitsFixedPoint(a) && fitsFixedPoint(b);
}

bool lineRasterJoins(const DrawState& state, const EyeVertex& a) {
    if (!raster.active) return true;
    if (state.blendSrc != raster.blendSrc) return false;
    return !state.texturing ||
           (a.tex[0] == raster.coordinate[0] && a.tex[1] == raster.coordinate[1]);
}

void rasterLineQuad(const DrawState& state, const EyeVertex& a, const EyeVertex& b, float offsetX,
                    float offsetY) {
    if (!raster.active) startRun(state, a.tex);
    const End ends[2] = {snappedEnd(a), snappedEnd(b)};
    coverWidenedSegment(ends[0].x, ends[0].y, ends[1].x, ends[1].y,
                        halfWidthFixed(offsetX, offsetY), offsetY != 0, raster.viewport[2],
                        raster.viewport[3], sumSpan, const_cast<End*>(ends));
}

bool lineRasterPending() {
    return raster.active;
}

void drawLineRaster(const DrawState& state, GLuint mainProgram) {
    if (!raster.active) return;
    raster.active = false;
    if (raster.maxX < raster.minX) return;
    Composite& c = raster.composite;
    const int32_t width = raster.viewport[2];
    const int32_t height = raster.viewport[3];
    const int32_t boxWidth = raster.maxX - raster.minX + 1;
    const int32_t boxHeight = raster.maxY - raster.minY + 1;
    // The rectangle's sums, moved out (and cleared) row by row.
    raster.upload.resize(size_t(boxWidth) * size_t(boxHeight) * 4);
    for (int32_t y = 0; y < boxHeight; ++y) {
        float* row =
            &raster.sums[(size_t(raster.minY + y) * size_t(width) + size_t(raster.minX)) * 3];
        float* out = &raster.upload[size_t(y) * size_t(boxWidth) * 4];
        for (int32_t x = 0; x < boxWidth; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 0;
        }
        std::memset(row, 0, size_t(boxWidth) * 3 * sizeof(float));
    }

    emscripten_glActiveTexture(GL_TEXTURE1);
    emscripten_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, boxWidth, boxHeight, 0, GL_RGBA, GL_FLOAT,
                            raster.upload.data());
    emscripten_glActiveTexture(GL_TEXTURE0);

    // The rectangle in normalised device coordinates.
    const float left = 2.0f * float(raster.minX) / float(width) - 1;
    const float right = 2.0f * float(raster.maxX + 1) / float(width) - 1;
    const float bottom = 2.0f * float(raster.minY) / float(height) - 1;
    const float top = 2.0f * float(raster.maxY + 1) / float(height) - 1;
    const float corners[8] = {left, bottom, right, bottom, left, top, right, top};
    emscripten_glUseProgram(c.program);
    emscripten_glUniform2f(c.origin, float(raster.viewport[0] + raster.minX),
                           float(raster.viewport[1] + raster.minY));
    emscripten_glUniform2f(c.size, float(boxWidth), float(boxHeight));
    emscripten_glUniform1f(c.texturing, state.texturing ? 1.0f : 0.0f);
    emscripten_glUniform2f(c.repeat, state.repeatS ? 1.0f : 0.0f, state.repeatT ? 1.0f : 0.0f);
    emscripten_glUniform2f(c.coordinate, raster.coordinate[0], raster.coordinate[1]);
    emscripten_glUniform1f(c.alphaWeight, raster.blendSrc == GL_SRC_ALPHA ? 1.0f : 0.0f);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    for (GLuint i = 1; i <= ATTRIB_OFFSET; ++i) emscripten_glDisableVertexAttribArray(i);
    emscripten_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    emscripten_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    emscripten_glUseProgram(mainProgram);
}
