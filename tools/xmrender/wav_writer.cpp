/*
 * Writes a 16-bit stereo PCM WAV file in three steps: openWav writes a 44-byte header with zero
 * sizes, writeWavFrames appends interleaved samples and counts their bytes, and closeWav seeks
 * back to patch the two size fields. Any failed write sets failed, which closeWav reports.
 */
#include "wav_writer.h"

#include <cstring>

namespace {

void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The RIFF size counts everything after its own 8 bytes, so it is 36 plus the data bytes. The byte
// rate is rate times 4 (2 channels of 2 bytes): 176400 at 44100 Hz.
void header(uint8_t* h, uint32_t rate, uint32_t dataBytes) {
    const char riff[] = "RIFF\0\0\0\0WAVEfmt ";
    // Copies 16 bytes; the four zero bytes hold the RIFF size until put32 overwrites them.
    for (int i = 0; i < 16; ++i) h[i] = uint8_t(riff[i]);
    put32(h + 4, 36 + dataBytes);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, rate);
    put32(h + 28, rate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    put32(h + 40, dataBytes);
}

bool littleEndian() {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

bool openWav(WavWriter* wav, const char* path, uint32_t rate) {
    wav->file = std::fopen(path, "wb");
    wav->dataBytes = 0;
    wav->failed = false;
    if (wav->file == nullptr) return false;
    uint8_t h[44];
    header(h, rate, 0);
    // A short header write still returns true because the file is open; closeWav then returns
    // false.
    wav->failed = std::fwrite(h, 1, sizeof h, wav->file) != sizeof h;
    return true;
}

void writeWavFrames(WavWriter* wav, const int16_t* samples, int32_t frames) {
    if (frames <= 0) return;
    // WAV samples are little-endian: on such a processor the block goes out as it is.
    if (littleEndian()) {
        size_t bytes = size_t(frames) * 4;
        if (std::fwrite(samples, 1, bytes, wav->file) != bytes) wav->failed = true;
        wav->dataBytes += uint32_t(frames) * 4;
        return;
    }
    // Other byte orders go out in batches of up to 2048 samples, each stored low byte first by
    // put16.
    uint8_t buffer[4096];
    int32_t count = frames * 2;
    int32_t i = 0;
    while (i < count) {
        int32_t n = 0;
        for (; n < int32_t(sizeof buffer) / 2 && i < count; ++n, ++i) {
            put16(buffer + 2 * n, uint16_t(samples[i]));
        }
        if (std::fwrite(buffer, 1, size_t(n) * 2, wav->file) != size_t(n) * 2) wav->failed = true;
    }
    wav->dataBytes += uint32_t(frames) * 4;
}

bool closeWav(WavWriter* wav) {
    if (wav->file == nullptr) return false;
    bool ok = !wav->failed;
    // Only the two size fields change.
    uint8_t size[4];
    put32(size, 36 + wav->dataBytes);
    ok = ok && std::fseek(wav->file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav->file) == 4;
    put32(size, wav->dataBytes);
    ok = ok && std::fseek(wav->file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav->file) == 4;
    // fclose runs even after a failed patch, so the file is closed on every path past the null
    // check.
    ok = std::fclose(wav->file) == 0 && ok;
    wav->file = nullptr;
    return ok;
}
