/*
 * Builds a fixed test song from three synthesized instruments and two patterns, and turns its
 * playback into a text trace. traceDemoSong starts a fresh song and runs processTick once per
 * tick. It writes the order, row and in-row tick, then lists every voice that has a sample with
 * its position, step, direction and volumes. Finally it mixes one tick of stereo frames into a
 * scratch buffer.
 */
#include "demo_song.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "music/mixer.h"
#include "music/sequencer.h"

namespace {

// Rounds amplitude times sin(2πi/period). With period 40, the frame at i = 10 is a quarter period
// in and gives the full amplitude, 12000.
std::vector<int16_t> sine(int32_t frames, int32_t period, int32_t amplitude) {
    std::vector<int16_t> out(size_t(frames), 0);
    for (int32_t i = 0; i < frames; ++i) {
        out[size_t(i)] = int16_t(std::lround(amplitude * std::sin(6.283185307179586 * i / period)));
    }
    return out;
}

// Rises from -32768 across each period in integer steps. For period 30, i = 0 gives -32768 and i =
// 15 gives 15*65535/30 - 32768 = -1.
std::vector<int16_t> saw(int32_t frames, int32_t period) {
    std::vector<int16_t> out(size_t(frames), 0);
    for (int32_t i = 0; i < frames; ++i)
        out[size_t(i)] = int16_t((i % period) * 65535 / period - 32768);
    return out;
}

} // namespace

std::unique_ptr<SongFixture> makeDemoSong() {
    auto f = std::make_unique<SongFixture>(4, std::vector<int32_t>{16, 8});
    f->song.defaultSpeed = 3;
    f->song.defaultBpm = 140;
    f->song.restartPosition = 1;
    f->addInstrument(sine(400, 40, 12000), LOOP_FORWARD, 100, 300, 48, 64);
    f->addInstrument(saw(300, 30), LOOP_PINGPONG, 50, 200, 64, 200, 12);
    f->addInstrument(sine(2500, 25, 20000), LOOP_NONE, 0, 2500, 40, 128, -12, -40);
    // Pattern 0: melody, bass, a one-shot and a key-off on channel 3.
    f->set(0, 0, 0, 49, 1);
    f->set(0, 0, 1, 37, 2, 4, 0x38);
    f->set(0, 0, 2, 61, 3);
    f->set(0, 2, 0, 53, 0, 10, 0x04);
    f->set(0, 2, 3, 49, 2, 12, 0x30);
    f->set(0, 4, 0, 56, 1, 3, 0x08);
    f->set(0, 4, 1, 0, 0, 6, 0x20);
    f->set(0, 5, 2, 73, 3, 2, 0x04);
    f->set(0, 6, 3, 255, 0);
    f->set(0, 7, 0, 0, 0, 15, 0x02);
    f->set(0, 8, 1, 44, 2, 1, 0x03);
    f->set(0, 9, 0, 49, 1, 15, 0xA0);
    f->set(0, 10, 3, 50, 3, 12, 0x40);
    f->set(0, 12, 0, 60, 1, 4, 0x6C);
    f->set(0, 13, 2, 0, 0, 20, 0);
    f->set(0, 14, 1, 0, 0, 13, 0x02);
    // Pattern 1 from row 2 on, then back to pattern 1 (restart position 1).
    f->set(1, 2, 0, 61, 2, 15, 0x04);
    f->set(1, 3, 1, 25, 1, 10, 0xF0);
    f->set(1, 5, 2, 49, 3, 5, 0x00);
    f->set(1, 6, 3, 37, 1, 6, 0x0F);
    return f;
}

std::string traceDemoSong(int32_t ticks) {
    std::unique_ptr<SongFixture> f = makeDemoSong();
    f->start();
    std::string out;
    std::vector<float> mix;
    char line[256];
    for (int32_t t = 0; t < ticks; ++t) {
        // Read before processTick so the line shows the tick just processed, while order and row
        // are the values after the call.
        int32_t tickInRow = f->song.tick;
        processTick(&f->song);
        std::snprintf(line, sizeof line, "order %d row %d tick %d\n", f->song.orderPos, f->song.row,
                      tickInRow);
        out += line;
        for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
            const MixVoice& v = voices[i];
            if (v.sample == nullptr) continue;
            int32_t index = -1;
            // The sample index is found by pointer against the fixture's samples, and is -1 if
            // none matches.
            for (size_t s = 0; s < f->samples.size(); ++s) {
                if (f->samples[s].get() == v.sample) index = int32_t(s);
            }
            std::snprintf(line, sizeof line,
                          "  voice %d sample %d pos %d.%08" PRIx32 " step %d.%08" PRIx32
                          " dir %d target %d/%d gain %d/%d\n",
                          i, index, v.positionInt, v.positionFrac, v.stepInt, v.stepFrac,
                          v.direction, v.leftVolume, v.rightVolume, v.currentLeftVolume,
                          v.currentRightVolume);
            out += line;
        }
        // Two floats per frame, zeroed each tick; the mixed output itself is never read.
        mix.assign(size_t(f->song.samplesPerTick) * 2, 0.0f);
        mixVoices(mix.data(), f->song.samplesPerTick);
    }
    return out;
}
