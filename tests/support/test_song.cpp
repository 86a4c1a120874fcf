/*
 * Builds songs out of zeroed calloc blocks. makeSongShell lays out one pattern of empty cells, one
 * instrument whose slots all start at the shared emptySample, and the default speed, tempo and
 * volume. makeSample fills a forward-looping 16-bit sample from a per-frame function. makeTestSong
 * puts a sawtooth sample into slot 0 and writes a few notes. makeCountingSong puts a long constant
 * sample there instead and swaps in the caller's tick handler, which countingSample lets a test
 * follow.
 */
#include "test_song.h"

#include <cstdlib>

#include "music/sequencer.h"
#include "music/song.h"

namespace {

Sample* makeSample(uint32_t length, int16_t (*value)(uint32_t frame)) {
    Sample* sample = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
    // Zeroed storage covers the guard area as well before writeGuardFrame fills it.
    sample->data = static_cast<int16_t*>(std::calloc(sampleStorageFrames(length), sizeof(int16_t)));
    for (uint32_t i = 0; i < length; ++i) sample->data[i] = value(i);
    sample->length = length;
    sample->loopStart = 0;
    // The loop spans the whole sample, from frame 0 to the end.
    sample->loopLength = length;
    sample->loopKind = LOOP_FORWARD;
    sample->volume = 64;
    sample->panning = 128;
    sample->bitWidth = 16;
    writeGuardFrame(sample);
    return sample;
}

Song* makeSongShell(int32_t channelCount, int32_t rowCount) {
    Song* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    song->channelCount = int16_t(channelCount);
    song->songLength = 1;
    song->orders[0] = 0;
    song->usedPatternCount = 1;
    song->patternSlotCount = 1;
    song->patterns = static_cast<Pattern*>(std::calloc(1, sizeof(Pattern)));
    song->patterns[0].rowCount = rowCount;
    song->patterns[0].cells =
        static_cast<Note*>(std::calloc(size_t(rowCount * channelCount), sizeof(Note)));
    song->instrumentCount = 1;
    song->instruments = static_cast<Instrument*>(std::calloc(1, sizeof(Instrument)));
    Instrument& instrument = song->instruments[0];
    instrument.sampleCount = 1;
    // Every slot starts at emptySample, and the callers then replace slot 0 alone.
    for (Sample*& slot : instrument.samples) slot = &emptySample;
    song->flags = XM_FLAG_LINEAR_TABLE;
    song->defaultSpeed = 6;
    song->defaultBpm = 125;
    song->defaultGlobalVolume = 64;
    song->tickHandler = processTick;
    return song;
}

int16_t sawtooth(uint32_t frame) {
    // Frame 0 gives -32000 and frame 63 gives 31000, then frame 64 wraps. The 64-frame sample
    // holds exactly one ramp.
    return int16_t(int32_t(frame % 64) * 1000 - 32000);
}

int16_t constant(uint32_t) {
    return 1000;
}

} // namespace

Song* makeTestSong() {
    Song* song = makeSongShell(2, 16);
    song->instruments[0].samples[0] = makeSample(64, sawtooth);
    Note* cells = song->patterns[0].cells;
    // Notes on both channels, a later note cut and a retrigger, so the ring changes over time.
    cells[0 * 2 + 0] = Note{49, 1, 0, 0, 0}; // C-4
    // The index is row*2+channel, so row 4, channel 1 is cell 9.
    cells[4 * 2 + 1] = Note{56, 1, 0, 0, 0}; // G-4
    cells[8 * 2 + 0] = Note{NOTE_KEY_OFF, 0, 0, 0, 0};
    cells[12 * 2 + 0] = Note{61, 1, 0, 0, 0}; // C-5
    return song;
}

Song* makeCountingSong(void (*tickHandler)(Song*)) {
    Song* song = makeSongShell(1, 64);
    // 1<<17 = 131072 frames of the constant 1000.
    song->instruments[0].samples[0] = makeSample(1u << 17, constant);
    // Replaces processTick, so ticks run the caller's code and not the pattern sequencer.
    song->tickHandler = tickHandler;
    return song;
}

const Sample* countingSample(Song* song) {
    return song->instruments[0].samples[0];
}
