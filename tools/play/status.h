// The player's status line: what is playing and where, as plain text cut to a width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct StatusInfo {
    std::string title; // already cleaned (cleanTitle)
    std::string file;
    int32_t songNumber; // 1-based
    int32_t songCount;
    int32_t order;
    int32_t orderCount;
    int32_t pattern;
    int32_t row;
    double elapsed; // seconds
    double length;  // seconds of one pass
    int32_t peak;   // 0..32768
    bool paused;
};

// A module's title as bytes from the file, made safe to print: control bytes and bytes
// outside printable ASCII become spaces (the file's own code page is unknown), runs of
// spaces become one, and the ends are trimmed.
std::string cleanTitle(const uint8_t* bytes, size_t size);

// The line for info, at most columns wide (counted in characters: the meter's block
// characters in UTF-8 take one column each). utf8: the meter is drawn with block characters,
// else with ASCII. colour: the title bold and the meter green, with escape sequences that
// take no column.
std::string formatStatus(const StatusInfo& info, int32_t columns, bool utf8, bool colour);

// Columns a string of UTF-8 text takes, escape sequences not counted.
int32_t textColumns(const std::string& text);
