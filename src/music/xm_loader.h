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

// Why a file was refused: one value per check the loader makes.
enum class XmError {
    NONE,
    CANNOT_OPEN,            // loadSong only: no path, no file hooks, or the open hook failed
    TRUNCATED,              // the file ends before a part the loader must read
    BAD_SIGNATURE,          // the first 17 bytes are not "Extended Module: "
    BAD_CHANNEL_COUNT,      // not 1..MAX_CHANNELS
    BAD_SONG_LENGTH,        // not 1..MAX_ORDERS
    TOO_MANY_INSTRUMENTS,   // an instrument count of 32768 or more
    TOO_MANY_PATTERN_CELLS, // rows x channels of all patterns beyond MAX_PATTERN_CELLS
    TOO_MANY_SAMPLES, // more than MAX_SAMPLES_PER_INSTRUMENT (full rules: MAX_INSTRUMENT_SAMPLES)
    OFFSET_OUT_OF_RANGE, // a header size points beyond what 32-bit file offsets reach
    SAMPLE_TOO_LARGE,    // sample data a sample loader cannot be handed (2 GiB or more)
    OUT_OF_MEMORY,
};

// A short lower-case description of the reason, for messages; never null.
const char* xmErrorText(XmError error);

// Fills the zero-filled song (only sampleLoader and rules set) from the stream, for the song's
// rules; false when the file
// is refused, with the reason in *error when error is not null (NONE on success). On false
// the song may be partly filled and the caller releases it with freeSong. The stream is
// left where reading stopped, never closed here.
bool readXm(Song* song, SongStream* stream, XmError* error = nullptr);
