#include "music/pass.h"

#include <cstring>
#include <unordered_set>

#include "music/mixer.h"
#include "music/render.h"

namespace {

// The frames one tick lasts, read after the tick (it may set the tempo), as renderFrames
// counts them.
int32_t tickFrames(const Song* song) {
    return song->samplesPerTick < 1 ? 1 : song->samplesPerTick;
}

void runTick(Song* song) {
    if (song->tickHandler != nullptr) song->tickHandler(song);
}

// Where the row a tick started stands: the full rules have moved there at the end of the row
// before (and at speed 1 move on within the tick), the demo's rules move there within the
// tick. order and row: the song's position before the tick.
void startedRow(const Song* song, int32_t* order, int32_t* row) {
    if (song->rules == SongRules::FULL) return;
    *order = song->orderPos;
    *row = song->row;
}

} // namespace

void scanPass(Song* song, int64_t maxFrames, PassScan* scan) {
    scan->frames = 0;
    scan->returned = false;
    for (int64_t& arrival : scan->orderArrival) arrival = -1;
    if (song == nullptr) return;
    resetPlayback(song);
    std::unordered_set<uint32_t> playedRows;
    int64_t frames = 0;
    while (frames < maxFrames) {
        bool rowStart = song->tick == 0;
        int32_t order = song->orderPos, row = song->row;
        runTick(song);
        if (rowStart && !song->replayingRow) {
            startedRow(song, &order, &row);
            uint32_t key = uint32_t(order) << 16 | uint32_t(row & 0xFFFF);
            if (!playedRows.insert(key).second) {
                scan->returned = true;
                break;
            }
            if (order >= 0 && order < MAX_ORDERS && scan->orderArrival[order] < 0)
                scan->orderArrival[order] = frames;
        }
        frames += tickFrames(song);
    }
    scan->frames = frames < maxFrames ? frames : maxFrames;
}

int64_t advanceToOrder(Song* song, int32_t order, float* scratch, int32_t scratchFrames,
                       int64_t maxFrames) {
    if (song == nullptr || scratch == nullptr || scratchFrames <= 0) return -1;
    resetPlayback(song);
    int64_t frames = 0;
    while (frames < maxFrames) {
        bool rowStart = song->tick == 0;
        int32_t startedOrder = song->orderPos, startedRowNumber = song->row;
        runTick(song);
        int32_t length = tickFrames(song);
        if (rowStart && !song->replayingRow) startedRow(song, &startedOrder, &startedRowNumber);
        if (rowStart && !song->replayingRow && startedOrder == order) {
            // The next render mixes this tick's frames first, as after the tick in a render.
            song->samplesLeftInTick = length;
            return frames;
        }
        for (int32_t left = length; left > 0;) {
            int32_t n = left < scratchFrames ? left : scratchFrames;
            std::memset(scratch, 0, size_t(n) * 2 * sizeof(float));
            mixVoices(scratch, n);
            left -= n;
        }
        frames += length;
    }
    resetPlayback(song);
    return -1;
}
