// The player's status line: a module title made safe to print, the line cut to the
// terminal's width whatever it holds, and the meter in UTF-8 or ASCII.
#include <gtest/gtest.h>

#include <cstring>

#include "status.h"

namespace {

StatusInfo sample() {
    StatusInfo info;
    info.title = "Deep Space";
    info.file = "space.xm";
    info.songNumber = 2;
    info.songCount = 3;
    info.order = 4;
    info.orderCount = 12;
    info.pattern = 7;
    info.row = 33;
    info.elapsed = 75.4;
    info.length = 181.0;
    info.peak = 32767;
    info.paused = false;
    return info;
}

// Each case passes its byte count explicitly so embedded NULs are part of the input. The expected
// titles show the rule: every unprintable byte (control, DEL, 0x80 and above) counts as a space,
// runs of spaces shrink to one, and both ends are trimmed, so "caf\xe9 \x85next\x7f" gives "caf
// next" and all NULs give "".
TEST(PlayStatus, TitleKeepsPrintableAsciiOnly) {
    struct Case {
        const char* bytes;
        size_t size;
        const char* title;
    } cases[] = {
        {"Deep Space\0\0\0\0\0\0\0\0\0\0", 20, "Deep Space"},
        {"  padded   both   ", 18, "padded both"},
        // An escape sequence in a title would drive the terminal: clear screen, bell.
        {"evil\x1b[2J\atitle", 15, "evil [2J title"},
        {"caf\xe9 \x85next\x7f", 11, "caf next"},
        {"\0\0\0", 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanTitle(reinterpret_cast<const uint8_t*>(c.bytes), c.size), c.title)
            << c.title;
    }
}

// At width 200 nothing is cut. The line is song number, title, file in parentheses, order,
// pattern, row, then elapsed and length as m:ss (75.4 s is 1:15 and 181 s is 3:01), then the
// meter.
TEST(PlayStatus, LineHoldsEveryPartWhenItFits) {
    std::string line = formatStatus(sample(), 200, false, false);
    EXPECT_EQ(line,
              "2/3 Deep Space (space.xm)  order 4/12  pattern 7  row 33  1:15 / 3:01  [########]");
    // With one song the "n/m" prefix goes and "[paused]" takes its place when paused; peak 0
    // leaves every meter cell empty.
    StatusInfo quiet = sample();
    quiet.peak = 0;
    quiet.paused = true;
    quiet.songCount = 1;
    EXPECT_EQ(
        formatStatus(quiet, 200, false, false),
        "[paused] Deep Space (space.xm)  order 4/12  pattern 7  row 33  1:15 / 3:01  [........]");
}

// The meter has eight cells. The cases show one cell lost per halving near full scale (16384 is 6
// dB down, seven cells), and 1024, 30 dB down, keeps three. Peaks of 1 and 0 both show nothing.
TEST(PlayStatus, MeterFollowsThePeakInDecibels) {
    StatusInfo info = sample();
    struct Case {
        int32_t peak;
        const char* meter;
    } cases[] = {{32768, "[########]"}, {16384, "[#######.]"}, {1024, "[###.....]"},
                 {200, "[#.......]"},   {1, "[........]"},     {0, "[........]"}};
    for (const Case& c : cases) {
        info.peak = c.peak;
        std::string line = formatStatus(info, 200, false, false);
        // The meter ends the line, so its ten characters (brackets included) are the last ten when
        // ASCII is chosen.
        EXPECT_EQ(line.substr(line.size() - 10), c.meter) << c.peak;
    }
}

// Every mode and width is checked in columns, not bytes. The expected width is the smaller of the
// asked width and the uncut line's width at 500, so a wide terminal leaves the line whole.
TEST(PlayStatus, CutToTheWidthInColumnsWithTheColourClosed) {
    for (bool utf8 : {false, true}) {
        for (bool colour : {false, true}) {
            for (int32_t width : {0, 1, 5, 17, 40, 79, 120}) {
                std::string line = formatStatus(sample(), width, utf8, colour);
                int32_t full = textColumns(formatStatus(sample(), 500, utf8, colour));
                EXPECT_EQ(textColumns(line), width < full ? width : full) << width;
                if (colour) {
                    // Whatever is cut, no attribute is left switched on.
                    size_t bold = line.rfind("\x1b[1m"), green = line.rfind("\x1b[32m");
                    size_t reset = line.rfind("\x1b[0m");
                    if (bold != std::string::npos) {
                        EXPECT_GT(reset, bold);
                    }
                    if (green != std::string::npos) {
                        EXPECT_GT(reset, green);
                    }
                } else {
                    // Without colour the line holds no escape byte at all.
                    EXPECT_EQ(line.find('\x1b'), std::string::npos);
                }
                if (!utf8) {
                    // In ASCII mode the meter and everything else stay below 0x80.
                    for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
                }
            }
        }
    }
    // The UTF-8 meter is never cut inside a character.
    std::string line = formatStatus(sample(), 200, true, false);
    // Every narrower cut must be a prefix of the full UTF-8 line. Its last byte must not be a lead
    // byte (top two bits set), which would start a character with its continuation bytes dropped.
    for (int32_t width = 0; width < textColumns(line); ++width) {
        std::string cut = formatStatus(sample(), width, true, false);
        ASSERT_EQ(line.compare(0, cut.size(), cut), 0);
        if (!cut.empty()) {
            EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0xC0);
        }
    }
}

} // namespace
