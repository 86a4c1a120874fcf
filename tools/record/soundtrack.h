// The recording's sound: the demo's song from its beginning, rendered offline by the player.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Song;

enum : int32_t { SOUND_RATE = 44100 };

// The stereo frames that last exactly as long as videoFrames pictures at fps, rounded.
int64_t soundFramesFor(int64_t videoFrames, int32_t fps);

// Writes frames 16-bit little-endian stereo frames at SOUND_RATE to fd: the song from its
// first row, or silence when song is null. False as soon as a write fails (the reader is
// gone); stop, when set by another thread, ends it early with false too.
bool writeSoundtrack(int fd, Song* song, int64_t frames, const std::atomic<bool>* stop);

// Writes all of size bytes, across short writes and interruptions. False on an error.
bool writeAll(int fd, const void* data, size_t size);
