// Draws frame N of the scene with OSMesa and writes it as raw RGB, top row first: the
// reference the browser's frame is compared with.
#include "scene_fixture.h"

#include "scene/frame.h"
#include "scene/view.h"

#include <GL/osmesa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: native_frame FRAME generated|untextured|RAW_DIR WxH OUT.rgb\n");
        return 2;
    }
    const int frame = std::atoi(argv[1]);
    int width = 0, height = 0;
    if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || frame < 1) return 2;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height))
        return 1;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    resizeView(width, height);
    applyRenderState();
    loadFixtureAssets(argv[2]);
    for (int k = 0; k < frame; ++k) drawFrame();
    glFinish();
    FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 1;
    for (size_t k = 0; k < pixels.size(); k += 4) std::fwrite(&pixels[k], 1, 3, out);
    std::fclose(out);
    OSMesaDestroyContext(context);
    return 0;
}
