// PNG file -> bound OpenGL texture, decoded with libpng.
#pragma once

#include <cstddef>
#include <cstdint>

// What pngBind learnt about the picture.
struct PngInfo {
    uint32_t width;
    uint32_t height;
    uint32_t depth; // the file's bits per channel
    uint32_t alpha; // bits of alpha per texel uploaded: 8 when the file has alpha, else 0
};

// Mipmap modes.
enum : int { PNG_NOMIPMAP = 0, PNG_BUILDMIPMAPS = -1 };
// Transparency modes: keep the file's alpha when it has one, or drop it.
enum : int { PNG_ALPHA = -2, PNG_SOLID = -1 };

// Decodes filename and uploads it as a new texture with the wrap mode (both directions) and
// filters given, left bound to GL_TEXTURE_2D; fills info when not null. Rows are uploaded
// bottom row first, so texture coordinate (0, 0) is the picture's lower left corner.
// Supported: mipmap PNG_NOMIPMAP, transparency PNG_ALPHA or PNG_SOLID; other modes, and a
// missing or undecodable file, give 0 with no texture created and nothing printed.
// Needs a current rendering context.
uint32_t pngBind(const char* filename, int mipmap, int trans, struct PngInfo* info, int wrapst,
                 int minfilter, int magfilter);

// A decoded picture: 8-bit RGB or RGBA texels, rows bottom first, tightly packed.
struct PngImage {
    uint32_t width;
    uint32_t height;
    uint32_t channels; // 3 or 4
    uint32_t fileDepth;
    uint8_t* pixels; // malloc'd; releasePngImage frees it
};

// Screen gamma for decoding: the display's 2.2 over the viewing gamma, which is 1.0 or the
// value of the environment variable VIEWING_GAMMA when that is a positive number.
double pngScreenGamma();

// Decodes a PNG held in memory (nothing outside data[0, size) is read, nothing printed).
// keepAlpha keeps an alpha channel or tRNS transparency as a fourth channel. The file's
// gAMA value (1/2.2 without one) is corrected to screenGamma. False on any failure.
bool decodePng(const uint8_t* data, size_t size, double screenGamma, bool keepAlpha,
               PngImage* image);
void releasePngImage(PngImage* image);

// The file at filename decoded by decodePng at pngScreenGamma(): pngBind's whole way from a
// path to texels, without OpenGL. Only a regular file of at most 256 MB is read. False when
// the file is refused, cannot be read or does not decode.
bool loadPngFile(const char* filename, bool keepAlpha, PngImage* image);
