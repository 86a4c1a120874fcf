// Viewport, projection and the fixed GL state every frame relies on.
#include "scene/view.h"

#include "scene/assets.h"

#include <GL/gl.h>
#include <GL/glu.h>

float viewAspect = 0.0f;

float aspectFor(int32_t width, int32_t height) {
    if (height == 0) height = 1;
    return float(double(width) / double(height));
}

void resizeView(int32_t width, int32_t height) {
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    viewAspect = aspectFor(width, height);
    // A near plane of exactly 0 gives every fragment the same depth, so with GL_LEQUAL the
    // drawing order alone decides what is visible; the scene is painted in that order.
    gluPerspective(90.0, viewAspect, 0.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void applyRenderState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.2f, 0.2f, 0.1f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Left on until the first frame switches it off, so that frame is sphere-mapped too.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

bool setupRenderState() {
    applyRenderState();
    loadAssets();
    return true;
}
