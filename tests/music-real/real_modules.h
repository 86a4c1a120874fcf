// The XM modules of the Debian game packages the tests install, and libxmp's view of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every .xm file under the packages' data folders, sorted.
std::vector<std::string> realModulePaths();

// A short test name made from the file name: letters and digits only.
std::string moduleTestName(const std::string& path);

struct TickPosition {
    int32_t order, row, speed, bpm;
    bool operator==(const TickPosition& o) const {
        return order == o.order && row == o.row && speed == o.speed && bpm == o.bpm;
    }
};

// The position libxmp plays on each of the first ticks (libxmp calls them frames). Empty
// when libxmp cannot load the file.
std::vector<TickPosition> libxmpTimeline(const std::string& path, int32_t ticks);
