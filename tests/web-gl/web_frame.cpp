// The same frame in the browser through the GL layer: frames are drawn on animation frames,
// as the page draws them, and frame N is read back with the mean time between frames and
// the draw calls of the last frame. Results go to window.glFrame for the test to read.
#include "scene_fixture.h"

#include "platform/web/gl/gl11.h"
#include "scene/frame.h"
#include "scene/view.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" void emscripten_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height,
                                        GLenum format, GLenum type, void* pixels);

// clang-format off
EM_JS(void, publishFrame, (const uint8_t* pixels, int width, int height, double ms,
                           double callMs, int draws), {
    window.glFrame = {pixels: pixels, width: width, height: height, msPerFrame: ms,
                      callMsPerFrame: callMs, drawCalls: draws};
});
// clang-format on

EM_JS(void, publishError, (), { window.glFrame = {error : "no WebGL context"}; });

namespace {

struct Run {
    int target;
    int drawn;
    int width;
    int height;
    double firstTimedAt;
    double callMs; // inside drawFrame and gl11Flush: the layer's own cost, GPU work aside
    std::vector<uint8_t> pixels;
};

Run run;

// Frames before this one are left out of the timing: the first ones compile and upload.
const int TIMED_FROM = 20;

void step() {
    const double start = emscripten_get_now();
    drawFrame();
    gl11Flush();
    if (run.drawn >= TIMED_FROM) run.callMs += emscripten_get_now() - start;
    run.drawn += 1;
    if (run.drawn == TIMED_FROM) run.firstTimedAt = emscripten_get_now();
    if (run.drawn < run.target) return;
    emscripten_cancel_main_loop();
    run.pixels.assign(size_t(run.width) * run.height * 4, 0);
    emscripten_glReadPixels(0, 0, run.width, run.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            run.pixels.data());
    const double timed = run.drawn - TIMED_FROM;
    const double msPerFrame = timed > 0 ? (emscripten_get_now() - run.firstTimedAt) / timed : 0;
    publishFrame(run.pixels.data(), run.width, run.height, msPerFrame,
                 timed > 0 ? run.callMs / timed : 0, gl11DrawCallsLastFrame());
}

} // namespace

int main(int argc, char** argv) {
    run.target = argc > 1 ? std::atoi(argv[1]) : 200;
    const char* mode = argc > 2 ? argv[2] : "generated";
    run.width = 640;
    run.height = 480;
    if (argc > 3) std::sscanf(argv[3], "%dx%d", &run.width, &run.height);
    emscripten_set_canvas_element_size("#canvas", run.width, run.height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.antialias = false;
    attributes.majorVersion = 1;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS ||
        !gl11Init(run.width, run.height)) {
        publishError();
        return 1;
    }
    resizeView(run.width, run.height);
    applyRenderState();
    loadFixtureAssets(mode);
    emscripten_set_main_loop(step, 0, 0);
    return 0;
}
