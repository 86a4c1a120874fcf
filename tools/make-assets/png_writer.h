// PNG output through libpng with fixed settings, so the bytes depend only on the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_writer.h"

enum class PngKind { Grey, Rgb, Rgba, Palette };

// A picture in memory: channels per pixel follow the kind (1, 3, 4, 1 index); top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    PngKind kind = PngKind::Rgb;
    std::vector<uint8_t> data;
    std::vector<Rgb> palette; // Palette kind only, up to 256 entries
};

int32_t channelsOf(PngKind kind);
// False when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);
