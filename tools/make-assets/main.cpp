// make-assets [folder]: writes the demo's data files (bitmaps, pictures, song) into folder,
// ./data by default. The same bytes on every run.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bitmaps.h"
#include "composition.h"
#include "pictures.h"
#include "png_writer.h"
#include "xm_writer.h"

// Picture files: 1..11 with ".png", 12..42 with ".PNG", as the scene looks them up.
static std::string pictureName(int32_t number) {
    return std::to_string(number) + (number <= 11 ? ".png" : ".PNG");
}

static bool report(bool ok, const std::string& path) {
    if (!ok) std::fprintf(stderr, "make-assets: cannot write %s\n", path.c_str());
    return ok;
}

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make-assets [folder]\n");
        return 2;
    }
    std::string folder = argc == 2 ? argv[1] : "data";
    mkdir(folder.c_str(), 0777); // an existing folder is fine; a real failure shows below
    std::string base = folder + "/";
    bool ok = true;
    ok &= report(writeFileBytes(base + "b.bmp", makeTunnelBitmap()), base + "b.bmp");
    ok &= report(writeFileBytes(base + "b3.bmp", makeScrollBitmap()), base + "b3.bmp");
    ok &= report(writeFileBytes(base + "blanc.bmp", makeFrameBitmap()), base + "blanc.bmp");
    for (int32_t n = 1; n <= PICTURE_TOTAL && ok; n++)
        ok &= report(writePng(base + pictureName(n), makePicture(n)), base + pictureName(n));
    ok = ok && report(writePng(base + "back.png", makeBackground()), base + "back.png");
    ok = ok && report(writeFileBytes(base + "ZidiDizev.XM", serialiseXm(composeSong())),
                      base + "ZidiDizev.XM");
    return ok ? 0 : 1;
}
