// libFuzzer target: any bytes through loadSong and readXm, with and without a sample loader.
// Whatever loads must hold together: every order names a pattern, every loop and guard
// frame lies inside its sample's data.
#include <cstdint>
#include <cstring>

#include "music/player.h"
#include "music/song.h"

namespace {

struct FuzzFile {
    const uint8_t* bytes;
    int64_t size;
    int64_t position;
};

FuzzFile fuzzFile;

void* fuzzOpen(const char*) {
    fuzzFile.position = 0;
    return &fuzzFile;
}

int fuzzClose(void*) {
    return 0;
}

int fuzzRead(void* buffer, int32_t size, void* handle) {
    FuzzFile* file = static_cast<FuzzFile*>(handle);
    int64_t available = file->size - file->position;
    if (size <= 0 || available <= 0) return 0;
    int64_t n = size < available ? size : available;
    memcpy(buffer, file->bytes + file->position, static_cast<size_t>(n));
    file->position += n;
    return static_cast<int>(n);
}

int fuzzSeek(void* handle, int32_t offset, int32_t origin) {
    FuzzFile* file = static_cast<FuzzFile*>(handle);
    int64_t target = (origin == SEEK_FROM_CURRENT ? file->position : 0) + offset;
    if (target < 0) return -1;
    file->position = target;
    return 0;
}

int32_t fuzzTell(void* handle) {
    return static_cast<int32_t>(static_cast<FuzzFile*>(handle)->position);
}

// Fills the whole buffer it is promised, so a short allocation shows under AddressSanitizer.
void fillingLoader(void* buffer, int32_t byteCount, int32_t, int32_t, int32_t) {
    memset(buffer, 0x5A, static_cast<size_t>(byteCount) + 16);
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkSong(const Song* song) {
    check(song->channelCount >= 1 && song->channelCount <= MAX_CHANNELS);
    check(song->songLength >= 1 && song->songLength <= MAX_ORDERS);
    check(song->restartPosition >= 0 && song->restartPosition < song->songLength);
    for (int32_t i = 0; i < song->songLength; i++) check(song->orders[i] < song->patternSlotCount);
    volatile uint32_t sum = 0;
    for (int32_t p = 0; p < song->patternSlotCount; p++) {
        const Pattern& pattern = song->patterns[p];
        check(pattern.rowCount >= 1 && pattern.cells != nullptr);
        int32_t last = pattern.rowCount * song->channelCount - 1;
        sum = sum + pattern.cells[0].note + pattern.cells[last].effectParam;
    }
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        const Instrument& instrument = song->instruments[i];
        check(instrument.sampleCount >= 0 && instrument.sampleCount <= MAX_SAMPLES_PER_INSTRUMENT);
        for (int32_t j = 0; j < MAX_SAMPLES_PER_INSTRUMENT; j++) {
            const Sample* sample = instrument.samples[j];
            check(sample != nullptr);
            if (sample->length == 0) {
                check(sample->data == nullptr && sample->loopLength == 0);
                continue;
            }
            check(sample->loopLength > 0);
            check(uint64_t{sample->loopStart} + sample->loopLength <= sample->length);
            sum =
                sum + static_cast<uint16_t>(sample->data[sample->length + SAMPLE_GUARD_FRAMES - 1]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzFile = FuzzFile{data, static_cast<int64_t>(size), 0};
    setFileHooks(fuzzOpen, fuzzClose, fuzzRead, fuzzSeek, fuzzTell);
    // The separator byte after the module name chooses the sample-data path.
    SampleLoader loader = size > 37 && (data[37] & 1) ? fillingLoader : nullptr;
    Song* song = loadSong("fuzz.xm", loader);
    if (song) checkSong(song);
    freeSong(song);
    return 0;
}
