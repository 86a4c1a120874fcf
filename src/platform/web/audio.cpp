// The Web Audio sound device: an AudioContext at the ring's rate pulls blocks through a
// script processor on the page's thread, which copies from the looping buffer at the play
// cursor and counts what it has handed out. The output thread (a worker) reads the position
// through wavePosition, which moves it smoothly up to that count (see there).
#include "platform/audio.h"

#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
// The page's side (library_quillo.js): false when the browser has no Web Audio.
bool quilloAudioOpen(WaveOutHandle device, uint32_t rate, int32_t frames);
void quilloAudioStart();
void quilloAudioClose();
// Publishes the frames played and, once hashFrames of them have been, their hash.
void quilloAudioPublish(double framesPlayed, bool hashReady, uint32_t hash);
int32_t quilloNumberOption(const char* name, int32_t fallback);
}

struct PlatformWaveOut {
    // The buffer, its size and the cursor belong to the page's thread: playLooping,
    // resetWaveOut and the pulls all run there.
    const uint8_t* buffer;
    uint32_t bytes;
    uint32_t cursor;
    // Bytes handed to the browser since playLooping; wraps at 2^32 like a wave-out position.
    std::atomic<uint32_t> played;
    // Bumped by every position query. The output thread rewrites the buffer behind the play
    // position between queries; a pull acquires this before copying, so what was written
    // before a query is visible to it, as a wave-out device sees the memory of a looping
    // header.
    std::atomic<uint32_t> queries;
    // Bumped by playLooping: the position starts again from 0.
    std::atomic<uint32_t> starts;
    uint32_t rate;
    // The position as reported; only the thread that asks for it touches these.
    uint32_t reportedBytes;
    uint32_t startsSeen;
    float* planar; // one pull: the left samples, then the right ones
    // FNV-1a over the bytes of the first hashFrames frames played (?hashFrames=N).
    double framesPlayed;
    uint32_t hashFrames;
    uint32_t hash;
};

namespace {

enum : int32_t { PULL_FRAMES = 4096 };

const uint32_t FNV_OFFSET = 2166136261u;
const uint32_t FNV_PRIME = 16777619u;

void hashBytes(PlatformWaveOut* device, const uint8_t* bytes, uint32_t count) {
    uint32_t h = device->hash;
    for (uint32_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * FNV_PRIME;
    device->hash = h;
}

// The device pauseWaveOut holds, if any: its pulls give silence and count nothing.
std::atomic<WaveOutHandle> pausedDevice{nullptr};

bool devicePaused(WaveOutHandle device) {
    return pausedDevice.load(std::memory_order_acquire) == device;
}

} // namespace

// One pull of the script processor: frames stereo frames as floats, planar. Silence while
// nothing loops; only frames from the buffer count as played.
extern "C" EMSCRIPTEN_KEEPALIVE const float* quilloAudioPull(WaveOutHandle device, int32_t frames) {
    if (!device || frames <= 0 || frames > PULL_FRAMES) return nullptr;
    float* left = device->planar;
    float* right = device->planar + frames;
    device->queries.load(std::memory_order_acquire);
    if (!device->buffer || device->bytes == 0 || devicePaused(device)) {
        for (int32_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
        return device->planar;
    }
    for (int32_t i = 0; i < frames; ++i) {
        const uint8_t* frame = device->buffer + device->cursor;
        int16_t l = int16_t(uint16_t(frame[0] | (frame[1] << 8)));
        int16_t r = int16_t(uint16_t(frame[2] | (frame[3] << 8)));
        left[i] = float(l) * (1.0f / 32768.0f);
        right[i] = float(r) * (1.0f / 32768.0f);
        if (device->framesPlayed + i < device->hashFrames) hashBytes(device, frame, 4);
        device->cursor += 4;
        if (device->cursor >= device->bytes) device->cursor = 0;
    }
    device->framesPlayed += frames;
    device->played.fetch_add(uint32_t(frames) * 4u, std::memory_order_release);
    bool hashReady = device->hashFrames > 0 && device->framesPlayed >= device->hashFrames;
    quilloAudioPublish(device->framesPlayed, hashReady, device->hash);
    return device->planar;
}

WaveOutHandle openWaveOut(uint32_t rate) {
    if (rate == 0 || rate > 384000) return nullptr;
    PlatformWaveOut* device = new (std::nothrow) PlatformWaveOut{};
    if (!device) return nullptr;
    device->planar = static_cast<float*>(std::calloc(size_t(PULL_FRAMES) * 2, sizeof(float)));
    device->hash = FNV_OFFSET;
    device->rate = rate;
    int32_t hashFrames = quilloNumberOption("hashFrames", 0);
    device->hashFrames = hashFrames > 0 ? uint32_t(hashFrames) : 0;
    if (!device->planar || !quilloAudioOpen(device, rate, PULL_FRAMES)) {
        std::free(device->planar);
        delete device;
        return nullptr;
    }
    return device;
}

bool playLooping(WaveOutHandle device, const int16_t* buffer, uint32_t bytes) {
    if (!device || !buffer || bytes < 4) return false;
    device->buffer = reinterpret_cast<const uint8_t*>(buffer);
    device->bytes = bytes & ~3u; // whole frames only
    device->cursor = 0;
    device->played.store(0, std::memory_order_relaxed);
    device->starts.fetch_add(1, std::memory_order_release);
    quilloAudioStart();
    return true;
}

// A pull hands thousands of frames to the browser at once, and pulls can come in bursts
// after a busy frame; a wave-out position instead moves with the sample being played. So
// the position follows the pulled count by at most a hundredth of a second's worth per
// query, which spreads the rendering of a burst's blocks over the output thread's polls
// instead of doing it all in one; the thread's sleep between queries keeps that near twice
// the real rate, and the threadless page's fiber catches up after a busy frame with queries
// in quick succession. It stays behind what the browser has taken, so every block behind it
// has been copied out already.
uint32_t wavePosition(WaveOutHandle device) {
    if (!device) return 0;
    device->queries.fetch_add(1, std::memory_order_release);
    uint32_t pulled = device->played.load(std::memory_order_acquire);
    uint32_t starts = device->starts.load(std::memory_order_acquire);
    if (starts != device->startsSeen) {
        device->startsSeen = starts;
        device->reportedBytes = 0;
    }
    uint32_t step = (device->rate / 100) * 4u;
    uint32_t behind = pulled - device->reportedBytes; // the counters wrap alike
    device->reportedBytes += step < behind ? step : behind;
    return device->reportedBytes;
}

// The pulls run on this same thread, so none is copying while the buffer is let go.
void resetWaveOut(WaveOutHandle device) {
    if (!device) return;
    device->buffer = nullptr;
    device->bytes = 0;
    device->cursor = 0;
}

void closeWaveOut(WaveOutHandle device) {
    if (!device) return;
    quilloAudioClose();
    std::free(device->planar);
    delete device;
}

// The page has one output, the browser's.
WaveOutHandle openNamedWaveOut(uint32_t, const char*) {
    return nullptr;
}

// The script processor already pulls a large block at a time.
WaveOutHandle openWaveOutPulling(uint32_t rate, const char* name, uint32_t) {
    return name ? nullptr : openWaveOut(rate);
}

bool listWaveOutDevices(void (*)(const char*, void*), void*) {
    return false;
}

void pauseWaveOut(WaveOutHandle device) {
    if (device) pausedDevice.store(device, std::memory_order_release);
}

void resumeWaveOut(WaveOutHandle device) {
    WaveOutHandle expected = device;
    pausedDevice.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
