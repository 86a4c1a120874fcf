// The part of libpng's reading interface that pngBind uses, for Windows builds, where no
// libpng is packaged for the cross compiler. Same names, types and meanings as libpng's, so
// the caller compiles unchanged; only the transforms glpng asks for are offered, and any
// request that would leave the output other than 8-bit grey, grey+alpha, RGB or RGBA fails
// through png_error. Decoding is stb_image's.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

// Passed to png_create_read_struct only so callers compile unchanged; the version is not checked
// there.
#define PNG_LIBPNG_VER_STRING "1.6.39"

// Colour types are combinations of these bits: for example PALETTE is 1|2 = 3, RGB_ALPHA is 2|4 =
// 6 and GRAY_ALPHA is 4 alone.
#define PNG_COLOR_MASK_PALETTE 1
#define PNG_COLOR_MASK_COLOR 2
#define PNG_COLOR_MASK_ALPHA 4
#define PNG_COLOR_TYPE_GRAY 0
#define PNG_COLOR_TYPE_PALETTE (PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_PALETTE)
#define PNG_COLOR_TYPE_RGB (PNG_COLOR_MASK_COLOR)
#define PNG_COLOR_TYPE_RGB_ALPHA (PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_ALPHA)
#define PNG_COLOR_TYPE_GRAY_ALPHA (PNG_COLOR_MASK_ALPHA)
#define PNG_COLOR_TYPE_RGBA PNG_COLOR_TYPE_RGB_ALPHA
#define PNG_COLOR_TYPE_GA PNG_COLOR_TYPE_GRAY_ALPHA

#define PNG_INTERLACE_NONE 0
#define PNG_INTERLACE_ADAM7 1

// Bits answered by png_get_valid. Only tRNS and gAMA are ever reported, and only the bits also
// present in the caller's flag.
#define PNG_INFO_gAMA 0x0001U
#define PNG_INFO_tRNS 0x0010U

typedef uint8_t png_byte;
typedef png_byte* png_bytep;
typedef png_bytep* png_bytepp;
typedef const png_byte* png_const_bytep;
typedef uint32_t png_uint_32;
typedef size_t png_size_t;
typedef const char* png_const_charp;
typedef void* png_voidp;

// Opaque to callers; both are defined in png_stb.cpp, where the info struct holds nothing and all
// facts live in the read struct.
struct png_struct_def;
struct png_info_def;
typedef png_struct_def png_struct;
typedef png_struct* png_structp;
typedef png_struct** png_structpp;
typedef png_info_def png_info;
typedef png_info* png_infop;
typedef png_info** png_infopp;

typedef void (*png_error_ptr)(png_structp, png_const_charp);
typedef void (*png_rw_ptr)(png_structp, png_bytep, png_size_t);

int png_sig_cmp(png_const_bytep sig, png_size_t start, png_size_t num_to_check);

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                   png_error_ptr error_fn, png_error_ptr warn_fn);
png_infop png_create_info_struct(png_structp png_ptr);
void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr,
                             png_infopp end_info_ptr_ptr);

// Aborts unless jmp_buf_size equals this build's sizeof(jmp_buf), which the png_jmpbuf macro
// always passes.
jmp_buf* png_set_longjmp_fn(png_structp png_ptr, void (*longjmp_fn)(jmp_buf, int),
                            size_t jmp_buf_size);
// Callers run setjmp on png_jmpbuf(png) before reading. Every failure below leaves through
// png_error back to that point, with setjmp then returning a nonzero value.
#define png_jmpbuf(png_ptr) (*png_set_longjmp_fn((png_ptr), longjmp, sizeof(jmp_buf)))
[[noreturn]] void png_longjmp(png_structp png_ptr, int val);
[[noreturn]] void png_error(png_structp png_ptr, png_const_charp error_message);

void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn);
png_voidp png_get_io_ptr(png_structp png_ptr);
// Any image wider or taller than these limits fails in png_read_info; both limits default to
// 1000000.
void png_set_user_limits(png_structp png_ptr, png_uint_32 user_width_max,
                         png_uint_32 user_height_max);

// Order of use: png_read_info, then the png_set_* requests, then png_read_update_info and the
// channel and row-size queries, then png_read_image and png_read_end.
void png_read_info(png_structp png_ptr, png_infop info_ptr);
png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32* width,
                         png_uint_32* height, int* bit_depth, int* color_type,
                         int* interlace_method, int* compression_method, int* filter_method);
png_uint_32 png_get_valid(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag);
png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop info_ptr, double* file_gamma);

// Each call only records a request; png_read_update_info applies them together, so the order of
// these calls does not matter.
void png_set_palette_to_rgb(png_structp png_ptr);
void png_set_expand_gray_1_2_4_to_8(png_structp png_ptr);
void png_set_tRNS_to_alpha(png_structp png_ptr);
void png_set_strip_16(png_structp png_ptr);
void png_set_gray_to_rgb(png_structp png_ptr);
void png_set_strip_alpha(png_structp png_ptr);
void png_set_gamma(png_structp png_ptr, double screen_gamma, double override_file_gamma);
int png_set_interlace_handling(png_structp png_ptr);

void png_read_update_info(png_structp png_ptr, png_infop info_ptr);
png_byte png_get_channels(png_structp png_ptr, png_infop info_ptr);
png_size_t png_get_rowbytes(png_structp png_ptr, png_infop info_ptr);
void png_read_image(png_structp png_ptr, png_bytepp image);
void png_read_end(png_structp png_ptr, png_infop info_ptr);
