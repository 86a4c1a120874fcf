// Writes the scene's textures from a data folder as raw texel files, decoded by the scene's
// own readers (the bitmap reader, and libpng through decodePng with pngBind's gamma and
// alpha), so the browser build draws the real pictures without a PNG decoder of its own.
// File: width, height, channels as 32-bit little-endian numbers, then the rows as uploaded.
#include "glpng/glpng.h"
#include "image/dib.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool writeRaw(const std::string& path, uint32_t width, uint32_t height, uint32_t channels,
              const uint8_t* pixels) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const uint32_t header[3] = {width, height, channels};
    bool ok = std::fwrite(header, sizeof header, 1, out) == 1;
    const size_t bytes = size_t(width) * height * channels;
    ok = ok && std::fwrite(pixels, 1, bytes, out) == bytes;
    return std::fclose(out) == 0 && ok;
}

bool readAll(const std::string& path, std::vector<uint8_t>* data) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data->insert(data->end(), buffer, buffer + n);
    std::fclose(in);
    return true;
}

} // namespace

// The bitmap reader reports a bad file in a message box; here a line on stderr does.
WindowHandle focusedWindow() {
    return nullptr;
}

int32_t messageBox(WindowHandle, const char* text, const char* caption, uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: texture_dump DATA_DIR OUT_DIR\n");
        return 2;
    }
    const std::string data = argv[1], out = argv[2];
    int written = 0;
    for (const char* name : {"b.bmp", "b3.bmp", "blanc.bmp"}) {
        ImageRGB* image = readDibFile((data + "/" + name).c_str());
        if (!image) continue;
        written += writeRaw(out + "/" + name + ".raw", uint32_t(image->width),
                            uint32_t(image->height), 3, image->pixels);
        releaseImage(image);
    }
    std::vector<std::string> pictures = {"back.png"};
    for (int k = 1; k <= 42; ++k)
        pictures.push_back(std::to_string(k) + (k <= 11 ? ".png" : ".PNG"));
    for (const std::string& name : pictures) {
        std::vector<uint8_t> bytes;
        PngImage image;
        if (!readAll(data + "/" + name, &bytes) ||
            !decodePng(bytes.data(), bytes.size(), pngScreenGamma(), true, &image))
            continue;
        written += writeRaw(out + "/" + name + ".raw", image.width, image.height, image.channels,
                            image.pixels);
        releasePngImage(&image);
    }
    std::printf("%d textures written\n", written);
    return written > 0 ? 0 : 1;
}
