/*
 * Builds the player's one-line status text and measures the columns such text takes. formatStatus
 * feeds each part, in order, into a Line that charges one column per UTF-8 character and stops for
 * good once the width is used up, while colour escapes pass through uncounted. cleanTitle prepares
 * the title it shows, and textColumns counts a finished line for drawing.
 */
#include "status.h"

#include <cmath>
#include <cstdio>

namespace {

const int32_t METER_CELLS = 8;
// The meter spans this many decibels below full scale, one cell per 6 dB.
const double METER_RANGE_DB = 48.0;

// Appends text until the width is used up; escape sequences cost nothing.
struct Line {
    std::string text;
    int32_t left;
    // Once set, every later add is dropped, so a short part can never appear after one that was
    // cut.
    bool full = false;

    void add(const std::string& part) {
        for (size_t i = 0; i < part.size() && !full; ++i) {
            unsigned char c = static_cast<unsigned char>(part[i]);
            if ((c & 0xC0) == 0x80) continue; // continuation bytes follow their lead byte
            if (left == 0) {
                full = true;
                break;
            }
            --left;
            // The lead byte gives the character's length, e.g. 0xE2 starts a 3-byte character such
            // as the meter's block.
            size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            text.append(part, i, length);
            i += length - 1;
        }
    }
    void escape(const char* sequence) {
        text += sequence; // also once full: a reset must still come
    }
};

std::string clock(double seconds) {
    // Negative values and NaN (which fails every comparison) both show as 0:00.
    if (!(seconds > 0)) seconds = 0;
    long whole = long(seconds);
    char text[32];
    // For example, 125.7 s becomes 125, printed as "2:05".
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

int32_t meterCells(int32_t peak) {
    if (peak <= 0) return 0;
    double decibels = 20.0 * std::log10(double(peak) / 32768.0);
    // For example, peak 16384 is about -6.02 dB, giving (48 - 6.02) / 6 ≈ 6.997 cells, which
    // rounds up to 7; full scale 32768 gives 0 dB and all 8 cells.
    double cells = (decibels + METER_RANGE_DB) / (METER_RANGE_DB / METER_CELLS);
    if (cells < 0) return 0;
    int32_t whole = int32_t(std::ceil(cells));
    return whole > METER_CELLS ? METER_CELLS : whole;
}

} // namespace

std::string cleanTitle(const uint8_t* bytes, size_t size) {
    std::string title;
    for (size_t i = 0; i < size; ++i) {
        char c = bytes[i] >= 0x21 && bytes[i] <= 0x7E ? char(bytes[i]) : ' ';
        // Skipping a space when the title is empty or already ends in one drops leading spaces and
        // collapses runs.
        if (c == ' ' && (title.empty() || title.back() == ' ')) continue;
        title += c;
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

int32_t textColumns(const std::string& text) {
    int32_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) { // CSI: ESC [ parameters final byte
            // The loop stops at a byte in '@'..'~' other than '[', so the '[' right after ESC is
            // not taken as the final byte.
            for (++i; i < text.size() && !(text[i] >= '@' && text[i] <= '~' && text[i] != '[');
                 ++i) {}
            continue;
        }
        // Only lead bytes are counted, so each multi-byte character takes one column.
        if ((c & 0xC0) != 0x80) ++columns;
    }
    return columns;
}

std::string formatStatus(const StatusInfo& info, int32_t columns, bool utf8, bool colour) {
    // A negative width becomes 0, which leaves only the escape sequences in the result.
    Line line{std::string(), columns < 0 ? 0 : columns};
    char text[160];
    if (info.paused) line.add("[paused] ");
    if (info.songCount > 1) {
        std::snprintf(text, sizeof text, "%d/%d ", int(info.songNumber), int(info.songCount));
        line.add(text);
    }
    if (colour) line.escape("\x1b[1m");
    line.add(info.title.empty() ? std::string("(untitled)") : info.title);
    if (colour) line.escape("\x1b[0m");
    line.add(" (" + info.file + ")");
    std::snprintf(text, sizeof text, "  order %d/%d  pattern %d  row %d  ", int(info.order),
                  int(info.orderCount), int(info.pattern), int(info.row));
    line.add(text);
    line.add(clock(info.elapsed) + " / " + clock(info.length) + "  ");
    int32_t lit = meterCells(info.peak);
    std::string meter = "[";
    for (int32_t i = 0; i < METER_CELLS; ++i) {
        if (utf8)
            meter += i < lit ? "\u2588" : "\u00b7";
        else
            meter += i < lit ? '#' : '.';
    }
    meter += "]";
    if (colour) line.escape("\x1b[32m");
    line.add(meter);
    if (colour) line.escape("\x1b[0m");
    return line.text;
}
