// libxmp's view of a module: the positions it plays, to compare the player's with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TickPosition {
    int32_t order, row, speed, bpm;
    bool operator==(const TickPosition& o) const {
        return order == o.order && row == o.row && speed == o.speed && bpm == o.bpm;
    }
};

// The position libxmp plays on each of the first ticks (libxmp calls them frames). Empty
// when libxmp cannot load the file.
std::vector<TickPosition> libxmpTimeline(const std::string& path, int32_t ticks);
