#include "music/xm_loader.h"

#include <cstdlib>
#include <cstring>

#include "music/full_tick.h"
#include "music/player.h"
#include "music/sequencer.h"
#include "music/song.h"

namespace {

const char XM_SIGNATURE_TEXT[XM_SIGNATURE_SIZE + 1] = "Extended Module: ";

enum : int32_t {
    HEADER_SIZE_OFFSET = 60,
    PATTERN_HEADER_SIZE = 9,
    INSTRUMENT_NAME_AND_TYPE_SIZE = 23,
    INSTRUMENT_EXTRA_SIZE = 212, // sample header size .. fadeout
    SAMPLE_FIELDS_SIZE = 17,     // length .. relative note
    SAMPLE_SKIPPED_SIZE = 23,    // reserved byte and name
    SUPPLIED_PATTERN_ROWS = 64,
    FIRST_DATA_CHUNK = 1 << 20,
    LARGEST_DATA_CHUNK = 1 << 30,
};

enum : uint8_t {
    FILE_NOTE_KEY_OFF = 97,
    FILE_NOTE_HIGHEST = 97,
    FILE_INSTRUMENT_HIGHEST = 128,
    TYPE_FORWARD_LOOP = 1 << 0,
    TYPE_PINGPONG_LOOP = 1 << 1,
    TYPE_16_BIT = 1 << 4,
};

// Reads through the song stream and remembers the first failure, so the loader can refuse a
// truncated file instead of using bytes that were never delivered, and say why.
struct XmReader {
    SongStream* stream = nullptr;
    XmError error = XmError::NONE;
};

bool failed(const XmReader* reader) {
    return reader->error != XmError::NONE;
}

// Records why the load stops (the first reason stays) and returns false for the caller.
bool fail(XmReader* reader, XmError error) {
    if (!failed(reader)) reader->error = error;
    return false;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes actually delivered, 0..size; a hook that claims more than it was asked for counts
// as delivering nothing.
int32_t readSome(XmReader* reader, void* buffer, int32_t size) {
    if (failed(reader) || size <= 0) return 0;
    int got = streamRead(buffer, size, reader->stream);
    if (got < 0 || got > size) return 0;
    return got;
}

// All or nothing: on a short read the buffer is zeroed and the reader fails for good.
bool readBytes(XmReader* reader, void* buffer, int32_t size) {
    if (readSome(reader, buffer, size) == size && !failed(reader)) return true;
    memset(buffer, 0, static_cast<size_t>(size));
    return fail(reader, XmError::TRUNCATED);
}

uint8_t readU8(XmReader* reader) {
    uint8_t value = 0;
    readBytes(reader, &value, 1);
    return value;
}

uint16_t readU16(XmReader* reader) {
    uint8_t bytes[2];
    readBytes(reader, bytes, 2);
    return le16(bytes);
}

uint32_t readU32(XmReader* reader) {
    uint8_t bytes[4];
    readBytes(reader, bytes, 4);
    return le32(bytes);
}

// Positions wider than the hooks' 32-bit offsets cannot be reached: the reader fails.
void seekTo(XmReader* reader, int64_t position) {
    if (failed(reader)) return;
    if (position < 0 || position > INT32_MAX) {
        fail(reader, XmError::OFFSET_OUT_OF_RANGE);
        return;
    }
    streamSeek(reader->stream, static_cast<int32_t>(position), SEEK_FROM_START);
}

void seekBy(XmReader* reader, int64_t offset) {
    if (failed(reader)) return;
    if (offset < INT32_MIN || offset > INT32_MAX) {
        fail(reader, XmError::OFFSET_OUT_OF_RANGE);
        return;
    }
    streamSeek(reader->stream, static_cast<int32_t>(offset), SEEK_FROM_CURRENT);
}

// True when the file holds `size` more bytes from here; the position is kept.
bool fileHolds(XmReader* reader, int64_t size) {
    if (size <= 0) return true;
    seekBy(reader, size - 1);
    uint8_t last;
    if (!readBytes(reader, &last, 1)) return false;
    seekBy(reader, -size);
    return !failed(reader);
}

Note normaliseNote(Note cell) {
    if (cell.note == FILE_NOTE_KEY_OFF) {
        cell.note = NOTE_KEY_OFF;
    } else if (cell.note > FILE_NOTE_HIGHEST && cell.note != NOTE_KEY_OFF) {
        cell.note = NOTE_NONE;
    }
    if (cell.instrument > FILE_INSTRUMENT_HIGHEST) cell.instrument = 0;
    return cell;
}

// One cell: a mask byte naming the fields that follow, or a note byte and all four fields.
Note readCell(XmReader* reader) {
    Note cell = {};
    uint8_t first = readU8(reader);
    if (first & 0x80) {
        if (first & 0x01) cell.note = readU8(reader);
        if (first & 0x02) cell.instrument = readU8(reader);
        if (first & 0x04) cell.volumeColumn = readU8(reader);
        if (first & 0x08) cell.effect = readU8(reader);
        if (first & 0x10) cell.effectParam = readU8(reader);
    } else {
        uint8_t rest[4];
        readBytes(reader, rest, 4);
        cell.note = first;
        cell.instrument = rest[0];
        cell.volumeColumn = rest[1];
        cell.effect = rest[2];
        cell.effectParam = rest[3];
    }
    return normaliseNote(cell);
}

// Allocates an empty pattern, charging its cells to the song's budget. A pattern of no rows
// gets one empty row, since the tick engine reads row 0 of every pattern it enters.
bool allocatePattern(XmReader* reader, Pattern* pattern, int32_t rowCount, int32_t channelCount,
                     int64_t* cellBudget) {
    if (rowCount < 1) rowCount = 1;
    int64_t cells = static_cast<int64_t>(rowCount) * channelCount;
    if (cells > *cellBudget) return fail(reader, XmError::TOO_MANY_PATTERN_CELLS);
    *cellBudget -= cells;
    pattern->cells = static_cast<Note*>(calloc(static_cast<size_t>(cells), sizeof(Note)));
    if (!pattern->cells) return fail(reader, XmError::OUT_OF_MEMORY);
    pattern->rowCount = rowCount;
    return true;
}

bool readPatterns(XmReader* reader, Song* song, int32_t filePatternCount) {
    int64_t cellBudget = MAX_PATTERN_CELLS;
    for (int32_t p = 0; p < filePatternCount; p++) {
        uint8_t header[PATTERN_HEADER_SIZE];
        if (!readBytes(reader, header, PATTERN_HEADER_SIZE)) return false;
        int32_t rowCount = le16(header + 5);
        uint16_t packedSize = le16(header + 7);
        Pattern* pattern = &song->patterns[p];
        if (!allocatePattern(reader, pattern, rowCount, song->channelCount, &cellBudget)) {
            return false;
        }
        if (packedSize == 0) continue;
        int32_t cellCount = rowCount * song->channelCount;
        for (int32_t c = 0; c < cellCount; c++) {
            pattern->cells[c] = readCell(reader);
            if (failed(reader)) return false;
        }
    }
    for (int32_t p = filePatternCount; p < song->usedPatternCount; p++) {
        if (!allocatePattern(reader, &song->patterns[p], SUPPLIED_PATTERN_ROWS, song->channelCount,
                             &cellBudget)) {
            return false;
        }
    }
    return true;
}

// Keeps the loop inside the data so the guard frame at its end stays in the allocation.
// A loop with nothing left of it becomes no loop over the whole sample.
void clampLoop(Sample* sample) {
    if (sample->loopStart >= sample->length || sample->loopLength == 0) {
        sample->loopKind = LOOP_NONE;
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    } else if (sample->loopLength > sample->length - sample->loopStart) {
        sample->loopLength = sample->length - sample->loopStart;
    }
}

bool readSampleHeader(XmReader* reader, Sample* sample) {
    uint8_t fields[SAMPLE_FIELDS_SIZE];
    if (!readBytes(reader, fields, SAMPLE_FIELDS_SIZE)) return false;
    sample->length = le32(fields + 0);
    sample->loopStart = le32(fields + 4);
    sample->loopLength = le32(fields + 8);
    sample->volume = fields[12];
    sample->finetune = static_cast<int8_t>(fields[13]);
    uint8_t type = fields[14];
    sample->panning = fields[15];
    sample->relativeNote = static_cast<int8_t>(fields[16]);

    sample->loopKind = LOOP_NONE;
    if (type & TYPE_FORWARD_LOOP) sample->loopKind = LOOP_FORWARD;
    if (type & TYPE_PINGPONG_LOOP) sample->loopKind = LOOP_PINGPONG;
    sample->bitWidth = (type & TYPE_16_BIT) ? 16 : 8;
    if (sample->loopKind == LOOP_NONE) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    }
    if (sample->bitWidth == 16) {
        sample->length >>= 1;
        sample->loopStart >>= 1;
        sample->loopLength >>= 1;
    }
    if (sample->loopLength == 0) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        sample->loopKind = LOOP_NONE;
    }
    clampLoop(sample);
    seekBy(reader, SAMPLE_SKIPPED_SIZE);
    return !failed(reader);
}

// Reads up to byteCount bytes into a buffer that grows only as data arrives, so a length
// the file does not back never sizes an allocation. Null only when memory runs out; the
// bytes delivered go to *delivered.
uint8_t* readSampleBytes(XmReader* reader, uint64_t byteCount, uint64_t* delivered) {
    uint8_t* buffer = nullptr;
    uint64_t got = 0;
    while (got < byteCount) {
        uint64_t chunk = byteCount - got;
        uint64_t limit = got > FIRST_DATA_CHUNK ? got : static_cast<uint64_t>(FIRST_DATA_CHUNK);
        if (limit > LARGEST_DATA_CHUNK) limit = LARGEST_DATA_CHUNK;
        if (chunk > limit) chunk = limit;
        uint8_t* grown = static_cast<uint8_t*>(realloc(buffer, static_cast<size_t>(got + chunk)));
        if (!grown) {
            free(buffer);
            return nullptr;
        }
        buffer = grown;
        int32_t n = readSome(reader, buffer + got, static_cast<int32_t>(chunk));
        got += static_cast<uint64_t>(n);
        if (static_cast<uint64_t>(n) < chunk) break;
    }
    *delivered = got;
    return buffer;
}

// Turns raw little-endian or 8-bit bytes into length + guard frames of 16-bit data.
int16_t* widenToFrames(const uint8_t* bytes, uint64_t byteCount, uint32_t length,
                       uint8_t bitWidth) {
    int16_t* data = static_cast<int16_t*>(calloc(sampleStorageFrames(length), sizeof(int16_t)));
    if (!data) return nullptr;
    if (bitWidth == 8) {
        for (uint64_t k = 0; k < byteCount; k++) data[k] = static_cast<int16_t>(bytes[k] << 8);
        return data;
    }
    // A last odd byte is the low half of a frame whose high half the file never held.
    for (uint64_t k = 0; 2 * k < byteCount; k++) {
        uint16_t high = 2 * k + 1 < byteCount ? bytes[2 * k + 1] : 0;
        data[k] = static_cast<int16_t>(bytes[2 * k] | (high << 8));
    }
    return data;
}

void deltaDecode(Sample* sample) {
    uint16_t sum = 0;
    for (uint32_t k = 0; k < sample->length; k++) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(sample->data[k]));
        sample->data[k] = static_cast<int16_t>(sum);
    }
}

// One sample's data: from the client's sample loader or from the file, then widened to
// 16 bits, delta-decoded (file data only) and given its guard frame. Data cut short by the
// end of the file is kept as far as it goes: the sample shrinks to the frames present.
bool readSampleData(XmReader* reader, Song* song, Sample* sample, int32_t instrument,
                    int32_t sampleNumber) {
    if (sample->length == 0) return true;
    uint32_t bytesPerFrame = sample->bitWidth / 8;
    uint64_t byteCount = static_cast<uint64_t>(sample->length) * bytesPerFrame;
    if (song->sampleLoader) {
        // The client fills the buffer, but the file must still hold what is skipped.
        if (byteCount > INT32_MAX - 16) return fail(reader, XmError::SAMPLE_TOO_LARGE);
        if (!fileHolds(reader, static_cast<int64_t>(byteCount))) return false;
        size_t bufferSize = size_t(sampleStorageFrames(sample->length)) * sizeof(int16_t);
        uint8_t* buffer = static_cast<uint8_t*>(calloc(bufferSize, 1));
        if (!buffer) return fail(reader, XmError::OUT_OF_MEMORY);
        song->sampleLoader(buffer, static_cast<int32_t>(byteCount), sample->bitWidth, instrument,
                           sampleNumber);
        sample->data = widenToFrames(buffer, byteCount, sample->length, sample->bitWidth);
        free(buffer);
        if (!sample->data) return fail(reader, XmError::OUT_OF_MEMORY);
        seekBy(reader, static_cast<int64_t>(byteCount));
    } else {
        uint64_t delivered = 0;
        uint8_t* buffer = readSampleBytes(reader, byteCount, &delivered);
        if (!buffer) return fail(reader, XmError::OUT_OF_MEMORY);
        if (delivered < byteCount) {
            sample->length = static_cast<uint32_t>((delivered + bytesPerFrame - 1) / bytesPerFrame);
            clampLoop(sample);
        }
        if (sample->length > 0) {
            sample->data = widenToFrames(buffer, delivered, sample->length, sample->bitWidth);
        }
        free(buffer);
        if (sample->length > 0 && !sample->data) return fail(reader, XmError::OUT_OF_MEMORY);
        if (sample->data) deltaDecode(sample);
    }
    if (!sample->data) return true;
    sample->bitWidth = 16;
    writeGuardFrame(sample);
    addFloatFrames(sample);
    return !failed(reader);
}

bool readInstrument(XmReader* reader, Song* song, int32_t index) {
    Instrument* instrument = &song->instruments[index];
    int64_t start = streamTell(reader->stream);
    uint32_t headerSize = readU32(reader);
    seekBy(reader, INSTRUMENT_NAME_AND_TYPE_SIZE);
    uint16_t sampleCount = readU16(reader);
    if (failed(reader)) return false;
    if (sampleCount > MAX_SAMPLES_PER_INSTRUMENT) return fail(reader, XmError::TOO_MANY_SAMPLES);
    // Own slots stay null until their sample exists, so freeSong never meets the empty
    // sample among them if the load stops half-way.
    instrument->sampleCount = sampleCount;
    for (int32_t j = sampleCount; j < MAX_INSTRUMENT_SAMPLES; j++) {
        instrument->samples[j] = &emptySample;
    }
    if (sampleCount == 0) {
        seekTo(reader, start + headerSize);
        return !failed(reader);
    }

    uint8_t extra[INSTRUMENT_EXTRA_SIZE];
    if (!readBytes(reader, extra, INSTRUMENT_EXTRA_SIZE)) return false;
    memcpy(instrument->sampleMap, extra + 4, NOTES_PER_INSTRUMENT);
    instrument->fadeout = static_cast<uint16_t>(le16(extra + INSTRUMENT_EXTRA_SIZE - 2) * 2);
    // The sample headers begin where the stated header size ends, also when that lies
    // before the end of the fields just read; every instrument still moves the stream on by
    // its sample headers, so a small size cannot make the loader go round in place.
    seekTo(reader, start + headerSize);

    for (int32_t j = 0; j < sampleCount; j++) {
        Sample* sample = static_cast<Sample*>(calloc(1, sizeof(Sample)));
        if (!sample) return fail(reader, XmError::OUT_OF_MEMORY);
        instrument->samples[j] = sample;
        if (!readSampleHeader(reader, sample)) return false;
    }
    for (int32_t j = 0; j < sampleCount; j++) {
        if (!readSampleData(reader, song, instrument->samples[j], index, j)) return false;
    }
    return true;
}

bool readSong(XmReader* reader, Song* song) {
    char signature[XM_SIGNATURE_SIZE];
    seekTo(reader, 0);
    if (!readBytes(reader, signature, XM_SIGNATURE_SIZE)) return false;
    if (memcmp(signature, XM_SIGNATURE_TEXT, XM_SIGNATURE_SIZE) != 0) {
        return fail(reader, XmError::BAD_SIGNATURE);
    }

    song->tickHandler = song->rules == SongRules::FULL ? processFullTick : processTick;
    song->defaultGlobalVolume = 64;
    seekTo(reader, HEADER_SIZE_OFFSET);
    uint32_t headerSize = readU32(reader);
    uint8_t fields[16];
    readBytes(reader, fields, sizeof fields);
    readBytes(reader, song->orders, MAX_ORDERS);
    if (failed(reader)) return false;
    song->songLength = static_cast<int16_t>(le16(fields + 0));
    song->restartPosition = static_cast<int16_t>(le16(fields + 2));
    song->channelCount = static_cast<int16_t>(le16(fields + 4));
    int32_t filePatternCount = le16(fields + 6);
    song->instrumentCount = static_cast<int16_t>(le16(fields + 8));
    song->flags = le16(fields + 10);
    song->defaultSpeed = static_cast<int16_t>(le16(fields + 12));
    song->defaultBpm = static_cast<int16_t>(le16(fields + 14));

    // The model holds at most MAX_CHANNELS channels and 256 orders; a song needs at least one of each.
    if (song->channelCount < 1 || song->channelCount > MAX_CHANNELS) {
        return fail(reader, XmError::BAD_CHANNEL_COUNT);
    }
    if (song->songLength < 1 || song->songLength > MAX_ORDERS) {
        return fail(reader, XmError::BAD_SONG_LENGTH);
    }
    if (song->instrumentCount < 0) return fail(reader, XmError::TOO_MANY_INSTRUMENTS);
    if (song->restartPosition < 0 || song->restartPosition >= song->songLength) {
        song->restartPosition = 0;
    }
    seekTo(reader, HEADER_SIZE_OFFSET + static_cast<int64_t>(headerSize));

    song->usedPatternCount = 0;
    for (int32_t i = 0; i < song->songLength; i++) {
        if (song->orders[i] >= song->usedPatternCount) song->usedPatternCount = song->orders[i] + 1;
    }
    int32_t slots =
        filePatternCount > song->usedPatternCount ? filePatternCount : song->usedPatternCount;
    song->patterns = static_cast<Pattern*>(calloc(static_cast<size_t>(slots) + 1, sizeof(Pattern)));
    if (!song->patterns) return fail(reader, XmError::OUT_OF_MEMORY);
    song->patternSlotCount = slots;
    if (!readPatterns(reader, song, filePatternCount)) return false;

    if (song->instrumentCount == 0) return true;
    song->instruments = static_cast<Instrument*>(
        calloc(static_cast<size_t>(song->instrumentCount), sizeof(Instrument)));
    if (!song->instruments) return fail(reader, XmError::OUT_OF_MEMORY);
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        if (!readInstrument(reader, song, i)) return false;
    }
    return true;
}

} // namespace

const char* xmErrorText(XmError error) {
    switch (error) {
    case XmError::NONE: return "no error";
    case XmError::CANNOT_OPEN: return "cannot open the file";
    case XmError::TRUNCATED: return "the file ends too early (truncated)";
    case XmError::BAD_SIGNATURE: return "not an XM module (no \"Extended Module: \" signature)";
    case XmError::BAD_CHANNEL_COUNT: return "channel count outside 1..32";
    case XmError::BAD_SONG_LENGTH: return "song length outside 1..256";
    case XmError::TOO_MANY_INSTRUMENTS: return "more than 32767 instruments";
    case XmError::TOO_MANY_PATTERN_CELLS: return "patterns too large in all (rows x channels)";
    case XmError::TOO_MANY_SAMPLES: return "an instrument with more than 16 samples";
    case XmError::OFFSET_OUT_OF_RANGE: return "a header size points beyond 2 GiB";
    case XmError::SAMPLE_TOO_LARGE: return "a sample of 2 GiB or more";
    case XmError::OUT_OF_MEMORY: return "out of memory";
    }
    return "unknown error";
}

bool readXm(Song* song, SongStream* stream, XmError* error) {
    XmReader reader;
    reader.stream = stream;
    bool read = readSong(&reader, song);
    // Every path that returns false has recorded its reason through fail or a short read.
    if (error) *error = read ? XmError::NONE : reader.error;
    return read;
}
