// The fake sound device: tests set its play position, make opening fail and look at what
// the output stage handed it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct FakeAudio {
    bool failOpen; // the next openWaveOut calls return null
    int openCalls; // every openWaveOut, failed ones included
    int playCalls;
    int resetCalls;
    int closeCalls;
    int misuseCount; // calls on a device that is not open, or a second open while open
    bool isOpen;
    bool playing;          // between playLooping and resetWaveOut
    uint32_t rate;         // of the last successful open
    const int16_t* buffer; // last buffer given to playLooping; kept after reset
    uint32_t bytes;
    std::vector<int16_t> firstPlayed; // copy of that buffer as it was when play started
    // The device's 32-bit byte counter. Every position query first adds advancePerQuery,
    // so a running output thread sees the device move on by itself.
    std::atomic<uint32_t> position;
    std::atomic<uint32_t> advancePerQuery;
    std::atomic<uint32_t> positionQueries;
    // Between pauseWaveOut and resumeWaveOut; the position stands still meanwhile.
    std::atomic<bool> paused;
    int pauseCalls;
    int resumeCalls;
    // The devices listWaveOutDevices reports and openNamedWaveOut opens; empty after a reset.
    std::vector<std::string> deviceNames;
    std::string openedName; // of the last open: empty for the default device
    uint32_t pullFrames;    // asked for by the last open: 0 for the backend's own size
};

FakeAudio& fakeAudio();

// Back to a closed device with every counter at zero. Call only while no output thread runs.
void resetFakeAudio();
