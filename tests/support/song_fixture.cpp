/*
 * Builds a Song whose patterns, cells, instruments and samples live in the fixture's own vectors,
 * with the Song's raw pointers aimed into them. That is why copying is deleted. The constructor
 * sizes the cell grid and fills the order table. addInstrument appends a guard-padded sample and a
 * one-sample instrument, and re-aims song.instruments each time. start prepares the 44100 Hz rate
 * and resets playback, and tick runs one sequencer tick.
 */
#include "song_fixture.h"

#include "music/render.h"
#include "music/sequencer.h"

SongFixture::SongFixture(int32_t channelCount, std::vector<int32_t> patternRows, bool linear) {
    patterns.resize(patternRows.size());
    cells.resize(patternRows.size());
    for (size_t i = 0; i < patternRows.size(); ++i) {
        // Cells are row-major, one Note per channel per row, all empty. 64 rows of 4 channels make
        // 256 cells.
        cells[i].assign(size_t(patternRows[i]) * size_t(channelCount), Note{});
        patterns[i].rowCount = patternRows[i];
        // A zero-row pattern gets null cells rather than a pointer into an empty vector.
        patterns[i].cells = cells[i].empty() ? nullptr : cells[i].data();
    }
    instruments.reserve(128);
    song.patterns = patterns.data();
    song.songLength = int16_t(patternRows.size());
    song.channelCount = int16_t(channelCount);
    song.usedPatternCount = int32_t(patternRows.size());
    song.patternSlotCount = int32_t(patternRows.size());
    song.flags = linear ? XM_FLAG_LINEAR_TABLE : 0;
    song.defaultSpeed = 6;
    song.defaultBpm = 125;
    song.defaultGlobalVolume = 64;
    for (size_t i = 0; i < patternRows.size(); ++i) song.orders[i] = uint8_t(i);
    // Playback that goes through the Song's own handler also reaches processTick.
    song.tickHandler = processTick;
}

Note& SongFixture::at(int32_t pattern, int32_t row, int32_t channel) {
    // With 4 channels, row 2, channel 1 is index 2*4+1 = 9.
    return cells[size_t(pattern)][size_t(row) * size_t(song.channelCount) + size_t(channel)];
}

void SongFixture::set(int32_t pattern, int32_t row, int32_t channel, uint8_t note,
                      uint8_t instrument, uint8_t effect, uint8_t parameter) {
    at(pattern, row, channel) = Note{note, instrument, 0, effect, parameter};
}

Sample* SongFixture::addInstrument(const std::vector<int16_t>& frames, uint8_t loopKind,
                                   uint32_t loopStart, uint32_t loopLength, uint8_t volume,
                                   int32_t panning, int8_t relativeNote, int8_t finetune,
                                   uint16_t fadeout) {
    samples.push_back(std::make_unique<Sample>());
    Sample* s = samples.back().get();
    // The Sample's data points into this inner vector's buffer. That buffer stays put when
    // sampleData grows, because a moved vector keeps its buffer.
    sampleData.emplace_back(frames);
    std::vector<int16_t>& data = sampleData.back();
    // The frames are extended with zeros to sampleStorageFrames(length), leaving room for the
    // guard frames writeGuardFrame fills.
    data.resize(sampleStorageFrames(uint32_t(frames.size())), 0);
    // With no frames, data stays null and no guard frame is written.
    s->data = frames.empty() ? nullptr : data.data();
    s->length = uint32_t(frames.size());
    s->loopStart = loopStart;
    s->loopLength = loopLength;
    s->volume = volume;
    s->panning = panning;
    s->bitWidth = 16;
    s->loopKind = loopKind;
    s->relativeNote = relativeNote;
    s->finetune = finetune;
    if (s->data != nullptr) writeGuardFrame(s);

    Instrument inst{};
    inst.sampleCount = 1;
    inst.samples[0] = s;
    // The other slots share emptySample, so no slot is left null.
    for (int32_t i = 1; i < MAX_SAMPLES_PER_INSTRUMENT; ++i) inst.samples[i] = &emptySample;
    inst.fadeout = fadeout;
    instruments.push_back(inst); // capacity reserved: the pointer below stays valid
    song.instruments = instruments.data();
    song.instrumentCount = int16_t(instruments.size());
    return s;
}

void SongFixture::start() {
    // The output rate is set before the reset, so playback starts from order 0, row 0, tick 0 at
    // that rate.
    prepareOutputRate(44100);
    resetPlayback(&song);
}

void SongFixture::tick() {
    processTick(&song);
}
