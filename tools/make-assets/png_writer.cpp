/*
 * Writes a Picture to a PNG file through libpng. writePng first checks that the pixel buffer
 * matches the width, height and channel count. It then builds the table of row pointers and the
 * palette that libpng needs, opens the file and hands both to writeRows. writeRows does all the
 * libpng calls under one setjmp and sets every compression and filter choice explicitly, so the
 * encoder's defaults do not decide the output.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>

int32_t channelsOf(PngKind kind) {
    switch (kind) {
    case PngKind::Grey: return 1;
    case PngKind::Rgb: return 3;
    case PngKind::Rgba: return 4;
    // A palette picture stores one index byte per pixel, not a colour.
    case PngKind::Palette: return 1;
    }
    // Only reached for a value outside the four enumerators.
    return 1;
}

static int pngColourType(PngKind kind) {
    switch (kind) {
    case PngKind::Grey: return PNG_COLOR_TYPE_GRAY;
    case PngKind::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngKind::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngKind::Palette: return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGB;
}

// libpng reports errors by longjmp, so this part holds no object with a destructor.
static bool writeRows(FILE* file, const Picture& picture, png_bytep* rows, png_color* palette) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Any libpng error after this point jumps back here, and the structures are freed before
    // reporting failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
    png_set_compression_strategy(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 pngColourType(picture.kind), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (picture.kind == PngKind::Palette)
        png_set_PLTE(png, info, palette, int(picture.palette.size()));
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::string& path, const Picture& picture) {
    size_t stride = size_t(picture.width) * channelsOf(picture.kind);
    // Example: a 10 by 4 Rgb picture has a stride of 30 and must hold exactly 120 bytes; anything
    // else is refused before the file is created.
    if (picture.width <= 0 || picture.height <= 0 || picture.data.size() != stride * picture.height)
        return false;
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int32_t y = 0; y < picture.height; y++)
        rows[size_t(y)] = const_cast<png_bytep>(picture.data.data() + stride * y);
    // One spare entry keeps data() pointing at real storage even when the picture has no palette.
    std::vector<png_color> palette(picture.palette.size() + 1);
    for (size_t i = 0; i < picture.palette.size(); i++)
        palette[i] = png_color{picture.palette[i].r, picture.palette[i].g, picture.palette[i].b};
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = writeRows(file, picture, rows.data(), palette.data());
    // The file is closed even after a failed write, and a failing fclose also fails the call,
    // since buffered bytes may only be written then.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}
