// Message-box texts are kept as Windows-1252 bytes; SDL wants UTF-8.
#include "platform/sdl/sdl_window_state.h"

namespace {

// Code points of 0x80..0x9F, where Windows-1252 differs from Latin-1. The five bytes it
// leaves undefined map to the C1 control of the same value, as Windows converts them.
const uint16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string windows1252ToUtf8(const char* text) {
    std::string out;
    if (!text) {
        return out;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t codePoint = *p;
        if (codePoint >= 0x80 && codePoint < 0xA0) {
            codePoint = HIGH_CONTROLS[codePoint - 0x80];
        }
        appendUtf8(out, codePoint);
    }
    return out;
}
