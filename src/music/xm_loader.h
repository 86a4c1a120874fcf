// The XM loader: turns an XM file, read through a SongStream, into a Song.
#pragma once

#include <cstdint>

struct Song;
struct SongStream;

enum : int32_t {
    // Sum of rows x channels over all patterns of one song. Far above what trackers write
    // (256 patterns of 256 rows of 32 channels is 2^21), and it stops a small file from
    // asking for gigabytes of empty rows.
    MAX_PATTERN_CELLS = 1 << 24,
    XM_SIGNATURE_SIZE = 17,
};

// Fills the zero-filled song (only sampleLoader set) from the stream; false when the file
// is refused. On false the song may be partly filled and the caller releases it with
// freeSong. The stream is left where reading stopped, never closed here.
bool readXm(Song* song, SongStream* stream);
