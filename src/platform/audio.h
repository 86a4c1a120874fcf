// A wave-out-like sound device: 16-bit stereo PCM at a given rate, playing one buffer in an
// endless loop from its start. Each backend (sdl/, win32/, web/, fake/) implements these.
#pragma once

#include <cstdint>

struct PlatformWaveOut;
typedef PlatformWaveOut* WaveOutHandle;

// Opens the default output for 16-bit signed stereo frames (left first) at rate frames per
// second. Null when no usable device exists.
WaveOutHandle openWaveOut(uint32_t rate);

// The same on the output device called name, one of those listWaveOutDevices reports. Null
// when there is no such device or it cannot be opened.
WaveOutHandle openNamedWaveOut(uint32_t rate, const char* name);

// openWaveOut (name null) or openNamedWaveOut for a caller that wants the sound system
// woken less often: the device takes up to pullFrames frames from the buffer at a time (a
// power of two at most, as the sound system allows), where the others take what suits a
// low latency. Its position then moves in steps of that size, and a pause or a new loop
// reaches the ear that much later. 0 is the backend's own size. Devices that play the
// buffer in place (wave-out) or pull a fixed size (the web's) open as openWaveOut does.
WaveOutHandle openWaveOutPulling(uint32_t rate, const char* name, uint32_t pullFrames);

// Calls each with the name of every output device openNamedWaveOut can open, in the sound
// system's order. False when the sound system cannot be asked.
bool listWaveOutDevices(void (*each)(const char* name, void* context), void* context);

// Starts playing bytes bytes of frames at buffer in an endless loop, from its start. The
// buffer stays the caller's and must live until resetWaveOut.
bool playLooping(WaveOutHandle device, const int16_t* buffer, uint32_t bytes);

// Bytes played since playLooping, as the device's 32-bit counter (it wraps after 2^32).
// Also publishes to the device every write the caller made to the buffer before the call:
// the renderer needs no other ordering with the device's reads.
uint32_t wavePosition(WaveOutHandle device);

// Holds the device where it is: it plays silence and its position stands still until
// resumeWaveOut, which goes on from the same frame. The pause belongs to the device, not to
// one loop: a playLooping while paused waits for the resume.
void pauseWaveOut(WaveOutHandle device);
void resumeWaveOut(WaveOutHandle device);

// Silences the output and lets go of the looping buffer; the device stays open.
void resetWaveOut(WaveOutHandle device);

// Closes the device. A null handle is ignored.
void closeWaveOut(WaveOutHandle device);
