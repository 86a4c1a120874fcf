// Wave output: the device loops one ring of 16-bit blocks; the output thread re-renders
// every block the device has finished. The three flags are the only link between the
// caller's thread and the output thread.
#include "music/output.h"

#include <cstdlib>
#include <cstring>

#include "music/mixer.h"
#include "music/pass.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"
#include "platform/audio.h"
#include "platform/system.h"

std::atomic<bool> stopRequested{false};
std::atomic<bool> fillBusy{false};
std::atomic<bool> threadFinished{true};

namespace {

enum : uint32_t {
    // Below this the block or the gain ramp would round down to nothing; above it the
    // size arithmetic would leave 32 bits. Real devices sit far inside both.
    MIN_OUTPUT_RATE = 1000,
    MAX_OUTPUT_RATE = 1000000,
    POLL_MILLISECONDS = 5,
    MAX_POLL_MILLISECONDS = 250,
    STOP_POLL_MILLISECONDS = 50,
    // How far a start without an end frame looks for its order position.
    MAX_START_SECONDS = 600,
};

// The ring holds this many blocks at every rate.
enum : int32_t { RING_BLOCKS = (bufferLengthMs / 20) * 2 };

struct OutputState {
    WaveOutHandle device = nullptr; // null while no device is open
    uint32_t rate = 0;
    int32_t blockLength = 0; // frames
    int32_t ringLength = 0;  // frames, blockCount whole blocks
    int32_t blockCount = 0;
    int16_t* ring = nullptr;       // ringLength x 2 samples; lives while the device may play it
    void* mixAllocation = nullptr; // what was allocated; mixArea is its start rounded up to 16
    float* mixArea = nullptr;      // ringLength x 2 floats
    int32_t fillIndex = 0;         // next block to render, in the ring
    // Blocks rendered since the ring started, the first whole ring included: the next block
    // to render counted without wrapping (fillIndex is it modulo blockCount).
    int64_t renderedBlocks = 0;
    Song* currentSong = nullptr;
    ThreadHandle thread = nullptr;
    bool threadEnabled = true;
    // The device's byte counter is 32 bits; the thread keeps the unwrapped sum so the
    // play block stays continuous when the counter wraps (after ~6 h 45 min at 44100 Hz).
    uint32_t lastPosition = 0;
    int64_t playedBytes = 0;
    bool exitHandlerRegistered = false;
    // Set by the caller's thread before the ring is first rendered; read by whichever thread
    // renders.
    float gain = 1.0f;
    int64_t endFrame = -1;
    int64_t startFrame = 0; // the song frame the ring started at
    // The song frame the next block starts at; belongs to the thread that renders.
    int64_t songFrame = 0;
    bool paused = false; // the caller's thread's own
    // Read by the output thread, written by the caller's thread only while no thread runs.
    uint32_t pollMilliseconds = POLL_MILLISECONDS;
};

OutputState output;

// What each block of the ring holds, written when the block is rendered: the order position
// (bits 0-7) and row (bits 8-15) the song was at when the block ended, and the block's peak
// level (bits 16-31). With the play position below they tell another thread what is heard;
// the sequencer's own position runs a ring ahead of it and belongs to the rendering thread.
std::atomic<uint32_t> blockRecords[RING_BLOCKS];
// Frames the device has played since the ring started, as the output thread last read it.
std::atomic<uint32_t> heardFrames{0};

void recordBlock(int32_t block, const Song* song, const int16_t* pcm, int32_t frames) {
    int32_t peak = 0;
    for (int32_t i = 0; i < frames * 2; ++i) {
        int32_t value = pcm[i] < 0 ? -int32_t(pcm[i]) : int32_t(pcm[i]);
        if (value > peak) peak = value;
    }
    uint32_t record =
        uint32_t(song->orderPos & 0xFF) | uint32_t(song->row & 0xFF) << 8 | uint32_t(peak) << 16;
    if (block >= 0 && block < RING_BLOCKS)
        blockRecords[block].store(record, std::memory_order_release);
}

void releaseBuffers() {
    std::free(output.mixAllocation);
    output.mixAllocation = nullptr;
    output.mixArea = nullptr;
    std::free(output.ring);
    output.ring = nullptr;
}

} // namespace

bool openOutput(uint32_t rate) {
    return openOutputDevice(rate, nullptr, 0);
}

bool openOutputDevice(uint32_t rate, const char* deviceName, uint32_t pullFrames) {
    if (!fileHooksInstalled()) return false;
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) return false;
    // At exit the output stops before static objects are destroyed, so the thread never
    // mixes into state that is being torn down and the device never plays a freed ring.
    if (!output.exitHandlerRegistered) output.exitHandlerRegistered = std::atexit(closeOutput) == 0;
    closeOutput();
    output.rate = rate;
    output.device = openWaveOutPulling(rate, deviceName, pullFrames);
    if (!output.device) return false;
    if (output.paused) pauseWaveOut(output.device);
    output.blockLength = int32_t(((rate * 20 / 1000) + 3) & ~3u);
    output.ringLength = (bufferLengthMs / 20) * output.blockLength * 2;
    output.blockCount = output.ringLength / output.blockLength;
    prepareOutputRate(rate); // also clears the voices, each with step 1.0
    return true;
}

// Stops a running playback first: the thread must not poll a closed device or mix while
// the voices are cleared for the next one.
void closeOutput() {
    if (output.currentSong) stopPlayback(output.currentSong);
    if (!output.device) return;
    resetWaveOut(output.device);
    closeWaveOut(output.device);
    output.device = nullptr;
}

bool startPlayback(Song* song) {
    return startPlaybackAt(song, PlaybackStart{});
}

bool startPlaybackAt(Song* song, const PlaybackStart& start) {
    if (!song) return false;
    // Without an open device there are no sizes to render with and nothing to play on.
    if (!output.device || output.blockLength <= 0) return false;
    stopPlayback(song);
    resetPlayback(song); // playback fields, tempo, channels; voices silenced
    output.currentSong = song;

    size_t ringSamples = size_t(output.ringLength) * 2;
    output.ring = static_cast<int16_t*>(std::calloc(ringSamples, sizeof(int16_t)));
    output.mixAllocation = std::calloc(1, ringSamples * sizeof(float) + 256);
    if (!output.ring || !output.mixAllocation) {
        releaseBuffers();
        output.currentSong = nullptr;
        return false;
    }
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(output.mixAllocation) + 15) & ~uintptr_t(15);
    output.mixArea = reinterpret_cast<float*>(aligned);

    output.startFrame = 0;
    if (start.order != 0) {
        int64_t limit =
            start.endFrame >= 0 ? start.endFrame : int64_t(output.rate) * MAX_START_SECONDS;
        int64_t arrival =
            advanceToOrder(song, start.order, output.mixArea, output.ringLength, limit);
        if (arrival < 0) {
            releaseBuffers();
            output.currentSong = nullptr;
            silenceVoices();
            return false;
        }
        output.startFrame = arrival;
    }
    output.songFrame = output.startFrame;
    output.endFrame = start.endFrame;
    output.gain = start.gain;
    heardFrames.store(0, std::memory_order_release);

    output.fillIndex = 0;
    output.renderedBlocks = 0;
    do fillBlock();
    while (output.fillIndex != 0);

    output.lastPosition = 0;
    output.playedBytes = 0;
    playLooping(output.device, output.ring, uint32_t(ringSamples * sizeof(int16_t)));

    stopRequested.store(false, std::memory_order_release);
    if (!output.threadEnabled) return true;
    // Cleared here rather than by the thread alone: a stopPlayback right after this must
    // wait for the thread even if the thread has not yet run its first instruction.
    threadFinished.store(false, std::memory_order_release);
    output.thread = createThread(outputThread, nullptr);
    if (!output.thread) {
        threadFinished.store(true, std::memory_order_release);
        stopPlayback(song);
        return false;
    }
    raiseThreadPriority(output.thread); // stays at normal priority where not permitted
    return true;
}

bool stopPlayback(Song* song) {
    if (!song) return false;
    stopRequested.store(true, std::memory_order_release);
    while (fillBusy.load(std::memory_order_acquire)) {}
    if (output.thread) {
        while (!threadFinished.load(std::memory_order_acquire))
            sleepMilliseconds(STOP_POLL_MILLISECONDS);
        releaseThread(output.thread);
        output.thread = nullptr;
    }
    if (output.device) resetWaveOut(output.device);
    // The device has let go of the ring, so both buffers can go.
    releaseBuffers();
    output.currentSong = nullptr;
    silenceVoices();
    return true;
}

void fillBlock() {
    Song* song = output.currentSong;
    int32_t b = output.fillIndex;
    if (song && output.mixArea && output.ring) {
        size_t offset = size_t(b) * size_t(output.blockLength) * 2;
        int16_t* pcm = output.ring + offset;
        int32_t frames = output.blockLength;
        if (output.endFrame >= 0) {
            int64_t left = output.endFrame - output.songFrame;
            frames = left <= 0 ? 0 : left < frames ? int32_t(left) : frames;
            std::memset(pcm + size_t(frames) * 2, 0,
                        size_t(output.blockLength - frames) * 2 * sizeof(int16_t));
        }
        if (frames > 0) renderPcm16(song, pcm, output.mixArea + offset, frames, output.gain);
        output.songFrame += frames;
        recordBlock(b, song, pcm, output.blockLength);
    }
    ++output.renderedBlocks;
    if (++output.fillIndex >= output.blockCount) output.fillIndex = 0;
}

int64_t trackPlayBlock(uint32_t devicePosition) {
    // The step to the nearest value the counter may mean, either way: a reading a little
    // behind the last one (a jittery driver) moves the position back for one cycle instead
    // of forward by almost 2^32 bytes, which would shift the play block for good.
    output.playedBytes += int32_t(devicePosition - output.lastPosition);
    output.lastPosition = devicePosition;
    if (output.blockLength <= 0) return 0;
    uint64_t bytes = output.playedBytes < 0 ? 0 : uint64_t(output.playedBytes);
    return int64_t((bytes >> 2) / uint64_t(output.blockLength));
}

int32_t catchUp(int64_t playBlock) {
    // A block may be rendered again once the device has left it: block n of the song goes
    // where block n - blockCount was. Counted without wrapping, a late poll or a device
    // that moves several blocks at a time still finds every block it has passed, and a
    // reading that steps back renders nothing.
    int32_t rendered = 0;
    while (output.renderedBlocks < playBlock + output.blockCount) {
        fillBusy.store(true, std::memory_order_release);
        fillBlock();
        fillBusy.store(false, std::memory_order_release);
        ++rendered;
    }
    return rendered;
}

uint32_t outputThread(void*) {
    threadFinished.store(false, std::memory_order_release);
    while (!stopRequested.load(std::memory_order_acquire)) {
        // The query also publishes to the device the blocks rendered in earlier cycles;
        // it reaches them only a ring later.
        int64_t playBlock = trackPlayBlock(wavePosition(output.device));
        // Published before any block is rendered again: a reader that finds the position
        // unchanged after reading a block's record has read the block being played.
        uint64_t played = output.playedBytes < 0 ? 0 : uint64_t(output.playedBytes);
        heardFrames.store(uint32_t(played >> 2), std::memory_order_release);
        catchUp(playBlock);
        sleepMilliseconds(output.pollMilliseconds);
    }
    threadFinished.store(true, std::memory_order_release);
    return 0;
}

void setOutputPollMilliseconds(uint32_t milliseconds) {
    // Far inside the ring's two seconds, so that even a late wake-up finds the device with
    // time left to play what the thread then renders; a stop waits at most this long too.
    if (milliseconds < 1) milliseconds = 1;
    if (milliseconds > MAX_POLL_MILLISECONDS) milliseconds = MAX_POLL_MILLISECONDS;
    if (!output.thread) output.pollMilliseconds = milliseconds;
}

void pauseOutput(bool paused) {
    output.paused = paused;
    if (!output.device) return;
    if (paused)
        pauseWaveOut(output.device);
    else
        resumeWaveOut(output.device);
}

bool outputPaused() {
    return output.paused;
}

bool heardPosition(HeardPosition* heard) {
    if (!heard || !output.currentSong || output.ringLength <= 0 || output.blockLength <= 0)
        return false;
    uint32_t frames = heardFrames.load(std::memory_order_acquire);
    uint32_t record = 0;
    // A block is rendered again only once the device has left it, and the thread publishes
    // the move first; a record read between two equal positions is the block being played.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int32_t block = int32_t(frames % uint32_t(output.ringLength)) / output.blockLength;
        record = blockRecords[block].load(std::memory_order_acquire);
        uint32_t again = heardFrames.load(std::memory_order_acquire);
        if (again / uint32_t(output.blockLength) == frames / uint32_t(output.blockLength)) break;
        frames = again;
    }
    heard->order = int32_t(record & 0xFF);
    heard->row = int32_t(record >> 8 & 0xFF);
    heard->peak = int32_t(record >> 16);
    heard->frame = output.startFrame + int64_t(frames);
    if (output.endFrame >= 0 && heard->frame > output.endFrame) heard->frame = output.endFrame;
    return true;
}

int32_t outputBlockLength() {
    return output.blockLength;
}
int32_t outputRingLength() {
    return output.ringLength;
}
int32_t outputBlockCount() {
    return output.blockCount;
}
const int16_t* outputRing() {
    return output.ring;
}
int32_t outputFillIndex() {
    return output.fillIndex;
}
void setOutputRenderedBlocks(int64_t blocks) {
    output.renderedBlocks = blocks;
    output.fillIndex = output.blockCount > 0 ? int32_t(blocks % output.blockCount) : 0;
}
void setOutputThreadEnabled(bool enabled) {
    output.threadEnabled = enabled;
}
