// Writes small seed files for the image fuzz targets: bitmaps of each layout the reader
// knows and PNGs of each colour type. Usage: fuzz_image_seeds <corpus directory>.
#include <png.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Little-endian and truncated to 16 bits: 0x1234 gives 0x34 then 0x12.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// The low half goes first, so 0x0001000D becomes 0D 00 01 00.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A bitmap with an info header (or a core header when core), palette of
// paletteEntries, masks for compression 3, and the pixel bytes given.
Bytes bitmap(bool fileHeader, bool core, uint16_t bits, int32_t width, int32_t height,
             uint32_t compression, int paletteEntries, const Bytes& pixels) {
    Bytes h;
    // A core header is 12 bytes with 16-bit width and height and 3-byte palette entries. An info
    // header is 40 bytes with 32-bit fields and 4-byte entries.
    if (core) {
        put32(h, 12);
        // The width and height are cut to 16 bits, so a negative height here would become a large
        // positive value.
        put16(h, uint32_t(width));
        put16(h, uint32_t(height));
        put16(h, 1);
        put16(h, bits);
        for (int i = 0; i < paletteEntries; ++i)
            h.insert(h.end(), {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i)});
    } else {
        put32(h, 40);
        put32(h, uint32_t(width));
        put32(h, uint32_t(height));
        put16(h, 1);
        put16(h, bits);
        put32(h, compression);
        // The image size field holds the byte count of the given pixels. The resolution and
        // colour-count fields after it are zero.
        put32(h, uint32_t(pixels.size()));
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        // For compression 3 the 5-6-5 channel masks come after the 40 bytes and before any
        // palette.
        if (compression == 3)
            for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) put32(h, m);
        for (int i = 0; i < paletteEntries; ++i)
            h.insert(h.end(), {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i), 0});
    }
    Bytes out;
    // Without the 14-byte file header the output starts directly at the info or core header.
    if (fileHeader) {
        out = {'B', 'M'};
        // For 1bit.bmp, h is 40 + 2*4 = 48 and the pixels are 8 bytes, so the file size is 70 and
        // the pixel offset is 62.
        put32(out, uint32_t(14 + h.size() + pixels.size()));
        put32(out, 0);
        put32(out, uint32_t(14 + h.size()));
    }
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The result of fclose is included, so a failed final flush also counts as a failure.
    return std::fclose(f) == 0 && ok;
}

Bytes readFile(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n = 0;
    // Reads in 4096-byte pieces until fread returns 0. A file that cannot be opened gives an empty
    // result.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

bool writePng(const std::string& path, uint32_t width, uint32_t height, int colourType,
              int bitDepth, bool interlaced) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error after this point, and the writer and file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Four palette entries with transparency for the first two only: alpha 0 and 128.
        png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
        png_byte alpha[2] = {0, 128};
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    // The gAMA chunk goes only into the interlaced seed.
    if (interlaced) png_set_gAMA(png, info, 1.0);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    Bytes row(rowBytes);
    // Every row gets the same bytes, i * 37 cut to 8 bits.
    for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(i * 37);
    // With interlace handling, libpng takes the full set of rows once for each of the 7 Adam7
    // passes, picking out the pixels each pass needs.
    png_set_interlace_handling(png);
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string dib = dir + "/fuzz_dib";
    const std::string pngDir = dir + "/fuzz_png";
    // The results are ignored, so existing directories are fine. A directory that cannot be made
    // shows up as a failed write.
    mkdir(dir.c_str(), 0755);
    mkdir(dib.c_str(), 0755);
    mkdir(pngDir.c_str(), 0755);

    // 16 bytes: 2 rows of 2 pixels at 4 bytes each, for the 32-bit seed.
    const Bytes rows4(16, 0x5A);
    bool ok = true;
    // 5 one-bit pixels take 1 byte, padded to 4 per row, so 2 rows need 8 bytes.
    ok &= writeFile(dib + "/1bit.bmp", bitmap(true, false, 1, 5, 2, 0, 2, Bytes(8, 0xA5)));
    // No file header and a core header. 3 four-bit pixels need 2 bytes, padded to 4, so 8 bytes in
    // all.
    ok &= writeFile(dib + "/4bit-core.bmp", bitmap(false, true, 4, 3, 2, 0, 16, Bytes(8, 0x12)));
    // Height -2 is stored as a 32-bit negative value, the top-down row order.
    ok &= writeFile(dib + "/8bit.bmp", bitmap(true, false, 8, 3, -2, 0, 256, Bytes(8, 3)));
    // 3 pixels at 3 bytes are 9 bytes, padded to 12, so 2 rows are 24 bytes.
    ok &= writeFile(dib + "/24bit.bmp", bitmap(true, false, 24, 3, 2, 0, 0, Bytes(24, 200)));
    ok &= writeFile(dib + "/32bit.bmp", bitmap(false, false, 32, 2, 2, 0, 0, rows4));
    ok &= writeFile(dib + "/16bit-masks.bmp", bitmap(true, false, 16, 2, 2, 3, 0, Bytes(8, 0x7E)));
    // RLE8 data with encoded runs, an absolute run and escape codes, ending with the 0,1
    // end-of-bitmap escape.
    ok &= writeFile(dib + "/rle8.bmp", bitmap(true, false, 8, 4, 2, 1, 3,
                                              {3, 1, 0, 0, 0, 3, 0, 1, 2, 0, 0, 2, 1, 0, 0, 1}));
    ok &= writeFile(dib + "/rle4.bmp",
                    bitmap(true, false, 4, 4, 2, 2, 3, {4, 0x12, 0, 0, 0, 3, 0x01, 0x20, 0, 1}));

    const struct {
        const char* name;
        int colourType, bitDepth;
        bool interlaced;
    } pngs[] = {
        {"palette", PNG_COLOR_TYPE_PALETTE, 2, false},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
        {"rgba-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const auto& p : pngs)
        ok &=
            writePng(pngDir + "/" + p.name + ".png", 5, 3, p.colourType, p.bitDepth, p.interlaced);

    // Found by fuzzing: a chunk whose length field claims 1.3 GB in a file of a few hundred
    // bytes. libpng only warned and allocated the claimed size before finding the data
    // missing, so each such file cost gigabytes; the run's allocation limit fails on it again
    // should the decoder ever stop refusing such files before libpng sees them.
    Bytes huge = readFile(pngDir + "/palette.png");
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC.
    ok &= huge.size() > 33;
    if (ok) {
        // A big-endian length far beyond the four data bytes that follow, with no CRC.
        const Bytes sCAL = {0x52, 0x00, 0x00, 0x0D, 's', 'C', 'A', 'L', 1, '1', 0, '1'};
        huge.insert(huge.begin() + 33, sCAL.begin(), sCAL.end()); // right after IHDR
        ok &= writeFile(pngDir + "/finding-chunk-longer-than-file.png", huge);
    }
    // Exits with 0 only if every file was written, 1 otherwise; a wrong argument count gives 2.
    return ok ? 0 : 1;
}
