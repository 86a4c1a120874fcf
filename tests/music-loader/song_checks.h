// What every loaded song must satisfy, whatever file it came from.
#pragma once

#include <gtest/gtest.h>

#include "music/song.h"

// A zero-length sample must have no data and no loop. Otherwise loopStart plus loopLength is
// summed in 64 bits, so a 32-bit wrap cannot pass the check; for example, start 0xFFFFFFFF plus
// length 2 would wrap to 1.
inline void expectSampleInvariants(const Sample* sample, const std::string& where) {
    SCOPED_TRACE(where);
    if (sample->length == 0) {
        EXPECT_EQ(sample->data, nullptr);
        EXPECT_EQ(sample->loopStart, 0u);
        EXPECT_EQ(sample->loopLength, 0u);
        return;
    }
    ASSERT_NE(sample->data, nullptr);
    EXPECT_EQ(sample->bitWidth, 16);
    EXPECT_GT(sample->loopLength, 0u);
    EXPECT_LE(uint64_t{sample->loopStart} + sample->loopLength, sample->length);
    // end is the frame just after the loop. It can equal length, which puts it in the first guard
    // frame.
    uint32_t end = sample->loopStart + sample->loopLength;
    if (sample->loopKind == LOOP_NONE) {
        EXPECT_EQ(sample->loopStart, 0u);
        EXPECT_EQ(sample->loopLength, sample->length);
    } else if (sample->loopKind == LOOP_FORWARD) {
        // The frame after a forward loop must repeat the loop's first frame; after a ping-pong
        // loop it must repeat the loop's last frame.
        EXPECT_EQ(sample->data[end], sample->data[sample->loopStart]);
    } else {
        ASSERT_EQ(sample->loopKind, LOOP_PINGPONG);
        EXPECT_EQ(sample->data[end], sample->data[end - 1]);
    }
    // Every guard frame past length must be zero, except end, which the loop rules above may have
    // filled.
    for (uint32_t k = sample->length; k < sample->length + SAMPLE_GUARD_FRAMES; k++) {
        if (k != end) {
            EXPECT_EQ(sample->data[k], 0) << "padding frame " << k;
        }
    }
}

// Every order must index an existing pattern slot, and every slot needs rows and cells. Each
// instrument's sample count is capped by MAX_INSTRUMENT_SAMPLES under SongRules::FULL and by
// MAX_SAMPLES_PER_INSTRUMENT otherwise.
inline void expectSongInvariants(const Song* song) {
    ASSERT_NE(song, nullptr);
    EXPECT_GE(song->channelCount, 1);
    EXPECT_LE(song->channelCount, MAX_CHANNELS);
    EXPECT_GE(song->songLength, 1);
    EXPECT_LE(song->songLength, MAX_ORDERS);
    EXPECT_GE(song->restartPosition, 0);
    EXPECT_LT(song->restartPosition, song->songLength);
    for (int32_t i = 0; i < song->songLength; i++)
        EXPECT_LT(song->orders[i], song->patternSlotCount);
    for (int32_t p = 0; p < song->patternSlotCount; p++) {
        EXPECT_GE(song->patterns[p].rowCount, 1) << "pattern " << p;
        EXPECT_NE(song->patterns[p].cells, nullptr) << "pattern " << p;
    }
    for (int32_t i = 0; i < song->instrumentCount; i++) {
        const Instrument& instrument = song->instruments[i];
        ASSERT_GE(instrument.sampleCount, 0);
        ASSERT_LE(instrument.sampleCount, song->rules == SongRules::FULL
                                              ? int32_t(MAX_INSTRUMENT_SAMPLES)
                                              : int32_t(MAX_SAMPLES_PER_INSTRUMENT));
        EXPECT_LE(instrument.volumeEnvelope.pointCount, ENVELOPE_POINTS);
        EXPECT_LE(instrument.panningEnvelope.pointCount, ENVELOPE_POINTS);
        // All MAX_INSTRUMENT_SAMPLES slots are checked: slots past sampleCount must be the shared
        // emptySample, and used slots must be the song's own non-null samples.
        for (int32_t j = 0; j < MAX_INSTRUMENT_SAMPLES; j++) {
            std::string where = "instrument " + std::to_string(i) + " sample " + std::to_string(j);
            if (j >= instrument.sampleCount) {
                EXPECT_EQ(instrument.samples[j], &emptySample) << where;
            } else {
                ASSERT_NE(instrument.samples[j], nullptr) << where;
                ASSERT_NE(instrument.samples[j], &emptySample) << where;
                expectSampleInvariants(instrument.samples[j], where);
            }
        }
    }
}
