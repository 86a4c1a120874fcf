// The tick/mix loop shared by the output thread's block fill and offline rendering: tick at
// every boundary, mix between ticks, carry the countdown across calls.
#pragma once

#include <cstdint>

struct Song;

// Sets the output rate the tick engine and the mixer work at (rampLength and its
// reciprocal follow from it) and silences every voice.
void prepareOutputRate(uint32_t rate);

// Resets the song's playback fields and its channels exactly as a playback start does, and
// silences every voice, so rendering begins at order 0, row 0, tick 0.
void resetPlayback(Song* song);

// Mixes frames output frames of song into mix (float stereo, added to, not cleared),
// calling its tick handler whenever a tick's worth of frames has been mixed. Rendering in
// pieces of any size gives the same frames.
void renderFrames(Song* song, float* mix, int32_t frames);

// The one render-to-PCM path, shared by the output thread, offline rendering and tests:
// clears scratch (at least 2 * frames floats, the caller's so that the time-critical thread
// never allocates), renders frames into it with renderFrames, scales it by gain (offline
// headroom; 1 leaves the mix untouched) and converts it to 16-bit stereo in destination.
// scratch keeps the scaled float mix for callers that measure it; clips, when given, counts
// what the conversion clamped (see convertToPcm16).
struct ClipCount;
void renderPcm16(Song* song, int16_t* destination, float* scratch, int32_t frames,
                 float gain = 1.0f, ClipCount* clips = nullptr);
