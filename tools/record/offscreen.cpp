// OSMesa renders into memory we own, so no X server or GPU is needed. The gl* calls of the
// scene bind to OSMesa's own entry points: see CMakeLists.txt for why libGL must not win.
#include "offscreen.h"

#include <GL/osmesa.h>

#include "scene/assets.h"
#include "scene/frame.h"
#include "scene/view.h"

namespace {

// The depth the demo asks of its window; with a near plane of 0 every fragment has the same
// depth anyway.
const GLint DEPTH_BITS = 16;

} // namespace

bool openOffscreenScene(OffscreenScene* scene, int32_t width, int32_t height, const char* dataDir,
                        std::string* error) {
    scene->width = width;
    scene->height = height;
    scene->pixels.assign(size_t(width) * size_t(height) * 4, 0);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, DEPTH_BITS, 0, 0, nullptr);
    if (!context) {
        *error = "OSMesa could not create a rendering context";
        return false;
    }
    scene->context = context;
    if (!OSMesaMakeCurrent(context, scene->pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        *error = "OSMesa could not make its context current";
        closeOffscreenScene(scene);
        return false;
    }
    // Rows top first, the order video encoders take them in.
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    // Had the gl* symbols been bound to another GL library, nothing would answer here.
    if (!glGetString(GL_RENDERER)) {
        *error = "GL calls do not reach OSMesa (another libGL was bound first)";
        closeOffscreenScene(scene);
        return false;
    }
    // What openWindow does once its context is current: the view, then the render state and
    // the assets, here without the music start.
    resizeView(width, height);
    applyRenderState();
    loadTextures(dataDir);
    startParticles();
    return true;
}

const uint8_t* drawNextFrame(OffscreenScene* scene) {
    drawFrame();
    glFinish();
    return scene->pixels.data();
}

void closeOffscreenScene(OffscreenScene* scene) {
    if (scene->context) {
        OSMesaDestroyContext(static_cast<OSMesaContext>(scene->context));
        scene->context = nullptr;
    }
}
