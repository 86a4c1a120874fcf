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
    VERSION_OFFSET = 58,
    HEADER_SIZE_OFFSET = 60,
    PATTERN_HEADER_SIZE = 9,
    PATTERN_HEADER_SIZE_1_02 = 8, // a one-byte row count, less one
    FULL_EMPTY_PATTERN_ROWS = 64, // a pattern of no rows under the full rules
    PATTERN_CHUNK = 1 << 16,      // covers any packed size the header can state
    INSTRUMENT_NAME_AND_TYPE_SIZE = 23,
    INSTRUMENT_EXTRA_SIZE = 212, // sample header size .. fadeout
    SAMPLE_FIELDS_SIZE = 17,     // length .. relative note
    SAMPLE_SKIPPED_SIZE = 23,    // reserved byte and name
    SAMPLE_NAME_SIZE = 22,
    ADPCM_TABLE_SIZE = 16,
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
    CODING_ADPCM = 0xAD, // the sample header's reserved byte: ModPlug's 4-bit ADPCM
};

enum : uint16_t {
    VERSION_1_02 = 0x0102,
    VERSION_1_04 = 0x0104, // older files put the instruments before the patterns
};

// Where the instrument header's fields lie in the bytes after its sample count.
enum : int32_t {
    EXTRA_SAMPLE_MAP = 4,
    EXTRA_VOLUME_POINTS = 100,
    EXTRA_PANNING_POINTS = 148,
    EXTRA_VOLUME_COUNT = 196,
    EXTRA_PANNING_COUNT = 197,
    EXTRA_VOLUME_SUSTAIN = 198, // then loop start and loop end
    EXTRA_PANNING_SUSTAIN = 201,
    EXTRA_VOLUME_FLAGS = 204,
    EXTRA_PANNING_FLAGS = 205,
    EXTRA_VIBRATO = 206, // type, sweep, depth, rate
    EXTRA_FADEOUT = 210,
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

// Packed pattern bytes taken from a buffer instead of a read per byte. With a reader, the
// buffer refills from the stream as the cells need it (first by the size the header states)
// and a stream that runs dry fails the reader; without one, the buffer holds a pattern's
// whole packed data and bytes past its end read as zero.
struct ByteSource {
    XmReader* reader;
    uint8_t* buffer; // PATTERN_CHUNK bytes
    int32_t position;
    int32_t length;
    int32_t nextRead; // bytes the next refill asks for
};

uint8_t nextByte(ByteSource* source) {
    if (source->position == source->length) {
        if (!source->reader) return 0;
        source->position = 0;
        source->length = readSome(source->reader, source->buffer, source->nextRead);
        source->nextRead = PATTERN_CHUNK;
        if (source->length == 0) {
            fail(source->reader, XmError::TRUNCATED);
            return 0;
        }
    }
    return source->buffer[source->position++];
}

// One cell: a mask byte naming the fields that follow, or a note byte and all four fields.
Note readCell(ByteSource* source) {
    Note cell = {};
    uint8_t first = nextByte(source);
    if (first & 0x80) {
        if (first & 0x01) cell.note = nextByte(source);
        if (first & 0x02) cell.instrument = nextByte(source);
        if (first & 0x04) cell.volumeColumn = nextByte(source);
        if (first & 0x08) cell.effect = nextByte(source);
        if (first & 0x10) cell.effectParam = nextByte(source);
    } else {
        cell.note = first;
        cell.instrument = nextByte(source);
        cell.volumeColumn = nextByte(source);
        cell.effect = nextByte(source);
        cell.effectParam = nextByte(source);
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

// The demo's rules: a 9-byte header and then as many bytes as the cells take, whatever
// size the header states.
bool readDemoPatternCells(XmReader* reader, Pattern* pattern, int32_t cellCount,
                          uint16_t packedSize, uint8_t* buffer) {
    ByteSource source = {reader, buffer, 0, 0, packedSize};
    for (int32_t c = 0; c < cellCount; c++) {
        pattern->cells[c] = readCell(&source);
        if (failed(reader)) return false;
    }
    // What was read past the last cell belongs to whatever follows.
    if (source.position < source.length) seekBy(reader, source.position - source.length);
    return !failed(reader);
}

// The full rules, as the peers read patterns: the stated packed size is the pattern's data;
// a cell that runs past it reads zeros there, and cells after it stay empty.
bool readFullPatternCells(XmReader* reader, Pattern* pattern, int32_t cellCount,
                          uint16_t packedSize, uint8_t* buffer) {
    if (!readBytes(reader, buffer, packedSize)) return false;
    ByteSource source = {nullptr, buffer, 0, packedSize, 0};
    for (int32_t c = 0; c < cellCount && source.position < source.length; c++) {
        pattern->cells[c] = readCell(&source);
    }
    return true;
}

// A pattern header. The full rules take the data to begin where the header's own length
// field says (the fields at their fixed places even when it says less), and version 1.02's
// shorter header with its row count less one; no rows there means 64, as the peers read it.
bool readPatternHeader(XmReader* reader, const Song* song, uint16_t version, int32_t* rowCount,
                       uint16_t* packedSize) {
    uint8_t header[PATTERN_HEADER_SIZE];
    if (song->rules != SongRules::FULL) {
        if (!readBytes(reader, header, PATTERN_HEADER_SIZE)) return false;
        *rowCount = le16(header + 5);
        *packedSize = le16(header + 7);
        return true;
    }
    int64_t start = streamTell(reader->stream);
    bool shortHeader = version == VERSION_1_02;
    if (!readBytes(reader, header, shortHeader ? PATTERN_HEADER_SIZE_1_02 : PATTERN_HEADER_SIZE)) {
        return false;
    }
    *rowCount = shortHeader ? header[5] + 1 : le16(header + 5);
    *packedSize = le16(header + (shortHeader ? 6 : 7));
    if (*rowCount == 0) *rowCount = FULL_EMPTY_PATTERN_ROWS;
    seekTo(reader, start + le32(header));
    return !failed(reader);
}

bool readPatterns(XmReader* reader, Song* song, int32_t filePatternCount, uint16_t version) {
    int64_t cellBudget = MAX_PATTERN_CELLS;
    uint8_t* buffer = static_cast<uint8_t*>(malloc(PATTERN_CHUNK));
    if (!buffer) return fail(reader, XmError::OUT_OF_MEMORY);
    bool full = song->rules == SongRules::FULL;
    for (int32_t p = 0; p < filePatternCount && !failed(reader); p++) {
        int32_t rowCount = 0;
        uint16_t packedSize = 0;
        if (!readPatternHeader(reader, song, version, &rowCount, &packedSize)) break;
        Pattern* pattern = &song->patterns[p];
        if (!allocatePattern(reader, pattern, rowCount, song->channelCount, &cellBudget)) break;
        if (packedSize == 0) continue;
        int32_t cellCount = rowCount * song->channelCount;
        if (full) {
            readFullPatternCells(reader, pattern, cellCount, packedSize, buffer);
        } else {
            readDemoPatternCells(reader, pattern, cellCount, packedSize, buffer);
        }
    }
    free(buffer);
    for (int32_t p = filePatternCount; p < song->usedPatternCount && !failed(reader); p++) {
        allocatePattern(reader, &song->patterns[p], SUPPLIED_PATTERN_ROWS, song->channelCount,
                        &cellBudget);
    }
    return !failed(reader);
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

// How a sample's data lies in the file, kept from its header to its data (which the older
// layout puts after the patterns).
struct SampleSource {
    uint32_t fileBytes; // the header's length field as written
    bool adpcm;
};

// Bytes the sample's data takes in the file under the full rules.
uint64_t fileSpan(const SampleSource* source) {
    if (source->adpcm) {
        return source->fileBytes ? ADPCM_TABLE_SIZE + (uint64_t{source->fileBytes} + 1) / 2 : 0;
    }
    return source->fileBytes;
}

// The full rules read the header's reserved byte too: ModPlug marks its ADPCM samples there,
// which exist in 8 bits only.
bool readSampleHeader(XmReader* reader, const Song* song, Sample* sample, SampleSource* source) {
    bool full = song->rules == SongRules::FULL;
    uint8_t fields[SAMPLE_FIELDS_SIZE + 1];
    if (!readBytes(reader, fields, full ? SAMPLE_FIELDS_SIZE + 1 : SAMPLE_FIELDS_SIZE)) {
        return false;
    }
    sample->length = le32(fields + 0);
    sample->loopStart = le32(fields + 4);
    sample->loopLength = le32(fields + 8);
    sample->volume = fields[12];
    sample->finetune = static_cast<int8_t>(fields[13]);
    uint8_t type = fields[14];
    sample->panning = fields[15];
    sample->relativeNote = static_cast<int8_t>(fields[16]);
    source->fileBytes = sample->length;
    source->adpcm = full && fields[SAMPLE_FIELDS_SIZE] == CODING_ADPCM && !(type & TYPE_16_BIT);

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
    seekBy(reader, full ? SAMPLE_NAME_SIZE : SAMPLE_SKIPPED_SIZE);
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

// The client's sample loader fills the data; the file must still hold the fileBytes that
// are skipped.
bool readClientSample(XmReader* reader, Song* song, Sample* sample, uint64_t fileBytes,
                      int32_t instrument, int32_t sampleNumber) {
    uint64_t byteCount = static_cast<uint64_t>(sample->length) * (sample->bitWidth / 8);
    if (byteCount > INT32_MAX - 16) return fail(reader, XmError::SAMPLE_TOO_LARGE);
    if (!fileHolds(reader, static_cast<int64_t>(fileBytes))) return false;
    size_t bufferSize = size_t(sampleStorageFrames(sample->length)) * sizeof(int16_t);
    uint8_t* buffer = static_cast<uint8_t*>(calloc(bufferSize, 1));
    if (!buffer) return fail(reader, XmError::OUT_OF_MEMORY);
    song->sampleLoader(buffer, static_cast<int32_t>(byteCount), sample->bitWidth, instrument,
                       sampleNumber);
    sample->data = widenToFrames(buffer, byteCount, sample->length, sample->bitWidth);
    free(buffer);
    if (!sample->data) return fail(reader, XmError::OUT_OF_MEMORY);
    seekBy(reader, static_cast<int64_t>(fileBytes));
    return !failed(reader);
}

// Delta-coded data from the file. Data cut short by the end of the file is kept as far as
// it goes: the sample shrinks to the frames present.
bool readFileSample(XmReader* reader, Sample* sample) {
    uint32_t bytesPerFrame = sample->bitWidth / 8;
    uint64_t byteCount = static_cast<uint64_t>(sample->length) * bytesPerFrame;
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
    return true;
}

// ModPlug's ADPCM: 16 signed steps, then one 4-bit step index per frame (low nibble first),
// each frame the previous one plus its step. Cut short like delta data.
bool readAdpcmSample(XmReader* reader, Sample* sample) {
    uint64_t byteCount = ADPCM_TABLE_SIZE + (static_cast<uint64_t>(sample->length) + 1) / 2;
    uint64_t delivered = 0;
    uint8_t* buffer = readSampleBytes(reader, byteCount, &delivered);
    if (!buffer) return fail(reader, XmError::OUT_OF_MEMORY);
    uint64_t frames = delivered > ADPCM_TABLE_SIZE ? 2 * (delivered - ADPCM_TABLE_SIZE) : 0;
    if (frames < sample->length) {
        sample->length = static_cast<uint32_t>(frames);
        clampLoop(sample);
    }
    if (sample->length > 0) {
        sample->data =
            static_cast<int16_t*>(calloc(sampleStorageFrames(sample->length), sizeof(int16_t)));
    }
    if (sample->length > 0 && !sample->data) {
        free(buffer);
        return fail(reader, XmError::OUT_OF_MEMORY);
    }
    uint8_t value = 0;
    for (uint32_t k = 0; k < sample->length; k++) {
        uint8_t packed = buffer[ADPCM_TABLE_SIZE + k / 2];
        uint8_t index = (k & 1) ? packed >> 4 : packed & 0x0F;
        value = static_cast<uint8_t>(value + buffer[index]);
        sample->data[k] = static_cast<int16_t>(value << 8);
    }
    free(buffer);
    return true;
}

// Decoded data is 16 bits wide, with its guard frame and float copy.
bool finishSample(XmReader* reader, Sample* sample) {
    if (!sample->data) return true;
    sample->bitWidth = 16;
    writeGuardFrame(sample);
    addFloatFrames(sample);
    return !failed(reader);
}

// One sample's data for the demo's rules: from the client's sample loader or from the file.
bool readDemoSampleData(XmReader* reader, Song* song, Sample* sample, int32_t instrument,
                        int32_t sampleNumber) {
    if (sample->length == 0) return true;
    uint64_t byteCount = static_cast<uint64_t>(sample->length) * (sample->bitWidth / 8);
    bool read = song->sampleLoader
                    ? readClientSample(reader, song, sample, byteCount, instrument, sampleNumber)
                    : readFileSample(reader, sample);
    return read && finishSample(reader, sample);
}

// One sample's data for the full rules. The next data begins where the header's byte count
// ends, also when a 16-bit sample states an odd one. Where the file ends before data a
// sample loader would replace, the sample is left empty instead of refusing the song.
bool readFullSampleData(XmReader* reader, Song* song, Sample* sample, const SampleSource* source,
                        int32_t instrument, int32_t sampleNumber) {
    int64_t start = streamTell(reader->stream);
    uint64_t span = fileSpan(source);
    if (sample->length > 0) {
        bool read = false;
        if (song->sampleLoader) {
            read = readClientSample(reader, song, sample, span, instrument, sampleNumber);
            if (!read && reader->error == XmError::TRUNCATED) {
                reader->error = XmError::NONE;
                sample->length = sample->loopStart = sample->loopLength = 0;
                sample->loopKind = LOOP_NONE;
                read = true;
            }
        } else {
            read = source->adpcm ? readAdpcmSample(reader, sample) : readFileSample(reader, sample);
        }
        if (!read || !finishSample(reader, sample)) return false;
    }
    seekTo(reader, start + static_cast<int64_t>(span));
    return !failed(reader);
}

void readEnvelope(const uint8_t* extra, int32_t points, int32_t count, int32_t sustain,
                  int32_t flags, Envelope* envelope) {
    for (int32_t i = 0; i < ENVELOPE_POINTS; i++) {
        envelope->tick[i] = le16(extra + points + 4 * i);
        envelope->value[i] = le16(extra + points + 4 * i + 2);
    }
    uint8_t pointCount = extra[count];
    envelope->pointCount = pointCount > ENVELOPE_POINTS ? uint8_t{ENVELOPE_POINTS} : pointCount;
    envelope->sustainPoint = extra[sustain];
    envelope->loopStart = extra[sustain + 1];
    envelope->loopEnd = extra[sustain + 2];
    envelope->flags = extra[flags];
}

// The fields after the sample count for the full rules: those the stated header size
// leaves out read as zero, as the peers take a stripped header.
bool readFullInstrumentFields(XmReader* reader, Instrument* instrument, uint32_t headerSize) {
    uint8_t extra[INSTRUMENT_EXTRA_SIZE] = {};
    int64_t present = static_cast<int64_t>(headerSize) - (4 + INSTRUMENT_NAME_AND_TYPE_SIZE + 2);
    if (present > INSTRUMENT_EXTRA_SIZE) present = INSTRUMENT_EXTRA_SIZE;
    if (present > 0 && !readBytes(reader, extra, static_cast<int32_t>(present))) return false;
    memcpy(instrument->sampleMap, extra + EXTRA_SAMPLE_MAP, NOTES_PER_INSTRUMENT);
    readEnvelope(extra, EXTRA_VOLUME_POINTS, EXTRA_VOLUME_COUNT, EXTRA_VOLUME_SUSTAIN,
                 EXTRA_VOLUME_FLAGS, &instrument->volumeEnvelope);
    readEnvelope(extra, EXTRA_PANNING_POINTS, EXTRA_PANNING_COUNT, EXTRA_PANNING_SUSTAIN,
                 EXTRA_PANNING_FLAGS, &instrument->panningEnvelope);
    instrument->vibratoType = extra[EXTRA_VIBRATO];
    instrument->vibratoSweep = extra[EXTRA_VIBRATO + 1];
    instrument->vibratoDepth = extra[EXTRA_VIBRATO + 2];
    instrument->vibratoRate = extra[EXTRA_VIBRATO + 3];
    instrument->fadeout = static_cast<uint16_t>(le16(extra + EXTRA_FADEOUT) * 2);
    return true;
}

// The instrument header and its sample headers; sources gets each sample's place in the file.
bool readInstrumentHeaders(XmReader* reader, Song* song, int32_t index, SampleSource* sources) {
    Instrument* instrument = &song->instruments[index];
    bool full = song->rules == SongRules::FULL;
    int64_t start = streamTell(reader->stream);
    uint32_t headerSize = readU32(reader);
    seekBy(reader, INSTRUMENT_NAME_AND_TYPE_SIZE);
    uint16_t sampleCount = readU16(reader);
    if (failed(reader)) return false;
    if (sampleCount > (full ? MAX_INSTRUMENT_SAMPLES : MAX_SAMPLES_PER_INSTRUMENT)) {
        return fail(reader, XmError::TOO_MANY_SAMPLES);
    }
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

    if (full) {
        if (!readFullInstrumentFields(reader, instrument, headerSize)) return false;
    } else {
        uint8_t extra[INSTRUMENT_EXTRA_SIZE];
        if (!readBytes(reader, extra, INSTRUMENT_EXTRA_SIZE)) return false;
        memcpy(instrument->sampleMap, extra + EXTRA_SAMPLE_MAP, NOTES_PER_INSTRUMENT);
        instrument->fadeout = static_cast<uint16_t>(le16(extra + EXTRA_FADEOUT) * 2);
    }
    // The sample headers begin where the stated header size ends, also when that lies
    // before the end of the fields just read; every instrument still moves the stream on by
    // its sample headers, so a small size cannot make the loader go round in place. They
    // are 40 bytes each whatever the header's sample header size says, as the peers read
    // them.
    seekTo(reader, start + headerSize);

    for (int32_t j = 0; j < sampleCount; j++) {
        Sample* sample = static_cast<Sample*>(calloc(1, sizeof(Sample)));
        if (!sample) return fail(reader, XmError::OUT_OF_MEMORY);
        instrument->samples[j] = sample;
        if (!readSampleHeader(reader, song, sample, &sources[j])) return false;
    }
    return true;
}

bool readInstrumentData(XmReader* reader, Song* song, int32_t index, const SampleSource* sources) {
    Instrument* instrument = &song->instruments[index];
    for (int32_t j = 0; j < instrument->sampleCount; j++) {
        bool read =
            song->rules == SongRules::FULL
                ? readFullSampleData(reader, song, instrument->samples[j], &sources[j], index, j)
                : readDemoSampleData(reader, song, instrument->samples[j], index, j);
        if (!read) return false;
    }
    return true;
}

// Frees what an instrument has and leaves it without samples, as a file that ends before it
// leaves it under the full rules.
void clearInstrument(Instrument* instrument) {
    for (int32_t j = 0; j < instrument->sampleCount; j++) {
        Sample* sample = instrument->samples[j];
        if (!sample) continue;
        free(sample->data);
        free(sample->floatData);
        free(sample);
    }
    memset(instrument, 0, sizeof *instrument);
    for (Sample*& slot : instrument->samples) slot = &emptySample;
}

// The current layout: each instrument's headers, then its data. Under the full rules a file
// that ends inside an instrument's headers leaves that instrument and all after it empty.
bool readInstruments(XmReader* reader, Song* song) {
    SampleSource sources[MAX_INSTRUMENT_SAMPLES];
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        if (readInstrumentHeaders(reader, song, i, sources)) {
            if (!readInstrumentData(reader, song, i, sources)) return false;
            continue;
        }
        if (song->rules != SongRules::FULL || reader->error != XmError::TRUNCATED) return false;
        reader->error = XmError::NONE;
        for (int32_t k = i; k < song->instrumentCount; k++) clearInstrument(&song->instruments[k]);
        return true;
    }
    return true;
}

// Versions before 1.04 (full rules only): every instrument's headers, then the patterns,
// then all sample data.
bool readOlderLayout(XmReader* reader, Song* song, int32_t filePatternCount, uint16_t version) {
    size_t count = static_cast<size_t>(song->instrumentCount) * MAX_INSTRUMENT_SAMPLES;
    SampleSource* sources = static_cast<SampleSource*>(calloc(count + 1, sizeof(SampleSource)));
    if (!sources) return fail(reader, XmError::OUT_OF_MEMORY);
    bool read = true;
    for (int32_t i = 0; read && i < song->instrumentCount; i++) {
        read = readInstrumentHeaders(reader, song, i, sources + i * MAX_INSTRUMENT_SAMPLES);
    }
    read = read && readPatterns(reader, song, filePatternCount, version);
    for (int32_t i = 0; read && i < song->instrumentCount; i++) {
        read = readInstrumentData(reader, song, i, sources + i * MAX_INSTRUMENT_SAMPLES);
    }
    free(sources);
    return read;
}

bool readSong(XmReader* reader, Song* song) {
    char signature[XM_SIGNATURE_SIZE];
    seekTo(reader, 0);
    if (!readBytes(reader, signature, XM_SIGNATURE_SIZE)) return false;
    if (memcmp(signature, XM_SIGNATURE_TEXT, XM_SIGNATURE_SIZE) != 0) {
        return fail(reader, XmError::BAD_SIGNATURE);
    }

    bool full = song->rules == SongRules::FULL;
    song->tickHandler = full ? processFullTick : processTick;
    song->defaultGlobalVolume = 64;
    uint16_t version = VERSION_1_04;
    if (full) {
        seekTo(reader, VERSION_OFFSET);
        version = readU16(reader);
    }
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
    bool olderLayout = full && version < VERSION_1_04;
    if (!olderLayout && !readPatterns(reader, song, filePatternCount, version)) return false;

    if (song->instrumentCount == 0) {
        return !olderLayout || readPatterns(reader, song, filePatternCount, version);
    }
    song->instruments = static_cast<Instrument*>(
        calloc(static_cast<size_t>(song->instrumentCount), sizeof(Instrument)));
    if (!song->instruments) return fail(reader, XmError::OUT_OF_MEMORY);
    if (olderLayout) return readOlderLayout(reader, song, filePatternCount, version);
    return readInstruments(reader, song);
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
    case XmError::TOO_MANY_SAMPLES:
        return "an instrument with more than 16 samples (32 under the full rules)";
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
