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

// The output thread's body: polls the device and keeps the ring filled until stopRequested.
uint32_t outputThread(void* parameter);

// ---- For tests only. The player and the demo never call anything below; it exposes the
// output thread's steps and state so that tests can drive and inspect them by hand. ----

// Renders the block at the fill index and advances it.
void fillBlock();
// One poll cycle's work for the device position playBlock: renders the blocks the catch-up
// rule allows (behind the play block, in ring order) and returns how many it rendered.
int32_t catchUp(int32_t playBlock);
// Feeds one reading of the device's 32-bit byte counter into the unwrapped play position
// and returns the block the device is playing. Readings must come at least every 2^31 bytes.
int32_t trackPlayBlock(uint32_t devicePosition);

int32_t outputBlockLength();
int32_t outputRingLength();
int32_t outputBlockCount();
const int16_t* outputRing(); // null while stopped
int32_t outputFillIndex();
void setOutputFillIndex(int32_t index);
// When false, startPlayback starts the device but no output thread, so the catch-up rule
// can be driven by hand with catchUp.
void setOutputThreadEnabled(bool enabled);
