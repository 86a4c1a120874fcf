// Our small pngBind: libpng decodes into memory, OpenGL receives one texture level.
#include "glpng/glpng.h"

#include <GL/gl.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Pictures beyond these are refused before their pixels are allocated.
const uint32_t MAX_SIDE = 16384;
const uint64_t MAX_PIXEL_BYTES = uint64_t(1) << 28;
// Files beyond this are not read.
const long MAX_FILE_BYTES = 256L << 20;

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "read past end");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

// Every chunk up to IEND must lie inside the file. libpng only warns about an oversized
// chunk and then allocates whatever the length field claims (gigabytes for a few bytes of
// file) before finding the data missing; a file that fails this would fail to decode anyway.
bool chunksFitInFile(const uint8_t* data, size_t size) {
    size_t position = 8;
    for (;;) {
        if (size - position < 12) return false;
        const uint8_t* header = data + position;
        const png_uint_32 length = png_get_uint_32(header);
        if (length > size - position - 12) return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
        position += 12 + size_t(length);
    }
}

// libpng reports through these instead of printing to stderr.
void failQuietly(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void warnQuietly(png_structp, png_const_charp) {}

// What must be freed after a longjmp; lives outside the function that calls setjmp.
struct DecodeState {
    png_structp png;
    png_infop info;
    uint8_t* pixels;
    png_bytep* rows;
};

bool decodeWithLibpng(DecodeState* state, MemoryReader* reader, double screenGamma, bool keepAlpha,
                      PngImage* image) {
    if (setjmp(png_jmpbuf(state->png))) return false;
    png_set_read_fn(state->png, reader, readFromMemory);
    png_set_user_limits(state->png, MAX_SIDE, MAX_SIDE);
    png_read_info(state->png, state->info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(state->png, state->info, &width, &height, &bitDepth, &colourType, &interlace,
                 nullptr, nullptr);

    const bool hasTrns = png_get_valid(state->png, state->info, PNG_INFO_tRNS) != 0;
    const bool fileAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    const bool alpha = keepAlpha && fileAlpha;

    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(state->png);
    if (hasTrns) {
        if (alpha) png_set_tRNS_to_alpha(state->png);
    }
    if (bitDepth == 16) png_set_strip_16(state->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(state->png);
    // Palette expansion turns tRNS into alpha as well, so strip whatever alpha results.
    if (fileAlpha && !alpha) png_set_strip_alpha(state->png);

    double fileGamma = 0;
    if (!png_get_gAMA(state->png, state->info, &fileGamma) || fileGamma <= 0) fileGamma = 1.0 / 2.2;
    png_set_gamma(state->png, screenGamma, fileGamma);

    png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);

    const uint32_t channels = png_get_channels(state->png, state->info);
    const size_t rowBytes = png_get_rowbytes(state->png, state->info);
    if (channels != (alpha ? 4u : 3u) || rowBytes != size_t(width) * channels) return false;
    if (uint64_t(rowBytes) * height > MAX_PIXEL_BYTES) return false;

    state->pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!state->pixels || !state->rows) return false;
    // The file's top row goes last: texel rows run bottom to top.
    for (uint32_t y = 0; y < height; ++y)
        state->rows[y] = state->pixels + rowBytes * (height - 1 - y);
    png_read_image(state->png, state->rows);
    png_read_end(state->png, nullptr);

    image->width = width;
    image->height = height;
    image->channels = channels;
    image->fileDepth = uint32_t(bitDepth);
    image->pixels = state->pixels;
    state->pixels = nullptr;
    return true;
}

bool readWholeFile(const char* filename, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    // Regular files only: opening a FIFO would wait for a writer, a directory has no bytes.
    struct stat status;
    if (!filename || stat(filename, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    FILE* file = std::fopen(filename, "rb");
    if (!file) return false;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length <= 0 || length > MAX_FILE_BYTES || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    *data = static_cast<uint8_t*>(std::malloc(size_t(length)));
    const bool ok = *data && std::fread(*data, 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    if (!ok) {
        std::free(*data);
        *data = nullptr;
        return false;
    }
    *size = size_t(length);
    return true;
}

} // namespace

double pngScreenGamma() {
    double viewingGamma = 1.0;
    if (const char* text = std::getenv("VIEWING_GAMMA")) {
        const double value = std::atof(text);
        if (value > 0) viewingGamma = value;
    }
    return 2.2 / viewingGamma;
}

bool decodePng(const uint8_t* data, size_t size, double screenGamma, bool keepAlpha,
               PngImage* image) {
    std::memset(image, 0, sizeof *image);
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0 || !chunksFitInFile(data, size))
        return false;
    DecodeState state{};
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
    if (!state.png) return false;
    state.info = png_create_info_struct(state.png);
    MemoryReader reader{data, size, 0};
    const bool ok = state.info && decodeWithLibpng(&state, &reader, screenGamma, keepAlpha, image);
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    std::free(state.rows);
    std::free(state.pixels);
    if (!ok) std::memset(image, 0, sizeof *image);
    return ok;
}

bool loadPngFile(const char* filename, bool keepAlpha, PngImage* image) {
    std::memset(image, 0, sizeof *image);
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!readWholeFile(filename, &data, &size)) return false;
    const bool decoded = decodePng(data, size, pngScreenGamma(), keepAlpha, image);
    std::free(data);
    return decoded;
}

void releasePngImage(PngImage* image) {
    if (!image) return;
    std::free(image->pixels);
    image->pixels = nullptr;
}

uint32_t pngBind(const char* filename, int mipmap, int trans, PngInfo* info, int wrapst,
                 int minfilter, int magfilter) {
    if (mipmap != PNG_NOMIPMAP || (trans != PNG_ALPHA && trans != PNG_SOLID)) return 0;
    PngImage image;
    if (!loadPngFile(filename, trans == PNG_ALPHA, &image)) return 0;

    if (info) {
        info->width = image.width;
        info->height = image.height;
        info->depth = image.fileDepth;
        info->alpha = image.channels == 4 ? 8 : 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minfilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magfilter);
    // Rows are tightly packed; the caller's unpack alignment is put back afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(image.channels), GLsizei(image.width),
                 GLsizei(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    releasePngImage(&image);
    return name;
}
