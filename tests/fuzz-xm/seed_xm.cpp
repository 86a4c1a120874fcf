// Writes a few small modules into a folder: the fuzzer's starting corpus.
#include <cstdio>
#include <string>

#include "xm_image.h"

namespace {

// True only when every byte was written and the close succeeded; fclose runs even after a short
// write so the file is not left open.
bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// Lengths and loop points are in bytes; the data is k * 7 truncated to 8 bits, so 0, 7, 14, ...,
// 252 and then 3 at k = 37.
XmSampleImage sample(uint8_t type, uint32_t bytes, uint32_t loopStart, uint32_t loopLength) {
    XmSampleImage s;
    s.type = type;
    s.lengthBytes = bytes;
    s.loopStartBytes = loopStart;
    s.loopLengthBytes = loopLength;
    for (uint32_t k = 0; k < bytes; k++) s.data.push_back(static_cast<uint8_t>(k * 7));
    return s;
}

} // namespace

// Exits with 2 on wrong usage and 1 if any file failed to save; each save is still attempted after
// an earlier failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    XmImage xm;
    xm.songLength = 3;
    xm.channelCount = 4;
    xm.orders = {0, 2, 1};
    xm.patterns.resize(2);
    xm.patterns[0].rows = 2;
    xm.patterns[0].packed = {0x83, 49,   1,  0x80, 61,   2,    0x20, 0x0F, 0x06, 0x98, 0x0F,
                             0x06, 0x9F, 97, 129,  0x40, 0x0A, 0x11, 0x80, 0x80, 0x80};
    XmInstrumentImage one;
    // The third sample is empty, with no data and no loop.
    one.samples = {sample(0x01, 24, 4, 8), sample(0x12, 20, 2, 10), sample(0x00, 0, 0, 0)};
    one.sampleMap[48] = 1;
    one.fadeout = 0x100;
    XmInstrumentImage two;
    two.samples = {sample(0x13, 9, 2, 4)};
    // An instrument with no samples sits between the two, so the loader sees an empty instrument
    // in the middle.
    xm.instruments = {one, XmInstrumentImage{}, two};
    bool ok = save(dir + "/seed-song.xm", writeXm(xm));
    // Same song again, with the song and first instrument header sizes set to 300 and 280.
    xm.headerSize = 300;
    xm.instruments[0].headerSize = 280;
    // save is called before `&& ok`, so a failed earlier save never skips this one.
    ok = save(dir + "/seed-long-headers.xm", writeXm(xm)) && ok;
    ok = save(dir + "/seed-minimal.xm", writeXm(XmImage{})) && ok;
    // What only the full rules read: envelopes, auto-vibrato, ADPCM, the older layout.
    XmInstrumentImage& first = xm.instruments[0];
    first.volumeEnvelope = {{0, 64, 10, 32, 20, 0}, 3, 1, 0, 2, ENVELOPE_ON | ENVELOPE_SUSTAIN};
    first.panningEnvelope = {{0, 0, 8, 64}, 2, 0, 0, 1, ENVELOPE_ON | ENVELOPE_LOOP};
    first.vibratoType = 1;
    first.vibratoSweep = 4;
    first.vibratoDepth = 8;
    first.vibratoRate = 16;
    XmSampleImage adpcm = sample(0x01, 0, 0, 0);
    adpcm.coding = XM_SAMPLE_ADPCM;
    adpcm.lengthBytes = 12;
    adpcm.loopLengthBytes = 12;
    const int8_t deltas[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    putAdpcm(adpcm.data, {1, 3, 7, 15, 31, 63, 127, 63, 31, 15, 7, 3}, deltas);
    xm.instruments[2].samples.push_back(adpcm);
    ok = save(dir + "/seed-full.xm", writeXm(xm)) && ok;
    // Only the version changes: the rest is the full-rules song just written.
    xm.version = XM_VERSION_1_02;
    ok = save(dir + "/seed-version-1-02.xm", writeXm(xm)) && ok;
    return ok ? 0 : 1;
}
