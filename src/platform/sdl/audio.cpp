// The SDL2 sound device: SDL pulls audio through a callback, which copies from the looping
// buffer at the play cursor and counts the bytes it has handed out.
#include "platform/audio.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <new>

struct PlatformWaveOut {
    SDL_AudioDeviceID id;
    // Written under the device lock; the callback runs with that lock held.
    const uint8_t* buffer;
    uint32_t bytes;
    uint32_t cursor;
    // Bytes handed to SDL since playLooping; wraps at 2^32 like a wave-out position.
    std::atomic<uint32_t> played;
    // Bumped by every position query. The caller rewrites the buffer behind the play
    // position between queries without the device lock; the callback acquires this before
    // copying, so what was written before a query is visible to it, as a wave-out device
    // sees the memory of a looping header.
    std::atomic<uint32_t> queries;
    // Asked for by pauseWaveOut; the caller's thread's own.
    bool paused;
};

namespace {

enum : uint32_t {
    CALLBACK_FRAMES = 1024,
    // SDL's frame count is 16 bits.
    MAX_CALLBACK_FRAMES = 32768,
};

void SDLCALL copyFromLoop(void* userdata, Uint8* stream, int length) {
    PlatformWaveOut* device = static_cast<PlatformWaveOut*>(userdata);
    device->queries.load(std::memory_order_acquire);
    if (!device->buffer || device->bytes == 0) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    uint32_t left = uint32_t(length);
    while (left > 0) {
        uint32_t n = device->bytes - device->cursor;
        if (n > left) n = left;
        std::memcpy(stream, device->buffer + device->cursor, n);
        stream += n;
        left -= n;
        device->cursor += n;
        if (device->cursor == device->bytes) device->cursor = 0;
    }
    device->played.fetch_add(uint32_t(length), std::memory_order_release);
}

} // namespace

namespace {

// name null: SDL's default device.
WaveOutHandle openDevice(uint32_t rate, const char* name, uint32_t pullFrames) {
    if (rate == 0 || rate > uint32_t(INT32_MAX)) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    PlatformWaveOut* device = new (std::nothrow) PlatformWaveOut{};
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = int(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    uint32_t frames = CALLBACK_FRAMES;
    if (pullFrames > 0) {
        // SDL's drivers want a power of two.
        if (pullFrames > MAX_CALLBACK_FRAMES) pullFrames = MAX_CALLBACK_FRAMES;
        for (frames = 1; frames * 2 <= pullFrames;) frames *= 2;
    }
    wanted.samples = uint16_t(frames);
    wanted.callback = copyFromLoop;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts if the hardware differs, so the ring's format holds.
    device->id = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

} // namespace

WaveOutHandle openWaveOut(uint32_t rate) {
    return openDevice(rate, nullptr, 0);
}

WaveOutHandle openNamedWaveOut(uint32_t rate, const char* name) {
    return name ? openWaveOutPulling(rate, name, 0) : nullptr;
}

// Only names SDL lists: some drivers take any other name as something else (the disk
// driver as the file to write).
WaveOutHandle openWaveOutPulling(uint32_t rate, const char* name, uint32_t pullFrames) {
    if (!name) return openDevice(rate, nullptr, pullFrames);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    bool listed = false;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count && !listed; ++i) {
        const char* each = SDL_GetAudioDeviceName(i, 0);
        listed = each && std::strcmp(each, name) == 0;
    }
    WaveOutHandle device = listed ? openDevice(rate, name, pullFrames) : nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

bool listWaveOutDevices(void (*each)(const char* name, void* context), void* context) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name) each(name, context);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count >= 0;
}

bool playLooping(WaveOutHandle device, const int16_t* buffer, uint32_t bytes) {
    if (!device || !buffer || bytes < 4) return false;
    SDL_LockAudioDevice(device->id);
    device->buffer = reinterpret_cast<const uint8_t*>(buffer);
    device->bytes = bytes & ~3u; // whole frames only
    device->cursor = 0;
    device->played.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, device->paused ? 1 : 0);
    return true;
}

uint32_t wavePosition(WaveOutHandle device) {
    if (!device) return 0;
    device->queries.fetch_add(1, std::memory_order_release);
    return device->played.load(std::memory_order_acquire);
}

// SDL stops calling back while paused: the cursor and the played count stay where they are.
void pauseWaveOut(WaveOutHandle device) {
    if (!device) return;
    device->paused = true;
    SDL_PauseAudioDevice(device->id, 1);
}

void resumeWaveOut(WaveOutHandle device) {
    if (!device) return;
    device->paused = false;
    if (device->buffer) SDL_PauseAudioDevice(device->id, 0);
}

void resetWaveOut(WaveOutHandle device) {
    if (!device) return;
    SDL_PauseAudioDevice(device->id, 1);
    // Once the lock has been held the callback is done with the buffer, so the caller may
    // release it.
    SDL_LockAudioDevice(device->id);
    device->buffer = nullptr;
    device->bytes = 0;
    device->cursor = 0;
    SDL_UnlockAudioDevice(device->id);
}

void closeWaveOut(WaveOutHandle device) {
    if (!device) return;
    SDL_CloseAudioDevice(device->id);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
