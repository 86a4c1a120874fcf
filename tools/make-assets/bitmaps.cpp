#include "bitmaps.h"

#include <cmath>
#include <cstring>

#include "bmp_writer.h"
#include "synth_math.h"

enum : int32_t { SIDE = 256, FRAME_SIDE = 16 };

static uint8_t byteOf(double x) {
    return uint8_t(roundToInt(clampUnit(x) * 255.0));
}

// Periodic distance to the nearest multiple of `spacing`, in pixels.
static double gridDistance(double x, double spacing) {
    double f = x / spacing - std::floor(x / spacing);
    return std::fmin(f, 1 - f) * spacing;
}

Bytes makeTunnelBitmap() {
    std::vector<Rgb> pixels(size_t(SIDE) * SIDE);
    for (int32_t y = 0; y < SIDE; y++) {
        for (int32_t x = 0; x < SIDE; x++) {
            // A grid of glowing lines, a sine ribbon across it and soft diagonal light.
            // Every term has a whole number of periods over 256 pixels, so it tiles.
            double u = double(x) / SIDE, v = double(y) / SIDE;
            double grid =
                1.0 / (1.0 + gridDistance(x, 32) * 0.9) + 1.0 / (1.0 + gridDistance(y, 32) * 0.9);
            double ribbonY = 128 + 40 * sinTurns(u * 2) + 16 * sinTurns(u * 6);
            double dy = std::fabs(double(y) - ribbonY);
            dy = std::fmin(dy, SIDE - dy);
            double ribbon = 1.0 / (1.0 + dy * dy * 0.02);
            double diagonal = 0.5 + 0.5 * sinTurns(u * 2 + v * 3);
            double r = 0.10 + 0.55 * grid * 0.6 + 0.9 * ribbon + 0.15 * diagonal;
            double g = 0.05 + 0.35 * grid * 0.6 + 0.6 * ribbon * (0.5 + 0.5 * sinTurns(v * 4)) +
                       0.1 * diagonal;
            double b = 0.25 + 0.9 * grid * 0.6 + 0.5 * ribbon + 0.3 * diagonal;
            pixels[size_t(y) * SIDE + x] = Rgb{byteOf(r), byteOf(g), byteOf(b)};
        }
    }
    return makeBmp24(SIDE, SIDE, pixels);
}

// 5 x 7 block letters for the panel's words.
static const char* glyph(char c) {
    switch (c) {
    case 'Q': return "01110100011000110001101011001001101";
    case 'U': return "10001100011000110001100011000101110";
    case 'I': return "01110001000010000100001000010001110";
    case 'L': return "10000100001000010000100001000011111";
    case 'O': return "01110100011000110001100011000101110";
    case 'D': return "11110100011000110001100011000111110";
    case 'E': return "11111100001000011110100001000011111";
    case 'M': return "10001110111010110101100011000110001";
    default: return nullptr;
    }
}

Bytes makeScrollBitmap() {
    // Palette: 0..127 a dark-to-cyan ramp for the bands, 128..255 a warm ramp for letters.
    std::vector<Rgb> palette(256);
    for (int32_t i = 0; i < 128; i++) {
        double t = i / 127.0;
        palette[size_t(i)] = Rgb{byteOf(t * t * 0.3), byteOf(t * 0.7), byteOf(0.15 + t * 0.85)};
        palette[size_t(128 + i)] =
            Rgb{byteOf(0.4 + t * 0.6), byteOf(0.15 + t * 0.8), byteOf(t * t * 0.6)};
    }
    std::vector<uint8_t> indices(size_t(SIDE) * SIDE);
    for (int32_t y = 0; y < SIDE; y++) {
        for (int32_t x = 0; x < SIDE; x++) {
            double band = 0.5 + 0.5 * sinTurns(double(y) / SIDE * 8);
            double shimmer = 0.5 + 0.5 * sinTurns(double(x) / SIDE * 2 + double(y) / SIDE * 4);
            indices[size_t(y) * SIDE + x] =
                uint8_t(roundToInt((band * 0.75 + shimmer * 0.25) * 100));
        }
    }
    // Two words stacked, letters 6 pixels wide per glyph cell, scaled up to fill the width.
    const char* words[2] = {"QUILLO", "DEMO"};
    for (int32_t w = 0; w < 2; w++) {
        int32_t letters = int32_t(std::strlen(words[w]));
        int32_t cell = 6, scale = SIDE / (letters * cell);
        int32_t left = (SIDE - letters * cell * scale) / 2;
        int32_t top = 32 + w * 128;
        for (int32_t l = 0; l < letters; l++) {
            const char* bits = glyph(words[w][l]);
            for (int32_t gy = 0; gy < 7; gy++)
                for (int32_t gx = 0; gx < 5; gx++) {
                    if (bits[gy * 5 + gx] != '1') continue;
                    for (int32_t py = 0; py < scale; py++)
                        for (int32_t px = 0; px < scale; px++) {
                            int32_t x = left + (l * cell + gx) * scale + px;
                            int32_t y = top + gy * scale + py;
                            if (x >= SIDE || y >= SIDE) continue;
                            // Letters light up from their top edge down.
                            indices[size_t(y) * SIDE + x] =
                                uint8_t(255 - (gy * scale + py) * 96 / (7 * scale));
                        }
                }
        }
    }
    // The panel puts texture row 0, the file's bottom row, at its top edge: store the
    // picture upside down so that the words read the right way up on screen.
    std::vector<uint8_t> flipped(indices.size());
    for (int32_t y = 0; y < SIDE; y++)
        for (int32_t x = 0; x < SIDE; x++)
            flipped[size_t(SIDE - 1 - y) * SIDE + x] = indices[size_t(y) * SIDE + x];
    return makeBmp8(SIDE, SIDE, flipped, palette);
}

Bytes makeFrameBitmap() {
    const Rgb palette[2] = {Rgb{224, 232, 255}, Rgb{255, 255, 255}};
    std::vector<uint8_t> bits(size_t(FRAME_SIDE) * FRAME_SIDE);
    for (int32_t y = 0; y < FRAME_SIDE; y++)
        for (int32_t x = 0; x < FRAME_SIDE; x++) {
            bool border = x == 0 || y == 0 || x == FRAME_SIDE - 1 || y == FRAME_SIDE - 1;
            bits[size_t(y) * FRAME_SIDE + x] = border || (x + y) % 4 != 0 ? 1 : 0;
        }
    return makeBmp1Core(FRAME_SIDE, FRAME_SIDE, bits, palette);
}
