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
        runTick(song);
        if (rowStart && !song->replayingRow) {
            uint32_t key = uint32_t(song->orderPos) << 16 | uint32_t(song->row & 0xFFFF);
            if (!playedRows.insert(key).second) {
                scan->returned = true;
                break;
            }
            int32_t order = song->orderPos;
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
        runTick(song);
        int32_t length = tickFrames(song);
        if (rowStart && !song->replayingRow && song->orderPos == order) {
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
