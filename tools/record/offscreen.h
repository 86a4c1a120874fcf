// The demo's scene drawn without a window: an OSMesa context whose colour buffer is ours,
// set up the way the demo sets up its window's context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OffscreenScene {
    void* context = nullptr; // OSMesaContext
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // RGBA, top row first
};

// Creates the context, makes it current, then runs the demo's view and render-state set-up
// and loads the textures from dataDir (missing files leave them blank, as in the demo) and
// the particles' first state. No sound. False with error set when no context can be had.
bool openOffscreenScene(OffscreenScene* scene, int32_t width, int32_t height, const char* dataDir,
                        std::string* error);

// Draws the demo's next frame and returns its pixels: width x height RGBA, top row first,
// valid until the next call. The scene's counters belong to the process and never go back,
// so the first call in a process draws frame 1 and one scene per process is all there is.
const uint8_t* drawNextFrame(OffscreenScene* scene);

// Safe after a failed open.
void closeOffscreenScene(OffscreenScene* scene);
