// Frames of the demo as PNG pictures, drawn offscreen exactly as the video's frames are.
#include "stills.h"

#include <sys/stat.h>

#include <cstdio>

#include "offscreen.h"
#include "png_writer.h"

namespace {

// shot.png with frame 12 is shot-000012.png.
std::string numberedPath(const std::string& path, int64_t frame) {
    char number[32];
    // Assumes a four-character ending such as ".png" and puts a dash and at least six digits
    // before it; frames past 999999 get more digits.
    std::snprintf(number, sizeof number, "-%06lld", (long long)frame);
    return path.substr(0, path.size() - 4) + number + path.substr(path.size() - 4);
}

bool writeFrame(const std::string& path, const OffscreenScene& scene, const uint8_t* rgba,
                std::string* error) {
    Picture picture;
    picture.width = scene.width;
    picture.height = scene.height;
    picture.kind = PngKind::Rgb;
    // Alpha is dropped: R, G and B are copied from each 4-byte pixel in the row order
    // drawNextFrame returns, top row first.
    size_t pixels = size_t(scene.width) * size_t(scene.height);
    picture.data.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        picture.data[i * 3] = rgba[i * 4];
        picture.data[i * 3 + 1] = rgba[i * 4 + 1];
        picture.data[i * 3 + 2] = rgba[i * 4 + 2];
    }
    if (writePng(path, picture)) return true;
    *error = "cannot write " + path;
    return false;
}

} // namespace

bool writeStills(const RecordOptions& options, std::string* error) {
    struct stat info;
    const char* dataDir = options.dataDir.c_str();
    // A missing folder only prints a warning; the scene still opens, with blank textures.
    if (stat(dataDir, &info) != 0 || !S_ISDIR(info.st_mode))
        std::fprintf(stderr, "quillo-record: no data folder %s: drawing untextured\n", dataDir);
    OffscreenScene scene;
    if (!openOffscreenScene(&scene, options.width, options.height, dataDir, error)) {
        // close runs after a failed open too, which offscreen.h allows.
        closeOffscreenScene(&scene);
        return false;
    }
    bool every = options.stillFrame == 0;
    // drawNextFrame only moves forward, so a single still means drawing every frame before it and
    // discarding them: --frame 120 draws 120 frames and writes only the last.
    int64_t last = every ? frameCountOf(options) : options.stillFrame;
    bool ok = true;
    // The loop stops at the first failed write; numbered files already written stay on disk.
    for (int64_t frame = 1; frame <= last && ok; ++frame) {
        const uint8_t* rgba = drawNextFrame(&scene);
        if (every)
            ok = writeFrame(numberedPath(options.outPath, frame), scene, rgba, error);
        else if (frame == last)
            ok = writeFrame(options.outPath, scene, rgba, error);
    }
    closeOffscreenScene(&scene);
    return ok;
}
