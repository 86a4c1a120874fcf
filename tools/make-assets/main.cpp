// make-assets [folder]: writes the demo's data files (bitmaps, pictures, song) into folder,
// ./data by default. make-assets --icons folder: writes the application icon in the hicolor
// layout (folder/hicolor/NxN/apps/quillo.png). The same bytes on every run.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bitmaps.h"
#include "composition.h"
#include "icons.h"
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

static int writeIcons(const std::string& folder) {
    bool ok = true;
    for (int32_t size : ICON_SIZES) {
        std::string dir = folder + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
        // Existing folders are fine; a real failure shows when the file is written.
        for (std::string part : {folder, folder + "/hicolor", dir, dir + "/apps"})
            mkdir(part.c_str(), 0777);
        std::string path = dir + "/apps/quillo.png";
        ok &= report(writePng(path, makeIcon(size)), path);
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return writeIcons(argv[2]);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: make-assets [folder]\n       make-assets --icons folder\n");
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
