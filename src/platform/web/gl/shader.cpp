// The one program that stands in for the fixed-function pipeline the scene uses: no
// lighting, the texture modulating the colour, sphere-map texture generation per vertex.
#include "platform/web/gl/gl_state.h"
#include "platform/web/gl/webgl.h"

#include <cstdio>

namespace {

// Depth: a projection whose near plane is 0 puts every vertex on z = w, the very edge of
// the clip volume, where a rasteriser drops fragments. z' = (z - w) / 2 maps the volume's
// depths [-w, w] onto [-w, 0], keeping their order and every vertex inside, while x, y and
// w, and so the picture, stay as they were. On z = w it gives exactly 0, a depth that
// interpolates to exactly 0 everywhere (where 0.5 w would round differently per vertex), so
// GL_LEQUAL still passes every fragment of that projection as it does natively.
//
// Sphere map as GL defines it: u the unit vector to the eye-space position, n the eye-space
// normal as given (not renormalised), r = u - 2 n (n.u), m = 2 |r + (0, 0, 1)|,
// (s, t) = r.xy / m + 1/2.
const char* const VERTEX_SOURCE = R"(
attribute vec3 eye;
attribute vec3 normal;
attribute vec4 colour;
attribute vec2 tex;
attribute vec2 offset;
uniform mat4 projection;
uniform vec2 texgen;
varying vec4 vColour;
varying vec2 vTex;
void main() {
    vec4 position = projection * vec4(eye, 1.0);
    position.xy += offset * position.w;
    position.z = 0.5 * (position.z - position.w);
    gl_Position = position;
    vColour = colour;
    vec2 coordinate = tex;
    if (texgen.x + texgen.y > 0.0) {
        vec3 u = normalize(eye);
        vec3 r = u - 2.0 * normal * dot(normal, u);
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
        vec2 sphere = m > 0.0 ? r.xy / m + 0.5 : vec2(0.5);
        coordinate = mix(tex, sphere, texgen);
    }
    vTex = coordinate;
}
)";

// GL_MODULATE, the default texture environment: colour times texel, alpha too (RGB and
// luminance textures read alpha 1).
const char* const FRAGMENT_SOURCE = R"(
uniform sampler2D sampler;
uniform float texturing;
uniform vec2 repeat;
varying vec4 vColour;
varying vec2 vTex;
void main() {
    vec4 colour = vColour;
    if (texturing > 0.5) colour *= texture2D(sampler, mix(vTex, fract(vTex), repeat));
    gl_FragColor = colour;
}
)";

// What every fragment shader of the layer starts with: full precision where there is any.
const char* const FRAGMENT_PRECISION = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
)";

GLuint compile(GLenum type, const char* source) {
    GLuint shader = emscripten_glCreateShader(type);
    if (!shader) return 0;
    const char* const sources[2] = {FRAGMENT_PRECISION, source};
    if (type == GL_FRAGMENT_SHADER)
        emscripten_glShaderSource(shader, 2, sources, nullptr);
    else
        emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    GLint ok = 0;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        emscripten_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "GL layer: shader does not compile: %s\n", log);
        emscripten_glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint linkProgram(const char* vertexSource, const char* fragmentSource,
                   const char* const* attributes, int32_t attributeCount) {
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) {
        if (vertex) emscripten_glDeleteShader(vertex);
        if (fragment) emscripten_glDeleteShader(fragment);
        return 0;
    }
    GLuint id = emscripten_glCreateProgram();
    emscripten_glAttachShader(id, vertex);
    emscripten_glAttachShader(id, fragment);
    for (int32_t i = 0; i < attributeCount; ++i)
        emscripten_glBindAttribLocation(id, GLuint(i), attributes[i]);
    emscripten_glLinkProgram(id);
    // Flagged for deletion; they go with the program.
    emscripten_glDeleteShader(vertex);
    emscripten_glDeleteShader(fragment);
    GLint ok = 0;
    emscripten_glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        emscripten_glGetProgramInfoLog(id, sizeof log, nullptr, log);
        std::fprintf(stderr, "GL layer: shader does not link: %s\n", log);
        emscripten_glDeleteProgram(id);
        return 0;
    }
    return id;
}

bool buildProgram(Program* program) {
    *program = Program{};
    // In the order of the ATTRIB_ indices.
    const char* const attributes[] = {"eye", "normal", "colour", "tex", "offset"};
    GLuint id = linkProgram(VERTEX_SOURCE, FRAGMENT_SOURCE, attributes, 5);
    if (!id) return false;
    program->program = id;
    program->projection = emscripten_glGetUniformLocation(id, "projection");
    program->texgen = emscripten_glGetUniformLocation(id, "texgen");
    program->texturing = emscripten_glGetUniformLocation(id, "texturing");
    program->repeat = emscripten_glGetUniformLocation(id, "repeat");
    program->sampler = emscripten_glGetUniformLocation(id, "sampler");
    return true;
}

void destroyProgram(Program* program) {
    if (program->program) emscripten_glDeleteProgram(program->program);
    *program = Program{};
}
