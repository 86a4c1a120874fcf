// The wave-out device on WINMM: one looping header over the caller's whole buffer, played
// until reset, with the position read as a byte count.
#include "platform/audio.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

struct PlatformWaveOut {
    HWAVEOUT device;
    WAVEHDR header;
    bool prepared;
    uint32_t lastPosition; // what a failed position query reports
    bool paused;           // asked for by pauseWaveOut
};

namespace {

// Returns the looping header, if one is queued, and unprepares it.
void releaseHeader(PlatformWaveOut* out) {
    waveOutReset(out->device);
    if (out->prepared) {
        waveOutUnprepareHeader(out->device, &out->header, sizeof out->header);
        out->prepared = false;
    }
    std::memset(&out->header, 0, sizeof out->header);
}

} // namespace

namespace {

// deviceId: WAVE_MAPPER or a device number.
WaveOutHandle openDevice(uint32_t rate, UINT deviceId) {
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, deviceId, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return nullptr;
    PlatformWaveOut* out = new (std::nothrow) PlatformWaveOut{};
    if (!out) {
        waveOutClose(device);
        return nullptr;
    }
    out->device = device;
    return out;
}

} // namespace

WaveOutHandle openWaveOut(uint32_t rate) {
    return openDevice(rate, WAVE_MAPPER);
}

WaveOutHandle openNamedWaveOut(uint32_t rate, const char* name) {
    if (!name) return nullptr;
    UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps;
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (std::strcmp(caps.szPname, name) == 0) return openDevice(rate, i);
    }
    return nullptr;
}

// The looping header is played in place: there is no pull to size.
WaveOutHandle openWaveOutPulling(uint32_t rate, const char* name, uint32_t) {
    return name ? openNamedWaveOut(rate, name) : openWaveOut(rate);
}

bool listWaveOutDevices(void (*each)(const char* name, void* context), void* context) {
    UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps;
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            each(caps.szPname, context);
    }
    return true;
}

bool playLooping(WaveOutHandle out, const int16_t* buffer, uint32_t bytes) {
    if (!out || !buffer || bytes == 0) return false;
    // A second call replaces the loop; the device plays one header at a time.
    releaseHeader(out);
    out->header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(buffer));
    out->header.dwBufferLength = bytes;
    out->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    out->header.dwLoops = 0xFFFFFFFFu;
    out->lastPosition = 0;
    // A paused device queues the header and starts it on waveOutRestart.
    if (out->paused) waveOutPause(out->device);
    if (waveOutPrepareHeader(out->device, &out->header, sizeof out->header) != MMSYSERR_NOERROR)
        return false;
    out->prepared = true;
    if (waveOutWrite(out->device, &out->header, sizeof out->header) != MMSYSERR_NOERROR) {
        releaseHeader(out);
        return false;
    }
    return true;
}

uint32_t wavePosition(WaveOutHandle out) {
    if (!out) return 0;
    MMTIME time;
    std::memset(&time, 0, sizeof time);
    time.wType = TIME_BYTES;
    // A failed query repeats the last position: a 0 would look like a jump to the caller,
    // which follows the counter across its 32-bit wrap.
    if (waveOutGetPosition(out->device, &time, sizeof time) != MMSYSERR_NOERROR)
        return out->lastPosition;
    // A device may answer in another unit than asked for; sample frames convert exactly,
    // anything else is taken as bytes.
    if (time.wType == TIME_SAMPLES)
        out->lastPosition = uint32_t(time.u.sample * 4u);
    else
        out->lastPosition = uint32_t(time.u.cb);
    return out->lastPosition;
}

void pauseWaveOut(WaveOutHandle out) {
    if (!out) return;
    out->paused = true;
    waveOutPause(out->device);
}

void resumeWaveOut(WaveOutHandle out) {
    if (!out) return;
    out->paused = false;
    waveOutRestart(out->device);
}

void resetWaveOut(WaveOutHandle out) {
    if (out) releaseHeader(out);
}

void closeWaveOut(WaveOutHandle out) {
    if (!out) return;
    releaseHeader(out);
    waveOutClose(out->device);
    delete out;
}
