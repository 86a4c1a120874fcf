#include "icons.h"

#include "pictures.h"

namespace {

// The fire-coloured fractal: it still reads as a shape at 16 pixels.
const int32_t ICON_PICTURE = 1;

// One pixel of any picture kind as RGB.
Rgb pixelAt(const Picture& picture, int32_t x, int32_t y) {
    size_t index = size_t(y) * picture.width + x;
    const uint8_t* p = &picture.data[index * channelsOf(picture.kind)];
    switch (picture.kind) {
    case PngKind::Palette: return picture.palette.at(p[0]);
    case PngKind::Grey: return Rgb{p[0], p[0], p[0]};
    case PngKind::Rgb:
    case PngKind::Rgba: return Rgb{p[0], p[1], p[2]};
    }
    return Rgb{0, 0, 0};
}

} // namespace

Picture makeIcon(int32_t size) {
    Picture source = makePicture(ICON_PICTURE);
    Picture icon;
    icon.width = icon.height = size;
    icon.kind = PngKind::Rgb;
    icon.data.resize(size_t(size) * size * 3);
    // Each icon pixel averages the source pixels it covers, so small sizes do not shimmer.
    for (int32_t y = 0; y < size; y++) {
        int32_t y0 = y * source.height / size, y1 = (y + 1) * source.height / size;
        for (int32_t x = 0; x < size; x++) {
            int32_t x0 = x * source.width / size, x1 = (x + 1) * source.width / size;
            uint32_t sum[3] = {0, 0, 0}, count = 0;
            for (int32_t sy = y0; sy < y1; sy++) {
                for (int32_t sx = x0; sx < x1; sx++) {
                    Rgb c = pixelAt(source, sx, sy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                    count++;
                }
            }
            uint8_t* out = &icon.data[(size_t(y) * size + x) * 3];
            for (int32_t i = 0; i < 3; i++) out[i] = uint8_t((sum[i] + count / 2) / count);
        }
    }
    return icon;
}
