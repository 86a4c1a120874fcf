// libFuzzer target: any bytes through loadSong and readXm, with and without a sample loader,
// for the demo's rules and the full ones.
// Whatever loads must hold together: every order names a pattern, every loop and guard
// frame lies inside its sample's data.
#include <cstdint>
#include <initializer_list>

#include "memory_file.h"
#include "music/player.h"
#include "music/song.h"

namespace {

// __builtin_trap stops the process even in builds where assert is compiled out, so the fuzzer
// records the input.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkSong(const Song* song) {
    check(song->channelCount >= 1 && song->channelCount <= MAX_CHANNELS);
    check(song->songLength >= 1 && song->songLength <= MAX_ORDERS);
    check(song->restartPosition >= 0 && song->restartPosition < song->songLength);
    for (int32_t i = 0; i < song->songLength; i++) check(song->orders[i] < song->patternSlotCount);
    // Volatile, so the reads of the first and last cells and of the last guard frame are really
    // done and an out-of-range read is reached.
    volatile uint32_t sum = 0;
    for (int32_t p = 0; p < song->patternSlotCount; p++) {
        const Pattern& pattern = song->patterns[p];
        check(pattern.rowCount >= 1 && pattern.cells != nullptr);
        // The cells are rowCount rows of channelCount each. For 64 rows of 8 channels, the last
        // index is 511.
        int32_t last = pattern.rowCount * song->channelCount - 1;
        sum = sum + pattern.cells[0].note + pattern.cells[last].effectParam;
    }
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        const Instrument& instrument = song->instruments[i];
        int32_t limit = song->rules == SongRules::FULL ? int32_t(MAX_INSTRUMENT_SAMPLES)
                                                       : int32_t(MAX_SAMPLES_PER_INSTRUMENT);
        check(instrument.sampleCount >= 0 && instrument.sampleCount <= limit);
        check(instrument.volumeEnvelope.pointCount <= ENVELOPE_POINTS);
        check(instrument.panningEnvelope.pointCount <= ENVELOPE_POINTS);
        // Every slot up to MAX_INSTRUMENT_SAMPLES is checked, not just sampleCount, so each must
        // hold a Sample. An empty one has length 0, no data and no loop.
        for (int32_t j = 0; j < MAX_INSTRUMENT_SAMPLES; j++) {
            const Sample* sample = instrument.samples[j];
            check(sample != nullptr);
            if (sample->length == 0) {
                check(sample->data == nullptr && sample->loopLength == 0);
                continue;
            }
            check(sample->loopLength > 0);
            // Widened to 64 bits so that loopStart + loopLength cannot wrap past the check.
            check(uint64_t{sample->loopStart} + sample->loopLength <= sample->length);
            // The last guard frame is at length + SAMPLE_GUARD_FRAMES - 1, so the data must reach
            // that far past the sample's length.
            sum =
                sum + static_cast<uint16_t>(sample->data[sample->length + SAMPLE_GUARD_FRAMES - 1]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (SongRules rules : {SongRules::DEMO, SongRules::FULL}) {
        // Re-served before each load so the hooks point at this input and each load reads from the
        // start.
        serveMemoryFile(data, size);
        Song* song = loadSong("fuzz.xm", sampleLoaderFor(data, size), nullptr, rules);
        if (song) checkSong(song);
        freeSong(song);
    }
    return 0;
}
