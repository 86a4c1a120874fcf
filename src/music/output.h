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
// The same on the output device called deviceName (as listWaveOutDevices names it); a null
// name opens the default device, as openOutput does. pullFrames as openWaveOutPulling takes
// it: 0 for the device's own size, more for a player that can wait longer for a pause.
bool openOutputDevice(uint32_t rate, const char* deviceName, uint32_t pullFrames);
void closeOutput();

// Renders the whole ring on the caller's thread, starts the device and the output thread.
bool startPlayback(Song* song);

// Where and how a player starts a song; the defaults are the demo's start.
struct PlaybackStart {
    // The order position to start at: the song plays on from the state a playback from the
    // start has when it first reaches that position (played silently up to there).
    int32_t order = 0;
    // Scale of the mix before the 16-bit conversion; 1 leaves the player's samples as they are.
    float gain = 1.0f;
    // The song's frame, counted from its start, from which the ring gets silence instead of
    // the song (the end of one pass); -1 plays on without end.
    int64_t endFrame = -1;
};
// startPlayback at the given start. False also when the song does not reach the order
// position before endFrame (or within ten minutes without one); nothing then plays.
bool startPlaybackAt(Song* song, const PlaybackStart& start);

// How long the output thread sleeps between polls of the device: 5 ms unless set (a quarter
// of a block at any rate), at most 250 ms (an eighth of the ring). A player that needs the
// position only for a status line may wake far less often than the demo; the thread then
// renders every block the device passed since the last poll at once. Takes effect at the
// next startPlayback.
void setOutputPollMilliseconds(uint32_t milliseconds);

// Pauses or resumes the device where it is: the output thread renders nothing while the
// position stands still, and the song goes on where it stopped. The state holds across
// stopPlayback and startPlayback, so a song started while paused waits for the resume.
void pauseOutput(bool paused);
bool outputPaused();

// What the device is playing, as the output thread last saw it: the song's order position,
// row and peak level (0..32768, of the 16-bit samples) of the block being played, and the
// song frame being played (counted from the song's start, the start position's frames
// included). Safe on any thread while the output thread runs. False while nothing plays.
struct HeardPosition {
    int32_t order;
    int32_t row;
    int32_t peak;
    int64_t frame;
};
bool heardPosition(HeardPosition* heard);
// Ends the output thread, silences the device and releases the mixing buffers.
bool stopPlayback(Song* song);

// The output thread's body: polls the device and keeps the ring filled until stopRequested.
uint32_t outputThread(void* parameter);

// ---- For tests only. The player and the demo never call anything below; it exposes the
// output thread's steps and state so that tests can drive and inspect them by hand. ----

// Renders the block at the fill index and advances it.
void fillBlock();
// One poll cycle's work for the device in block playBlock (counted from the ring's start,
// without wrapping): renders, in ring order, every block the device has left since it was
// last rendered, and returns how many it rendered.
int32_t catchUp(int64_t playBlock);
// Feeds one reading of the device's 32-bit byte counter into the unwrapped play position
// and returns the block the device is playing, counted from the ring's start without
// wrapping. Readings must come at least every 2^31 bytes.
int64_t trackPlayBlock(uint32_t devicePosition);

int32_t outputBlockLength();
int32_t outputRingLength();
int32_t outputBlockCount();
const int16_t* outputRing(); // null while stopped
int32_t outputFillIndex();
// Sets the blocks rendered since the ring started (the first ring counts blockCount), and
// with it the fill index.
void setOutputRenderedBlocks(int64_t blocks);
// When false, startPlayback starts the device but no output thread, so the catch-up rule
// can be driven by hand with catchUp.
void setOutputThreadEnabled(bool enabled);
