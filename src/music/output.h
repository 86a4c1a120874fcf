// Wave output: a looping ring of 16-bit stereo blocks played by the device and kept filled
// by a time-critical output thread.
#pragma once

#include <atomic>
#include <cstdint>

struct Song;

enum : int32_t { bufferLengthMs = 1000 };

// The only synchronisation between the caller's thread and the output thread.
extern std::atomic<bool> stopRequested;
extern std::atomic<bool> fillBusy;
extern std::atomic<bool> threadFinished;

// Needs the file hooks installed. Closes any previous device first.
bool openOutput(uint32_t rate);
void closeOutput();

// Renders the whole ring on the caller's thread, starts the device and the output thread.
bool startPlayback(Song* song);
// Ends the output thread, silences the device and releases the mixing buffers.
bool stopPlayback(Song* song);

// Renders the block at the fill index and advances it. Internal; exposed for tests.
void fillBlock();
uint32_t outputThread(void* parameter);
