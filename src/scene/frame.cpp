// Frame composition: the scene's counters and the painter's-order drawing of one frame.
#include "scene/frame.h"

#include "scene/assets.h"
#include "scene/particles.h"
#include "scene/ripple.h"
#include "scene/view.h"

#include <GL/gl.h>
#include <cmath>

// Raised by 1.5 each frame; it drives the tunnel's swing and the cubes' bob and spin.
float frameCounter = 0.0f;
// Raised by 0.001 each frame and passed as t to the scrolling panel, shifting its texture.
float scrollCounter = 0.0f;
// Climbs 0.003 per frame from 0 past 1, about 334 frames, then holds while the overlay drifts;
// only the end of the drift puts it back to 0.
float overlayPhase = 0.0f;
// Grows 0.08 per drifting frame, so passing 25 takes about 313 frames.
float overlayDrift = 0.0f;
float overlayBrightness = 0.0f;
// 0 until the first stepOverlay call makes it 1, then cycles 1 .. PICTURE_COUNT.
int32_t pictureIndex = 0;

namespace {

void bind(const TextureSlot& slot) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, slot.textureName);
}

// The outline of the overlay frame, from the top edge down to 0.5 - phase.
void drawOutline(float phase) {
    glLineWidth(3);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // At phase 0 the lower edge sits on the top edge at 0.5; at phase 1 it reaches -0.5, so the
    // outline grows downward.
    drawPanel(0, -0.4f, 0.5f, 0, 0.4f, 0.5f, 0, 0.4f, float(0.5 - phase), 0, -0.4f,
              float(0.5 - phase), 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

} // namespace

void advanceCounters() {
    frameCounter = float(double(frameCounter) + 1.5);
    scrollCounter = float(double(scrollCounter) + 0.001);
}

// The picture check runs before the phase moves, so a new picture starts on the first call after a
// reset; rotation uses the phase from before this call's growth.
OverlayStep stepOverlay() {
    OverlayStep step = {};
    if (overlayPhase == 0.0f) {
        pictureIndex += 1;
        if (pictureIndex > PICTURE_COUNT) pictureIndex = 1;
    }
    // A full turn as phase climbs from 0 to 1: phase 0.25 gives 90 degrees.
    step.rotation = float(double(overlayPhase) * 360.0);
    // Both branches can run in one call: the step that lifts phase past 1 also drifts.
    if (0.5 - overlayPhase > -0.5) {
        overlayPhase = float(double(overlayPhase) + 0.003);
        overlayBrightness = 1.0f;
        step.growing = true;
        step.growPhase = overlayPhase; // the outline uses the new phase
    }
    if (0.5 - overlayPhase < -0.5) {
        overlayDrift = float(double(overlayDrift) + 0.08);
        if (overlayBrightness > 0) overlayBrightness = float(double(overlayBrightness) - 0.003);
        // The next call then sees phase 0, advances the picture and grows again.
        if (overlayDrift > 25) {
            overlayPhase = 0.0f;
            overlayDrift = 0.0f;
            overlayBrightness = 1.0f;
        }
        step.drifting = true;
    }
    step.phase = overlayPhase;
    step.drift = overlayDrift;
    step.brightness = overlayBrightness;
    step.picture = pictureIndex;
    return step;
}

// x is scaled by viewAspect x 50 and y by 50: with aspect 640/480, x = -1 lands near -66.7. s =
// sin(50 t) x 0.01 wobbles the texture sideways while t shifts it.
void drawPanel(float t, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
               float y3, float z3, float x4, float y4, float z4) {
    const float s = float(std::sin(50.0 * t) * 0.01);
    // x is aspect times x times 50 rounded once, not after each product.
    const double aspect = viewAspect;
    glBegin(GL_QUADS);
    glNormal3f(1, 1, 1);
    glTexCoord2f(s, t);
    glVertex3f(float(aspect * x1 * 50), y1 * 50, z1);
    glTexCoord2f(s + 1, t);
    glVertex3f(float(aspect * x2 * 50), y2 * 50, z2);
    glTexCoord2f(s + 1, t + 1);
    glVertex3f(float(aspect * x3 * 50), y3 * 50, z3);
    glTexCoord2f(s, t + 1);
    glVertex3f(float(aspect * x4 * 50), y4 * 50, z4);
    glEnd();
}

void drawCube() {
    // Normals of length 0.5 on purpose: the sphere map reads them unnormalised.
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 0.5f);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 1);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 1);
    glNormal3f(0, 0, -0.5f);
    glTexCoord2f(1, 0);
    glVertex3f(-1, -1, -1);
    glTexCoord2f(1, 1);
    glVertex3f(-1, 1, -1);
    glTexCoord2f(0, 1);
    glVertex3f(1, 1, -1);
    glTexCoord2f(0, 0);
    glVertex3f(1, -1, -1);
    glNormal3f(0, 0.5f, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, -1);
    glTexCoord2f(0, 0);
    glVertex3f(-1, 1, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, 1, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, -1);
    glNormal3f(0, -0.5f, 0);
    glTexCoord2f(1, 1);
    glVertex3f(-1, -1, -1);
    glTexCoord2f(0, 1);
    glVertex3f(1, -1, -1);
    glTexCoord2f(0, 0);
    glVertex3f(1, -1, 1);
    glTexCoord2f(1, 0);
    glVertex3f(-1, -1, 1);
    glNormal3f(0.5f, 0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, -1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, -1);
    glTexCoord2f(0, 1);
    glVertex3f(1, 1, 1);
    glTexCoord2f(0, 0);
    glVertex3f(1, -1, 1);
    glNormal3f(-0.5f, 0, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, -1);
    glTexCoord2f(1, 0);
    glVertex3f(-1, -1, 1);
    glTexCoord2f(1, 1);
    glVertex3f(-1, 1, 1);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, -1);
    glEnd();
}

// Steps the overlay on every call, so one call per frame sets its pace; it draws 44 units along x
// from the caller's matrix, turned about (1, 1, 1).
void drawPictureOverlay() {
    OverlayStep step = stepOverlay();
    glTranslatef(44, 0, 0);
    glRotatef(step.rotation, 1, 1, 1);
    glDisable(GL_BLEND);
    bind(frameTexture);
    if (step.growing) drawOutline(step.growPhase);
    glLineWidth(1);
    // Only drifting frames draw the sliding outline and the picture.
    if (!step.drifting) return;
    bind(frameTexture);
    // Slides left and toward the viewer by drift, up to 25 units.
    glTranslatef(-step.drift, 0, step.drift);
    glLineWidth(3);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(step.brightness, step.brightness, step.brightness);
    drawPanel(0, -0.4f, 0.5f, 0, 0.4f, 0.5f, 0, 0.4f, float(0.5 - step.phase), 0, -0.4f,
              float(0.5 - step.phase), 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    int32_t picture = step.picture;
    if (picture < 1 || picture > PICTURE_COUNT) picture = 1;
    bind(pictureTextures[picture]);
    drawPanel(0, -0.395f, 0.495f, 0, 0.395f, 0.495f, 0, 0.395f, float(0.51 - step.phase), 0,
              -0.395f, float(0.51 - step.phase), 0);
}

// Drawn last, the black bars translated to y 50 and -50 cover what lies there; identity and white
// are left for the next frame.
void drawLetterbox() {
    glLoadIdentity();
    glTranslatef(0, 50, -50);
    glColor3f(0, 0, 0);
    drawPanel(0, -1, 0.1f, 0, 1, 0.1f, 0, 1, -0.3f, 0, -1, -0.3f, 0);
    glLoadIdentity();
    glTranslatef(0, -50, -50);
    glColor3f(0, 0, 0);
    drawPanel(0, -1, 0.3f, 0, 1, 0.3f, 0, 1, -0.3f, 0, -1, -0.3f, 0);
    glLoadIdentity();
    glColor3f(1, 1, 1);
}

// Painter's order: each draw covers the earlier ones, so reordering changes what shows. Returns
// true on every call.
bool drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    advanceCounters();

    // Tunnel, blended additively.
    bind(tunnelTexture);
    glTranslatef(0, 0, -55);
    generateRippleMesh(50);
    // Swings up to 90 degrees about y; with frameCounter rising 1.5 per frame, one cycle lasts
    // about 377 frames.
    glRotatef(float(std::sin(double(frameCounter) * 0.011111111) * 90.0), 0, 1, 0);
    glEnable(GL_BLEND);
    glRotatef(90, 1, 0, 0);
    glColor3f(0.1f, 0.1f, 0.1f);
    drawRippleMesh(45);

    glLoadIdentity();
    glColor3f(1, 1, 1);
    glTranslatef(0, 0, -55);

    // Background panel (blending still on from the tunnel), then the scrolling panel.
    bind(backTexture);
    drawPanel(0, -1.2f, 0.9f, 0, 1.1f, 0.9f, 0, 1.1f, -0.8f, 0, -1.2f, -0.8f, 0);
    bind(scrollTexture);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    drawPanel(scrollCounter, -1, 1.1f, 0, 0.5f, 1.1f, 0, 0.5f, -1.3f, 0, -1, -1.3f, 0);

    glColor3f(1, 1, 1);
    drawPictureOverlay();

    // Cubes, sphere-mapped, each filled and then outlined.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bind(tunnelTexture);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glColor3f(0.5f, 0.5f, 1.0f);
    // Bobs the front cube's z between -6 and -4.
    const float bob = float(std::sin(double(frameCounter) * 0.02) - 5.0);
    const float positions[3][3] = {{5, 0, bob}, {5, 2, -5}, {5, -2, -5}};
    for (const auto& position : positions) {
        glLoadIdentity();
        glTranslatef(position[0], position[1], position[2]);
        glRotatef(float(double(frameCounter) * 1.5), 1, 0.7f, 0.4f);
        glScalef(0.5f, 0.5f, 0.5f);
        drawCube();
        // A second pass outlines the same front faces; back faces are culled.
        glPolygonMode(GL_FRONT, GL_LINE);
        drawCube();
        glPolygonMode(GL_FRONT, GL_FILL);
    }

    // The line joining the cube centres, cyan at the bobbing one.
    glLineWidth(3);
    glLoadIdentity();
    // Colours interpolate from black at the outer cubes to cyan at the bobbing one.
    glBegin(GL_LINE_STRIP);
    glColor3f(0, 0, 0);
    glVertex3f(5, -2, -5);
    glColor3f(0, 1, 1);
    glVertex3f(5, 0, bob);
    glColor3f(0, 0, 0);
    glVertex3f(5, 2, -5);
    glEnd();

    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);

    // 300 and 50 give 299 particles of 49 vertices each.
    lineParticles.draw(300, 50);
    drawLetterbox();
    return true;
}
