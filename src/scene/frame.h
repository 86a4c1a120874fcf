// One picture of the scene, painted back to front: tunnel, panels, picture overlay, cubes
// with their connector line, line particles and letterbox bars.
#pragma once

#include <cstdint>

// Scene counters: zero at process start, advanced every frame, never reset.
extern float frameCounter;
extern float scrollCounter;
extern float overlayPhase;
extern float overlayDrift;
extern float overlayBrightness;
extern int32_t pictureIndex;

// What one overlay step asks to draw. rotation is the turn about (1, 1, 1) in degrees.
// The outline's and picture's lower edges come from phase (0.5 - phase, 0.51 - phase).
struct OverlayStep {
    float rotation;
    bool growing;     // the white outline grows
    bool drifting;    // outline and picture slide away while fading
    float growPhase;  // overlayPhase after the growth step, for the growing outline
    float phase;      // overlayPhase at the end of the step, for the drifting drawings
    float drift;      // overlayDrift after the step
    float brightness; // overlayBrightness after the step
    int32_t picture;  // pictureIndex after the step
};

// Advances frameCounter and scrollCounter by one frame.
void advanceCounters();
// Advances the overlay state by one frame and says what to draw. No GL calls.
OverlayStep stepOverlay();

// Always true.
bool drawFrame();
void drawPanel(float t, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
               float y3, float z3, float x4, float y4, float z4);
void drawCube();
void drawPictureOverlay();
void drawLetterbox();
