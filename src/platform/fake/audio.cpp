// The fake sound device: one static device record; nothing is played, everything recorded.
#include "platform/audio.h"
#include "platform/fake/fake_audio.h"

// Only its address matters: every handle the fake returns is &theDevice, and usable compares
// against it.
struct PlatformWaveOut {
    int unused;
};

namespace {

PlatformWaveOut theDevice;
FakeAudio state;

// A call is proper only on that one handle while it is open; anything else adds to misuseCount,
// and the caller then skips its effect.
bool usable(WaveOutHandle device) {
    if (device == &theDevice && state.isOpen) return true;
    ++state.misuseCount;
    return false;
}

} // namespace

FakeAudio& fakeAudio() {
    return state;
}

// Reset field by field, since std::atomic members cannot be copied or assigned, so assigning a
// fresh FakeAudio would not compile.
void resetFakeAudio() {
    state.failOpen = false;
    state.openCalls = 0;
    state.playCalls = 0;
    state.resetCalls = 0;
    state.closeCalls = 0;
    state.misuseCount = 0;
    state.isOpen = false;
    state.playing = false;
    state.rate = 0;
    state.buffer = nullptr;
    state.bytes = 0;
    state.firstPlayed.clear();
    state.paused = false;
    state.pauseCalls = 0;
    state.resumeCalls = 0;
    state.openedName.clear();
    state.pullFrames = 0;
    state.deviceNames.clear();
    state.position.store(0);
    state.advancePerQuery.store(0);
    state.positionQueries.store(0);
}

WaveOutHandle openWaveOut(uint32_t rate) {
    // Cleared before the failOpen check, so a failed open keeps no name or pull size from an
    // earlier open.
    state.openedName.clear();
    state.pullFrames = 0;
    ++state.openCalls;
    if (state.failOpen) return nullptr;
    // A second open still succeeds and returns the same handle; it is only counted.
    if (state.isOpen) ++state.misuseCount; // one device at a time, as the output stage expects
    state.isOpen = true;
    state.playing = false;
    state.rate = rate;
    return &theDevice;
}

WaveOutHandle openNamedWaveOut(uint32_t rate, const char* name) {
    bool known = false;
    // A null name matches nothing, and an empty deviceNames list makes every named open fail.
    for (const std::string& each : state.deviceNames) known = known || (name && each == name);
    if (!known) {
        // Counted like a failed open, so openCalls includes it, while the open device's state
        // stays as it was.
        ++state.openCalls;
        return nullptr;
    }
    WaveOutHandle device = openWaveOut(rate);
    if (device) state.openedName = name;
    return device;
}

WaveOutHandle openWaveOutPulling(uint32_t rate, const char* name, uint32_t pullFrames) {
    WaveOutHandle device = name ? openNamedWaveOut(rate, name) : openWaveOut(rate);
    // Set after the open, which cleared it; a failed open leaves it at 0.
    if (device) state.pullFrames = pullFrames;
    return device;
}

bool listWaveOutDevices(void (*each)(const char* name, void* context), void* context) {
    for (const std::string& name : state.deviceNames) each(name.c_str(), context);
    return true;
}

void pauseWaveOut(WaveOutHandle device) {
    ++state.pauseCalls;
    if (!usable(device)) return;
    state.paused = true;
}

void resumeWaveOut(WaveOutHandle device) {
    ++state.resumeCalls;
    if (!usable(device)) return;
    state.paused = false;
}

bool playLooping(WaveOutHandle device, const int16_t* buffer, uint32_t bytes) {
    ++state.playCalls;
    if (!usable(device) || !buffer || bytes == 0) return false;
    state.buffer = buffer;
    state.bytes = bytes;
    // Copies bytes / 2 int16_t values: 4096 bytes give 2048 values (1024 stereo frames), and an
    // odd last byte is dropped.
    state.firstPlayed.assign(buffer, buffer + bytes / 2);
    state.position.store(0);
    state.playing = true;
    return true;
}

uint32_t wavePosition(WaveOutHandle device) {
    state.positionQueries.fetch_add(1, std::memory_order_relaxed);
    // A closed device still answers here, and misuseCount is not touched.
    if (device != &theDevice) return 0;
    // A paused device's position stands still.
    uint32_t step = state.paused.load(std::memory_order_relaxed)
                        ? 0
                        : state.advancePerQuery.load(std::memory_order_relaxed);
    // fetch_add returns the old count, so adding step gives the new one: from 0 with
    // advancePerQuery 512, queries return 512, 1024 and so on, wrapping after 2^32.
    return state.position.fetch_add(step, std::memory_order_relaxed) + step;
}

void resetWaveOut(WaveOutHandle device) {
    ++state.resetCalls;
    if (!usable(device)) return;
    state.playing = false;
}

void closeWaveOut(WaveOutHandle device) {
    // A null handle is not counted as a call or as misuse.
    if (!device) return;
    ++state.closeCalls;
    if (!usable(device)) return;
    state.isOpen = false;
    state.playing = false;
}
