// Small songs built in code for the engine tests: patterns of cells, one instrument per
// added sample, playback prepared as a playback start does at 44100 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "music/song.h"

struct SongFixture {
    Song song{};
    std::vector<Pattern> patterns;
    std::vector<std::vector<Note>> cells;
    std::vector<Instrument> instruments;
    std::vector<std::unique_ptr<Sample>> samples;
    std::vector<std::vector<int16_t>> sampleData;

    // patternRows[i] rows for pattern i; the order table plays the patterns in turn.
    SongFixture(int32_t channelCount, std::vector<int32_t> patternRows, bool linear = true);
    SongFixture(const SongFixture&) = delete;
    SongFixture& operator=(const SongFixture&) = delete;

    Note& at(int32_t pattern, int32_t row, int32_t channel);
    void set(int32_t pattern, int32_t row, int32_t channel, uint8_t note, uint8_t instrument,
             uint8_t effect = 0, uint8_t parameter = 0);

    // Adds an instrument whose every note maps to one new sample of the given frames
    // (data + 8 guard frames) and loop. Returns the sample.
    Sample* addInstrument(const std::vector<int16_t>& frames, uint8_t loopKind, uint32_t loopStart,
                          uint32_t loopLength, uint8_t volume = 64, int32_t panning = 128,
                          int8_t relativeNote = 0, int8_t finetune = 0, uint16_t fadeout = 0);

    // prepareOutputRate(44100), then resetPlayback: order 0, row 0, tick 0.
    void start();
    void tick();
};
