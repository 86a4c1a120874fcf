// libpng's reading calls as pngBind makes them, on stb_image's decoder. The stream is taken
// chunk by chunk through the caller's read function (every length checked, every CRC
// verified, as libpng does), the header facts are answered from IHDR, tRNS and gAMA, and the
// pixels are decoded in one go by stb_image into the channel layout the transforms ask for.
#include "png.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include STB_IMAGE_HEADER
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Holds nothing: every fact about the image lives in png_struct_def, so info pointers are only
// allocated, passed along and freed.
struct png_info_def {
    int unused;
};

// One decoding session, holding the error route, the caller's reader, the held stream, the header
// facts from png_read_info, the transform requests and the output layout. It is zeroed by calloc,
// so every flag starts false and the stream starts empty.
struct png_struct_def {
    jmp_buf jump;
    bool jumpSet;
    png_error_ptr errorFn;
    png_error_ptr warnFn;
    png_voidp ioPtr;
    png_rw_ptr readFn;
    // Checked against IHDR's sides in parseHeaderChunk; DEFAULT_MAX_SIDE unless
    // png_set_user_limits changes them.
    png_uint_32 maxWidth;
    png_uint_32 maxHeight;

    // The whole stream as read, signature included, for the decoder.
    uint8_t* stream;
    size_t streamSize;
    size_t streamCapacity;

    // Set only once png_read_info has reached IEND having seen image data; the getters answer
    // nothing before it, and png_read_update_info fails.
    bool infoRead;
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int interlace;
    bool hasTrns;
    bool hasGama;
    double fileGamma;

    // Requests from the png_set_* calls; they take effect only when png_read_update_info turns
    // them into outChannels.
    bool paletteToRgb;
    bool expandGray;
    bool trnsToAlpha;
    bool strip16;
    bool grayToRgb;
    bool stripAlpha;
    // True only when the correction is far enough from the identity to matter; otherwise samples
    // are copied unchanged.
    bool gammaSet;
    double gammaExponent; // applied to colour samples: out = in^exponent
    // outChannels is the count of one-byte samples per output pixel that stb_image is asked for,
    // and holds only once updated is set.
    bool updated;
    int outChannels;
};

namespace {

// The eight bytes every PNG stream starts with; png_sig_cmp compares a slice of them.
const uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// libpng's default user limits, and a bound on the stream we hold in memory.
const png_uint_32 DEFAULT_MAX_SIDE = 1000000;
// readMore holds no more than this, which also keeps streamSize within the int handed to
// stb_image.
const size_t MAX_STREAM_BYTES = size_t(256) << 20;

// Filled on first use by buildCrcTable; entry 1 is nonzero once built, which is how a second build
// is skipped.
uint32_t crcTable[256];

void buildCrcTable() {
    if (crcTable[1] != 0) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

// CRC-32 as PNG chunks store it, with the register preset to all ones and inverted at the end;
// png_read_info runs it over each chunk's type and data.
uint32_t crc32Of(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = crcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores lengths, sizes and CRCs with the most significant byte first.
uint32_t readBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Reads length more bytes of the stream through the caller's function onto the end of the
// held copy, and returns where they landed.
uint8_t* readMore(png_structp png, size_t length) {
    // Written as a subtraction so that streamSize plus length cannot overflow; streamSize never
    // exceeds MAX_STREAM_BYTES, so the difference never wraps.
    if (length > MAX_STREAM_BYTES - png->streamSize) png_error(png, "PNG stream too long");
    size_t needed = png->streamSize + length;
    if (needed > png->streamCapacity) {
        // Grows by doubling from 4096, capped at MAX_STREAM_BYTES. For example, needing 5000 bytes
        // takes one step from 4096 to 8192.
        size_t capacity = png->streamCapacity ? png->streamCapacity : 4096;
        while (capacity < needed)
            capacity = capacity > MAX_STREAM_BYTES / 2 ? MAX_STREAM_BYTES : capacity * 2;
        // realloc can move the buffer, so pointers into the stream taken before this call are
        // stale after it; callers keep offsets instead.
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(png->stream, capacity));
        if (!grown) png_error(png, "out of memory");
        png->stream = grown;
        png->streamCapacity = capacity;
    }
    uint8_t* at = png->stream + png->streamSize;
    if (!png->readFn) png_error(png, "no read function");
    // streamSize moves past the new bytes only after the reader returns, so an error jump from
    // inside the reader leaves the held length as it was.
    if (length) png->readFn(png, at, length);
    png->streamSize = needed;
    return at;
}

// The bit depths PNG allows for each colour type: palette images cannot be 16-bit, and the
// multi-channel types take only 8 or 16.
bool validHeader(int bitDepth, int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case PNG_COLOR_TYPE_PALETTE:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: return bitDepth == 8 || bitDepth == 16;
    }
    return false;
}

// Samples per pixel as stored. Grey and a palette index are one sample each, so both fall to the
// default.
int fileChannels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    }
    return 1;
}

// IHDR packs width, height, bit depth, colour type, compression, filter and interlace into 13
// bytes. Compression and filter (bytes 10 and 11) must be 0, and interlace 0 or 1.
void parseHeaderChunk(png_structp png, const uint8_t* data, uint32_t length) {
    if (length != 13) png_error(png, "bad IHDR length");
    png->width = readBigEndian32(data);
    png->height = readBigEndian32(data + 4);
    png->bitDepth = data[8];
    png->colourType = data[9];
    png->interlace = data[12];
    // Zero sides and sides above 2^31-1 are rejected before the user limits are checked.
    if (png->width == 0 || png->height == 0 || png->width > 0x7FFFFFFFu ||
        png->height > 0x7FFFFFFFu)
        png_error(png, "invalid image size");
    if (png->width > png->maxWidth || png->height > png->maxHeight)
        png_error(png, "image size exceeds user limits");
    if (!validHeader(png->bitDepth, png->colourType) || data[10] != 0 || data[11] != 0 ||
        png->interlace > PNG_INTERLACE_ADAM7)
        png_error(png, "invalid IHDR");
}

} // namespace

// Returns 0 when the slice start..start+num_to_check of sig matches the signature, and nonzero
// otherwise; the slice is clipped to the 8 signature bytes. For example, start 6 with num 4
// compares only bytes 6 and 7; start 8 or num 0 gives -1.
int png_sig_cmp(png_const_bytep sig, png_size_t start, png_size_t num_to_check) {
    if (num_to_check > 8) num_to_check = 8;
    if (start >= 8 || num_to_check < 1) return -1;
    if (start + num_to_check > 8) num_to_check = 8 - start;
    return std::memcmp(sig + start, PNG_SIGNATURE + start, num_to_check);
}

// The version string and error pointer are ignored. The CRC table is built here so every later
// chunk check finds it ready; a null return means calloc failed.
png_structp png_create_read_struct(png_const_charp, png_voidp, png_error_ptr error_fn,
                                   png_error_ptr warn_fn) {
    buildCrcTable();
    png_structp png = static_cast<png_structp>(std::calloc(1, sizeof(png_struct)));
    if (!png) return nullptr;
    png->errorFn = error_fn;
    png->warnFn = warn_fn;
    png->maxWidth = DEFAULT_MAX_SIDE;
    png->maxHeight = DEFAULT_MAX_SIDE;
    png->gammaExponent = 1.0;
    return png;
}

png_infop png_create_info_struct(png_structp png_ptr) {
    if (!png_ptr) return nullptr;
    return static_cast<png_infop>(std::calloc(1, sizeof(png_info)));
}

// Each pointer is optional and set to null after freeing, so a later call with the same pointers
// frees nothing twice.
void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr,
                             png_infopp end_info_ptr_ptr) {
    if (info_ptr_ptr && *info_ptr_ptr) {
        std::free(*info_ptr_ptr);
        *info_ptr_ptr = nullptr;
    }
    if (end_info_ptr_ptr && *end_info_ptr_ptr) {
        std::free(*end_info_ptr_ptr);
        *end_info_ptr_ptr = nullptr;
    }
    if (png_ptr_ptr && *png_ptr_ptr) {
        std::free((*png_ptr_ptr)->stream);
        std::free(*png_ptr_ptr);
        *png_ptr_ptr = nullptr;
    }
}

// The longjmp function passed in is not stored: png_longjmp always uses the C library's longjmp.
// Any use of png_jmpbuf marks the jump point as set.
jmp_buf* png_set_longjmp_fn(png_structp png_ptr, void (*)(jmp_buf, int), size_t jmp_buf_size) {
    if (!png_ptr || jmp_buf_size != sizeof(jmp_buf)) std::abort();
    png_ptr->jumpSet = true;
    return &png_ptr->jump;
}

void png_longjmp(png_structp png_ptr, int val) {
    // As in libpng: with no jump point there is nowhere to go back to.
    if (!png_ptr || !png_ptr->jumpSet) std::abort();
    // A value of 0 becomes 1 because setjmp returns 0 only when first set up, so the caller must
    // see a nonzero value to know an error occurred.
    longjmp(png_ptr->jump, val ? val : 1);
}

// The caller's error function runs first and may leave on its own; if it returns, control goes
// back to the setjmp point.
void png_error(png_structp png_ptr, png_const_charp error_message) {
    if (png_ptr && png_ptr->errorFn) png_ptr->errorFn(png_ptr, error_message);
    png_longjmp(png_ptr, 1);
}

void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn) {
    png_ptr->ioPtr = io_ptr;
    png_ptr->readFn = read_data_fn;
}

png_voidp png_get_io_ptr(png_structp png_ptr) {
    return png_ptr ? png_ptr->ioPtr : nullptr;
}

// Not validated: zero limits make every image fail in parseHeaderChunk.
void png_set_user_limits(png_structp png_ptr, png_uint_32 user_width_max,
                         png_uint_32 user_height_max) {
    png_ptr->maxWidth = user_width_max;
    png_ptr->maxHeight = user_height_max;
}

// Reads the whole stream through IEND in one pass, so png_read_image needs no further input; a
// second call returns at once.
void png_read_info(png_structp png, png_infop) {
    if (png->infoRead) return;
    const uint8_t* sig = readMore(png, 8);
    if (png_sig_cmp(sig, 0, 8) != 0) png_error(png, "not a PNG file");
    bool first = true;
    bool sawData = false;
    for (;;) {
        size_t headerAt = png->streamSize;
        readMore(png, 8);
        // The header is read through an offset taken after the read, and the type is copied out
        // before the next readMore, whose realloc may move the stream.
        const uint8_t* header = png->stream + headerAt;
        uint32_t length = readBigEndian32(header);
        // Keeps chunk lengths within 2^31-1, which also keeps length+4 from wrapping.
        if (length > 0x7FFFFFFFu) png_error(png, "chunk length too large");
        char type[4];
        std::memcpy(type, header + 4, 4);
        readMore(png, size_t(length) + 4);
        const uint8_t* chunk = png->stream + headerAt + 4; // type and data, as the CRC covers
        const uint8_t* data = chunk + 4;
        // The CRC follows the data, so it sits at data + length; for an empty IEND it is the four
        // bytes right after the type.
        if (crc32Of(chunk, size_t(length) + 4) != readBigEndian32(data + length)) {
            // As libpng: a damaged critical chunk fails the file, a damaged ancillary one is
            // dropped (and so never reaches the decoder).
            if ((type[0] & 0x20) == 0 || first) png_error(png, "CRC error");
            // Rewinding streamSize forgets the chunk's bytes, which the next readMore overwrites.
            png->streamSize = headerAt;
            continue;
        }
        // The first chunk with a good CRC must be IHDR; a bad CRC on the first chunk has already
        // failed above.
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0) png_error(png, "missing IHDR");
            parseHeaderChunk(png, data, length);
            first = false;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // tRNS counts only for types without an alpha channel, and only when it has data.
            png->hasTrns = png->colourType != PNG_COLOR_TYPE_GRAY_ALPHA &&
                           png->colourType != PNG_COLOR_TYPE_RGB_ALPHA && length > 0;
        } else if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) {
            uint32_t value = readBigEndian32(data);
            // gAMA stores gamma times 100000, so 45455 gives 0.45455. A value of 0 is stored but
            // not reported.
            png->hasGama = value > 0;
            png->fileGamma = double(value) / 100000.0;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            sawData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
    }
    // Reaching IEND without any IDAT fails here; chunks of other types were held for the decoder
    // without being inspected.
    if (!sawData) png_error(png, "no image data");
    png->infoRead = true;
}

// Returns 0 before png_read_info, leaving the outputs untouched. Compression and filter are
// reported as 0, the only values parseHeaderChunk accepts.
png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop, png_uint_32* width, png_uint_32* height,
                         int* bit_depth, int* color_type, int* interlace_method,
                         int* compression_method, int* filter_method) {
    if (!png_ptr || !png_ptr->infoRead) return 0;
    if (width) *width = png_ptr->width;
    if (height) *height = png_ptr->height;
    if (bit_depth) *bit_depth = png_ptr->bitDepth;
    if (color_type) *color_type = png_ptr->colourType;
    if (interlace_method) *interlace_method = png_ptr->interlace;
    if (compression_method) *compression_method = 0;
    if (filter_method) *filter_method = 0;
    return 1;
}

// For example, flag PNG_INFO_tRNS|PNG_INFO_gAMA on a file with only gAMA gives 0x0001.
png_uint_32 png_get_valid(png_structp png_ptr, png_infop, png_uint_32 flag) {
    if (!png_ptr) return 0;
    png_uint_32 valid = 0;
    if (png_ptr->hasTrns) valid |= PNG_INFO_tRNS;
    if (png_ptr->hasGama) valid |= PNG_INFO_gAMA;
    return valid & flag;
}

png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop, double* file_gamma) {
    if (!png_ptr || !png_ptr->hasGama || !file_gamma) return 0;
    *file_gamma = png_ptr->fileGamma;
    return PNG_INFO_gAMA;
}

void png_set_palette_to_rgb(png_structp png_ptr) {
    png_ptr->paletteToRgb = true;
}
void png_set_expand_gray_1_2_4_to_8(png_structp png_ptr) {
    png_ptr->expandGray = true;
}
void png_set_tRNS_to_alpha(png_structp png_ptr) {
    png_ptr->trnsToAlpha = true;
}
void png_set_strip_16(png_structp png_ptr) {
    png_ptr->strip16 = true;
}
void png_set_gray_to_rgb(png_structp png_ptr) {
    png_ptr->grayToRgb = true;
}
void png_set_strip_alpha(png_structp png_ptr) {
    png_ptr->stripAlpha = true;
}

void png_set_gamma(png_structp png_ptr, double screen_gamma, double override_file_gamma) {
    // libpng corrects only when file x screen gamma is 5% or more away from 1.
    double product = screen_gamma * override_file_gamma;
    if (screen_gamma <= 0 || override_file_gamma <= 0) png_error(png_ptr, "invalid gamma");
    png_ptr->gammaSet = std::fabs(product - 1.0) >= 0.05;
    // Example: screen 2.2 with file 0.45455 gives a product of about 1.0, inside 5%, so gammaSet
    // stays false. Screen 2.2 with file 1.0 gives 2.2, an exponent of about 0.4545, and
    // correction.
    png_ptr->gammaExponent = 1.0 / product;
}

// Reports 7 for Adam7, but stb_image de-interlaces the whole image, so png_read_image fills every
// row in one call whatever this returns.
int png_set_interlace_handling(png_structp png_ptr) {
    return png_ptr && png_ptr->interlace == PNG_INTERLACE_ADAM7 ? 7 : 1;
}

// Turns the recorded transforms into the final channel count. Example: a palette file with tRNS
// and palette_to_rgb gives 4, and adding strip_alpha makes it 3; an RGB file with tRNS gives 4
// only when tRNS_to_alpha was asked for.
void png_read_update_info(png_structp png, png_infop) {
    if (!png->infoRead) png_error(png, "png_read_update_info before png_read_info");
    int channels = 0;
    switch (png->colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        // Expanding a palette brings its transparency along as alpha, as in libpng.
        if (!png->paletteToRgb) png_error(png, "palette output is not supported");
        channels = png->hasTrns ? 4 : 3;
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (png->bitDepth < 8 && !png->expandGray)
            png_error(png, "packed grey output is not supported");
        channels = png->hasTrns && png->trnsToAlpha ? 2 : 1;
        break;
    case PNG_COLOR_TYPE_RGB: channels = png->hasTrns && png->trnsToAlpha ? 4 : 3; break;
    default: channels = fileChannels(png->colourType);
    }
    // The output always has one byte per sample, so 16-bit files need strip_16; the gamma path
    // still decodes them at 16 bits.
    if (png->bitDepth == 16 && !png->strip16) png_error(png, "16-bit output is not supported");
    // Grey and grey+alpha become RGB and RGBA by adding two channels: 1 becomes 3, and 2 becomes
    // 4.
    if (png->grayToRgb && channels <= 2) channels += 2;
    if (png->stripAlpha && (channels == 2 || channels == 4)) channels -= 1;
    png->outChannels = channels;
    png->updated = true;
}

png_byte png_get_channels(png_structp png_ptr, png_infop) {
    if (!png_ptr) return 0;
    // Before png_read_update_info this is the stored sample count, for example 3 for RGB.
    return png_byte(png_ptr->updated ? png_ptr->outChannels : fileChannels(png_ptr->colourType));
}

png_size_t png_get_rowbytes(png_structp png_ptr, png_infop) {
    if (!png_ptr || !png_ptr->infoRead) return 0;
    // After the update every sample is one byte, so a row is width times channels. Before it, the
    // size is the packed file width: 10 pixels of 1-bit grey take (10*1*1+7)/8 = 2 bytes.
    if (png_ptr->updated) return png_size_t(png_ptr->width) * png_size_t(png_ptr->outChannels);
    return (png_size_t(png_ptr->width) * png_size_t(png_ptr->bitDepth) *
                png_size_t(fileChannels(png_ptr->colourType)) +
            7) /
           8;
}

// 16-bit files whose gamma is corrected are corrected at 16 bits and then reduced, as libpng
// does; reducing first would lose up to a few steps in the dark where the curve is steep.
void copyCorrected16(png_structp png, png_bytepp image, int colourChannels) {
    int width = 0, height = 0, fileComponents = 0;
    stbi_us* pixels = stbi_load_16_from_memory(png->stream, int(png->streamSize), &width, &height,
                                               &fileComponents, png->outChannels);
    if (!pixels) png_error(png, "PNG decoding failed");
    if (png_uint_32(width) != png->width || png_uint_32(height) != png->height) {
        stbi_image_free(pixels);
        png_error(png, "decoded size differs from IHDR");
    }
    // Both here and in png_read_image, stb_image's rows are tightly packed, so row y starts y
    // times width times channels into the buffer.
    const size_t rowSamples = size_t(width) * size_t(png->outChannels);
    for (int y = 0; y < height; ++y) {
        const stbi_us* from = pixels + size_t(y) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) {
            const int channel = int(i % size_t(png->outChannels));
            // Alpha keeps only its high byte, uncorrected; colour samples are corrected from the
            // full 16-bit value and rounded to 8 bits.
            uint8_t value = uint8_t(from[i] >> 8);
            if (channel < colourChannels)
                value = uint8_t(
                    std::floor(std::pow(from[i] / 65535.0, png->gammaExponent) * 255.0 + 0.5));
            image[y][i] = value;
        }
    }
    stbi_image_free(pixels);
}

// Each row pointer in image must hold width times outChannels bytes. png_read_update_info is run
// here if the caller did not run it.
void png_read_image(png_structp png, png_bytepp image) {
    if (!png->updated) png_read_update_info(png, nullptr);
    // Alpha, when present, is the last channel, so only the channels before it are corrected: 4
    // gives 3, and 2 gives 1.
    const int colourChannels =
        png->outChannels == 2 || png->outChannels == 4 ? png->outChannels - 1 : png->outChannels;
    if (png->bitDepth == 16 && png->gammaSet) {
        copyCorrected16(png, image, colourChannels);
        return;
    }
    int width = 0, height = 0, fileComponents = 0;
    // stb_image decodes the held stream from the signature on into outChannels per pixel; the
    // decoded size must match IHDR before any row is copied.
    stbi_uc* pixels = stbi_load_from_memory(png->stream, int(png->streamSize), &width, &height,
                                            &fileComponents, png->outChannels);
    if (!pixels) png_error(png, "PNG decoding failed");
    if (png_uint_32(width) != png->width || png_uint_32(height) != png->height) {
        stbi_image_free(pixels);
        png_error(png, "decoded size differs from IHDR");
    }
    // Maps each 8-bit colour sample through a lookup that is the identity when gammaSet is false.
    // Example: with exponent 0.4545, 64 maps to 136.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        double corrected = std::floor(std::pow(i / 255.0, png->gammaExponent) * 255.0 + 0.5);
        table[i] = png->gammaSet ? uint8_t(corrected < 0     ? 0
                                           : corrected > 255 ? 255
                                                             : corrected)
                                 : uint8_t(i);
    }
    const size_t rowBytes = size_t(width) * size_t(png->outChannels);
    for (int y = 0; y < height; ++y) {
        const stbi_uc* from = pixels + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int channel = int(i % size_t(png->outChannels));
            image[y][i] = channel < colourChannels ? table[from[i]] : from[i];
        }
    }
    stbi_image_free(pixels);
}

// Nothing is left to read, since png_read_info already took the stream through IEND.
void png_read_end(png_structp, png_infop) {}
