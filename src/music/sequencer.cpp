/*
 * Holds the channel state and output rate shared with the mixer, and runs one tick of a song.
 * processTick moves to the next row on tick 0 and otherwise runs the per-tick effects. processRow
 * reads each active channel's cell, resolves instrument, sample and period, applies the row effect
 * and then applyToVoice, which turns the channel's update flags into the voice's sample start,
 * side gains and 32.32 step. processRow clears nextOrder and nextRow; when they stay -1,
 * processTick sets the following row, or the next order after a pattern's last row, and the next
 * tick 0 moves there.
 */
#include "music/sequencer.h"

#include <cmath>
#include <cstdlib>

#include "music/effects.h"
#include "music/mixer.h"
#include "music/song.h"

// resetPlayback binds channel i to voices[i].
TrackChannel channels[MAX_CHANNELS];
// Read by setTempo and applyToVoice; prepareOutputRate sets it.
uint32_t outputRate = 44100;

namespace {

bool isPlayedNote(uint8_t note) {
    // 97..254 cannot come from a well-formed file; they are taken as no note.
    return note >= 1 && note <= 96;
}

const Pattern* patternAt(const Song* song, int32_t orderPos) {
    // Order positions outside MAX_ORDERS and pattern indices beyond the slots give no pattern,
    // which rowCountAt treats as zero rows.
    if (song->patterns == nullptr || orderPos < 0 || orderPos >= MAX_ORDERS) return nullptr;
    int32_t index = song->orders[orderPos];
    if (index >= song->patternSlotCount) return nullptr;
    return &song->patterns[index];
}

int32_t rowCountAt(const Song* song, int32_t orderPos) {
    const Pattern* pattern = patternAt(song, orderPos);
    return pattern == nullptr ? 0 : pattern->rowCount;
}

int32_t activeChannels(const Song* song) {
    // channelCount above MAX_CHANNELS is capped, keeping row processing within the channels array.
    return song->channelCount > int32_t(MAX_CHANNELS) ? int32_t(MAX_CHANNELS)
                                                      : int32_t(song->channelCount);
}

// Period of a 0-based real note under the song's table.
int32_t notePeriodOf(const Song* song, int32_t realNote, int32_t finetune) {
    // Linear table: 64 period units per semitone, finetune at half weight. Real note 48 with
    // finetune 0 gives 7680 - 3072 = 4608, which periodFrequency turns into 8363 Hz.
    if (song->flags & XM_FLAG_LINEAR_TABLE) return 7680 - 64 * realNote - finetune / 2;
    return amigaPeriod(realNote, finetune);
}

int32_t amigaBase(int32_t x) {
    // x = 132 gives trunc(13.375) = 13; x = 120 gives about twice that, 26.
    return int32_t(std::trunc(13.375 * std::pow(2.0, double(132 - x) * double(0.0833333358f))));
}

// Panning 0 is hard left and 255 hard right: the left side takes what the panning leaves
// to it, the right side the panning itself.
void setSideGains(MixVoice* v) {
    // Example: volume 255, panning 128: left 255 * 127 / 255 = 127, right 128.
    v->leftVolume = uint8_t(v->volume * (255 - v->panning) / 255);
    v->rightVolume = uint8_t(v->volume * v->panning / 255);
}

} // namespace

const Note* currentRowCells(const Song* song) {
    if (song->channelCount <= 0) return nullptr;
    const Pattern* pattern = patternAt(song, song->orderPos);
    if (pattern == nullptr || pattern->cells == nullptr) return nullptr;
    if (song->row < 0 || song->row >= pattern->rowCount) return nullptr;
    return pattern->cells + int64_t(song->row) * song->channelCount;
}

const Sample* channelSample(const Song* song, const TrackChannel* channel,
                            const Instrument** instrument) {
    // No instruments or an instrument index beyond the song give the shared empty instrument and
    // sample, so both outputs are set and never null.
    if (song->instruments == nullptr || channel->instrument >= song->instrumentCount) {
        *instrument = &emptyInstrument;
        return &emptySample;
    }
    const Instrument* inst = &song->instruments[channel->instrument];
    *instrument = inst;
    // A note past the sample map, a map entry past the slots or an empty slot also gives the empty
    // sample.
    uint8_t slot = channel->note < NOTES_PER_INSTRUMENT ? inst->sampleMap[channel->note] : 255;
    if (slot >= MAX_SAMPLES_PER_INSTRUMENT || inst->samples[slot] == nullptr) return &emptySample;
    return inst->samples[slot];
}

int32_t amigaPeriod(int32_t note, int32_t finetune) {
    int32_t p = amigaBase(note);
    // Negative finetune moves toward the next lower note's larger period, positive toward the next
    // higher note's smaller one, in 128ths; note 0 with negative finetune takes the second
    // formula.
    if (finetune < 0 && note != 0) {
        return p + int32_t(std::abs(finetune) * (amigaBase(note - 1) - p) / 128);
    }
    return p - int32_t(finetune * (p - amigaBase(note + 1)) / 128);
}

void setTempo(Song* song, int32_t bpm) {
    song->bpm = bpm;
    // At 125 BPM and 44100 Hz this is 1000 / 50 * 44100 * 0.001, about 882, truncated to 882
    // frames.
    double frames = 1000.0 / (double(bpm) * double(0.4f)) * double(outputRate) * double(0.001f);
    // A tempo of 0 or below gives no usable tick: a tick is then one frame long, so that
    // rendering always advances.
    if (bpm <= 0 || !(frames >= 1.0)) {
        song->samplesPerTick = 1;
    } else if (frames >= double(INT32_MAX)) {
        song->samplesPerTick = INT32_MAX;
    } else {
        song->samplesPerTick = int32_t(frames);
    }
}

double periodFrequency(const Song* song, int32_t period, int32_t delta) {
    if (song->flags & XM_FLAG_LINEAR_TABLE) {
        // Period 4608 with no delta gives steps 0 and so 8363 Hz; a smaller period raises the
        // frequency.
        int64_t steps = 4608 - int64_t(period) + delta;
        // The same few periods come back tick after tick (held notes, vibrato, arpeggio)
        // and the power is the dearest part of a tick: the latest results are kept, per
        // thread, by the period step they came from.
        struct Remembered {
            bool known;
            int64_t steps;
            double frequency;
        };
        thread_local Remembered remembered[64];
        // Notes lie whole multiples of 64 steps apart: the slot comes from all of the bits.
        Remembered& slot = remembered[(uint64_t(steps) * 0x9E3779B97F4A7C15u) >> 58];
        if (!slot.known || slot.steps != steps) {
            double exponent = double(steps) * double(0.00130208337f);
            slot = {true, steps, std::trunc(8363.0 * std::pow(2.0, exponent))};
        }
        return slot.frequency;
    }
    int64_t sum = int64_t(period) + delta;
    // A zero sum has no frequency; applyToVoice drops the frequency update before asking for it
    // then.
    if (sum == 0) return 0.0;
    // Integer division: period 428 gives 14317056 / 428 = 33451 Hz.
    return double(int64_t(14317056) / sum);
}

void resetForInstrument(TrackChannel* channel, const Sample* sample) {
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    channel->envelopeVolume = 64;
    channel->envelopePanning = 32;
    // envelopePanning 32 leaves the panning unshifted in applyToVoice; fadeout starts full.
    channel->fadeoutVolume = 65536;
    channel->keyOff = 0;
    channel->vibratoPos = 0;
    channel->updateFlags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void applyToVoice(TrackChannel* channel, const Sample* sample, Song* song) {
    MixVoice* v = channel->voice;
    if (v == nullptr) return;
    // A zero period has no frequency, so the voice keeps its step.
    if (channel->period + channel->vibratoDelta == 0) channel->updateFlags &= ~UPDATE_FREQUENCY;
    uint8_t flags = channel->updateFlags;

    // The trigger restarts voices[index] from startOffset, which is used once and dropped when it
    // lies at or past the loop's end.
    if ((flags & UPDATE_TRIGGER) && channel->index >= 0 && channel->index < MAX_CHANNELS) {
        MixVoice* t = &voices[channel->index];
        t->sample = sample;
        uint32_t end = sample->loopStart + sample->loopLength;
        if (uint32_t(t->startOffset) >= end) t->startOffset = 0;
        t->positionInt = t->startOffset;
        t->positionFrac = 0;
        t->direction = 1;
        t->startOffset = 0;
    }
    if (flags & UPDATE_VOLUME) {
        double product = double(channel->volume) * channel->envelopeVolume *
                         channel->fadeoutVolume * song->globalVolume;
        // Example: 64 * 64 * 65536 * 64 is 2^34, times 255 / 2^35 gives about 127.5, truncated to
        // 127.
        double scaled = std::trunc(product * double(255.0f / 34359738368.0f));
        // Held at the voice's range whatever the channel volume.
        int32_t vol = scaled > 255.0 ? 255 : scaled < 0.0 ? 0 : int32_t(scaled);
        v->volume = vol;
        setSideGains(v);
    }
    if (flags & UPDATE_PANNING) {
        // The envelope shifts the panning by (envelopePanning - 32) times a factor that shrinks
        // toward the edges: panning 128 gives 4, panning 0 or 255 gives 0.
        int32_t pan = channel->panning + (channel->envelopePanning - 32) *
                                             ((128 - std::abs(channel->panning - 128)) / 32);
        if (pan < 0) pan = 0;
        if (pan > 255) pan = 255;
        v->panning = pan;
        setSideGains(v);
    }
    if (flags & UPDATE_FREQUENCY) {
        double f = periodFrequency(song, channel->period, channel->vibratoDelta);
        double rate = double(outputRate == 0 ? 1 : outputRate);
        // The mixer's step must stay below 256 frames per output frame.
        double ceiling = 256.0 * rate - 1.0;
        // NaN and anything under 100 Hz become 100 Hz.
        if (!(f >= 100.0)) f = 100.0;
        if (f > ceiling) f = ceiling;
        uint64_t g = uint64_t(f);
        uint64_t r = uint64_t(rate);
        if (g < (uint64_t(1) << 32)) {
            // One division gives the whole step and its fraction: g 2^32 / r in 32.32.
            uint64_t step = (g << 32) / r;
            v->stepInt = int32_t(step >> 32);
            v->stepFrac = uint32_t(step);
        } else {
            v->stepInt = int32_t(g / r);
            v->stepFrac = uint32_t(((g % r) << 32) / r);
        }
    }
}

void processRow(Song* song) {
    song->nextRow = -1;
    song->nextOrder = -1;
    const Note* cells = currentRowCells(song);
    if (cells == nullptr) return;
    RowJumpState jumps = {false};
    int32_t count = activeChannels(song);
    for (int32_t c = 0; c < count; ++c) {
        const Note& n = cells[c];
        TrackChannel* ch = &channels[c];
        bool tonePorta =
            n.effect == EFFECT_TONE_PORTA || n.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
        bool hasNote = isPlayedNote(n.note);
        // Under tone portamento the cell leaves the channel's instrument and note as they are; its
        // note only sets the target period.
        if (n.instrument != 0 && !tonePorta) ch->instrument = uint8_t(n.instrument - 1);
        if (hasNote && !tonePorta) ch->note = uint8_t(n.note - 1);

        const Instrument* instrument = nullptr;
        const Sample* sample = channelSample(song, ch, &instrument);
        // Flags are rebuilt for each row: frequency and volume are refreshed every row, the
        // trigger only for a new note without tone portamento.
        ch->updateFlags = 0;
        if (hasNote) {
            uint8_t realNote = uint8_t(sample->relativeNote + n.note - 1);
            ch->notePeriod = notePeriodOf(song, realNote, sample->finetune);
            if (!tonePorta) {
                ch->period = ch->notePeriod;
                ch->updateFlags |= UPDATE_TRIGGER;
            }
        }
        ch->vibratoDelta = 0;
        ch->updateFlags |= UPDATE_FREQUENCY | UPDATE_VOLUME;
        if (n.instrument != 0) resetForInstrument(ch, sample);
        if (n.note == NOTE_KEY_OFF || n.effect == EFFECT_KEY_OFF) ch->keyOff = 1;
        // A key-off, from this row or held from earlier, zeroes the envelope volume and lowers
        // fadeout by the instrument's fadeout each row, down to 0.
        if (ch->keyOff == 1) {
            ch->envelopeVolume = 0;
            ch->fadeoutVolume -= instrument->fadeout;
            if (ch->fadeoutVolume < 0) ch->fadeoutVolume = 0;
            ch->updateFlags |= UPDATE_VOLUME;
        }
        // Row effects run after the cell's defaults, so they can change them, and before
        // applyToVoice, so what they set reaches the voice on this row.
        applyRowEffect(song, ch, n.effect, n.effectParam, &jumps);
        applyToVoice(ch, sample, song);
    }
}

void processTick(Song* song) {
    // Ticks after the first run only the per-tick effects; tick 0 moves to the row chosen on the
    // row before.
    if (song->tick != 0) {
        processTickEffects(song);
    } else {
        if (song->nextOrder >= 0) song->orderPos = song->nextOrder;
        if (song->nextRow >= 0) song->row = song->nextRow;
        // Order positions past MAX_ORDERS or the song's length restart at 0; a songLength of 0
        // leaves only the MAX_ORDERS check.
        if (song->orderPos < 0 || song->orderPos >= MAX_ORDERS ||
            (song->songLength > 0 && song->orderPos >= song->songLength)) {
            song->orderPos = 0;
        }
        // A break to a row the pattern does not have starts the pattern from its top.
        if (song->row < 0 || song->row >= rowCountAt(song, song->orderPos)) song->row = 0;
        processRow(song);
        // -1 means the row chose no next position. Example: in a 64-row pattern, row 63 at order 5
        // of a 6-order song leads to restartPosition, or to 0 when that lies outside 0..5.
        if (song->nextRow == -1) {
            song->nextRow = song->row + 1;
            if (song->nextRow >= rowCountAt(song, song->orderPos)) {
                int32_t next = song->orderPos + 1;
                if (next >= song->songLength) next = song->restartPosition;
                // A restart position outside the song restarts it from the top.
                if (next < 0 || next >= song->songLength) next = 0;
                song->nextOrder = next;
                song->nextRow = 0;
            }
        }
    }
    song->tick += 1;
    // tick counts 0..speed-1; a speed of 0 or 1 makes every tick a row start.
    if (song->tick >= song->speed) song->tick = 0;
}
