#include "music/full_tick.h"

#include <cstdlib>
#include <cstring>

#include "music/effects.h"
#include "music/full_channel.h"
#include "music/full_effects.h"
#include "music/full_envelope.h"
#include "music/full_volume_column.h"
#include "music/mixer.h"
#include "music/sequencer.h"
#include "music/song.h"

FullChannel fullChannels[MAX_CHANNELS];
FullSequence fullSequence;

namespace {

// The tracker's note table has 10 octaves of 12 notes in 16 finetune steps each.
const int32_t NOTE_TABLE_STEPS = 12 * 10 * 16;
const int32_t HIGHEST_REAL_NOTE = 119;
const int32_t PANNING_CENTRE = 128;

int32_t activeChannels(const Song* song) {
    return song->channelCount > int32_t(MAX_CHANNELS) ? int32_t(MAX_CHANNELS)
                                                      : int32_t(song->channelCount);
}

int32_t rowCountAt(const Song* song, int32_t orderPos) {
    if (song->patterns == nullptr || orderPos < 0 || orderPos >= MAX_ORDERS) return 0;
    int32_t index = song->orders[orderPos];
    if (index >= song->patternSlotCount) return 0;
    return song->patterns[index].rowCount;
}

const Instrument* instrumentFor(const Song* song, uint8_t number) {
    if (number == 0 || song->instruments == nullptr || number > song->instrumentCount) {
        return &emptyInstrument;
    }
    return &song->instruments[number - 1];
}

const Sample* sampleFor(const Instrument* instrument, uint8_t note) {
    uint8_t slot = instrument->sampleMap[note - 1];
    if (slot >= MAX_INSTRUMENT_SAMPLES || instrument->samples[slot] == nullptr) {
        return &emptySample;
    }
    return instrument->samples[slot];
}

// The finetune in the tracker's 16 steps a semitone, 0..31 across two semitones.
int32_t finetuneStep(int32_t finetune) {
    return (finetune >> 3) + 16;
}

// The Amiga period half a semitone above a 0-based note.
int32_t amigaHalfUp(int32_t note, int32_t finetune) {
    return finetune + 64 < 128 ? amigaPeriod(note, finetune + 64)
                               : amigaPeriod(note + 1, finetune - 64);
}

bool isPlayedNote(uint8_t note) {
    return note >= 1 && note <= 96;
}

// Tone portamento toward a row's note: the target comes from the playing sample's
// transpose and finetune; the note itself does not start.
void aimPortamento(Song* song, FullChannel* channel, uint8_t note, uint8_t instrument) {
    if (note == NOTE_KEY_OFF) {
        fullKeyOff(channel);
    } else if (isPlayedNote(note)) {
        int32_t period = fullNotePeriod(song, note - 1 + channel->relativeNote, channel->finetune);
        if (period > 0) {
            channel->wantPeriod = period;
            channel->portaDirection = period == channel->realPeriod  ? 0
                                      : period > channel->realPeriod ? 1
                                                                     : 2;
        }
    }
    if (instrument != 0) {
        fullResetVolumes(channel);
        if (note != NOTE_KEY_OFF) fullTriggerInstrument(channel);
    }
}

bool hasVibrato(const FullChannel* channel) {
    return channel->effect == EFFECT_VIBRATO || channel->effect == EFFECT_VIBRATO_VOLUME_SLIDE ||
           (channel->volumeColumn >> 4) == VOLUME_VIBRATO;
}

// Whether a row's note, moved by its sample's relative note, stays within the tracker's ten
// octaves; a note outside them is passed over as if the cell had none. The relative note is
// the new sample's when the row names an instrument without a tone portamento, else the one
// playing.
bool transposedIntoRange(const Song* song, const FullChannel* channel, const Note& cell,
                         uint8_t instrument) {
    bool porta = (cell.volumeColumn >> 4) == VOLUME_TONE_PORTA ||
                 cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
    int32_t relativeNote = channel->relativeNote;
    if (instrument != 0 && !porta && song->instruments != nullptr &&
        instrument <= song->instrumentCount) {
        relativeNote = sampleFor(&song->instruments[instrument - 1], cell.note)->relativeNote;
    }
    int32_t transposed = int32_t(cell.note) + relativeNote;
    return transposed >= 0 && transposed < NOTE_TABLE_STEPS / 16;
}

void rowEffects(Song* song, FullChannel* channel) {
    fullVolumeColumnRow(channel);
    fullRowEffect(song, channel);
    // After the row's own pitch changes, as the swing sits on top of them.
    if (hasVibrato(channel)) fullVibratoInPlace(channel);
}

// A channel's first tick of a new row: the note, instrument and tick-0 effects, in the
// tracker's order and with its special cases.
void startRow(Song* song, FullChannel* channel, const Note& cell) {
    // Arpeggio, vibrato, tremolo and tremor that end with the previous row leave the
    // pitch and volume where the slides put them.
    // A vibrato that goes on sets the pitch again on this row's first tick.
    uint8_t previous = channel->effect;
    if (previous == EFFECT_ARPEGGIO) {
        if (channel->parameter != 0) channel->outPeriod = channel->realPeriod;
    } else if (hasVibrato(channel)) {
        channel->outPeriod = channel->realPeriod;
    }
    if ((previous == EFFECT_TREMOLO || previous == FULL_EFFECT_TREMOR) && cell.effect != previous) {
        channel->outVolume = channel->realVolume;
    }

    uint8_t note = cell.note;
    uint8_t instrument = cell.instrument <= 128 ? cell.instrument : 0;
    if (note != NOTE_KEY_OFF && !isPlayedNote(note)) note = NOTE_NONE;
    if (isPlayedNote(note) && !transposedIntoRange(song, channel, cell, instrument)) {
        note = NOTE_NONE;
    }
    channel->rowNote = note;
    channel->volumeColumn = cell.volumeColumn;
    channel->effect = cell.effect;
    channel->parameter = cell.effectParam;
    channel->rowInstrument = instrument;
    if (instrument != 0) channel->instrumentNumber = instrument;

    bool extended = cell.effect == EFFECT_EXTENDED;
    uint8_t command = cell.effectParam >> 4;
    // A delayed note waits for its tick with everything else of the cell.
    if (extended && command == EXTENDED_NOTE_DELAY && (cell.effectParam & 0x0F) != 0) return;

    // E90 plays the cell as a plain note, passing over the portamento and key-off cases.
    if (!(extended && cell.effectParam == 0x90)) {
        if ((cell.volumeColumn >> 4) == VOLUME_TONE_PORTA) {
            if (cell.volumeColumn & 0x0F) channel->portaSpeed = (cell.volumeColumn & 0x0F) << 6;
            aimPortamento(song, channel, note, instrument);
            rowEffects(song, channel);
            return;
        }
        if (cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) {
            if (cell.effect == EFFECT_TONE_PORTA && cell.effectParam != 0) {
                channel->portaSpeed = cell.effectParam << 2;
            }
            aimPortamento(song, channel, note, instrument);
            rowEffects(song, channel);
            return;
        }
        if (cell.effect == EFFECT_KEY_OFF && cell.effectParam == 0) {
            fullKeyOff(channel);
            if (instrument != 0) fullResetVolumes(channel);
            rowEffects(song, channel);
            return;
        }
        if (note == NOTE_NONE) {
            // An instrument number alone recalls the playing sample's volume and panning
            // and restarts the envelopes; the sound itself goes on.
            if (instrument != 0) {
                fullResetVolumes(channel);
                fullTriggerInstrument(channel);
            }
            rowEffects(song, channel);
            return;
        }
    }
    if (note == NOTE_KEY_OFF) {
        fullKeyOff(channel);
        // The volume comes back even though the key is released.
        if (instrument != 0) fullResetVolumes(channel);
        rowEffects(song, channel);
        return;
    }
    fullStartNote(song, channel, note, cell.effect, cell.effectParam);
    if (instrument != 0) {
        fullResetVolumes(channel);
        fullTriggerInstrument(channel);
    }
    rowEffects(song, channel);
}

void continueRow(Song* song, FullChannel* channel, int32_t tick) {
    fullVolumeColumnTick(song, channel);
    fullTickEffect(song, channel, tick);
}

// The mixer's 32.32 step for a period at the output rate.
uint64_t stepOf(const Song* song, int32_t period) {
    double frequency = periodFrequency(song, period, 0);
    double rate = double(outputRate == 0 ? 1 : outputRate);
    // The mixer's step must stay below 256 frames per output frame.
    double ceiling = 256.0 * rate - 1.0;
    if (!(frequency >= 1.0)) frequency = 1.0;
    if (frequency > ceiling) frequency = ceiling;
    uint64_t whole = uint64_t(frequency);
    return (whole << 32) / uint64_t(rate);
}

// Every channel pushes its period every tick, and the same periods come back tick after tick
// (held notes, vibrato and auto-vibrato cycling through theirs); the power and the division
// behind a step were a large part of a tick. The latest steps are kept by period.
struct KnownStep {
    int32_t period; // 0: none
    uint32_t rate;
    bool linear;
    uint64_t step;
};

KnownStep knownSteps[1024];

uint64_t periodStep(const Song* song, int32_t period) {
    bool linear = (song->flags & XM_FLAG_LINEAR_TABLE) != 0;
    KnownStep& known = knownSteps[(uint32_t(period) * 0x9E3779B1u) >> 22];
    if (known.period != period || known.rate != outputRate || known.linear != linear) {
        known = {period, outputRate, linear, stepOf(song, period)};
    }
    return known.step;
}

// The side gains straight from the full-precision volume, rounded: through the voice's
// whole-step volume first, the quietest volumes would lose up to half their level.
void setSideGains(MixVoice* voice, int64_t product) {
    const int64_t half = int64_t(1) << 41;
    int64_t left = (product * (255 - voice->panning) + half) >> 42;
    int64_t right = (product * voice->panning + half) >> 42;
    voice->leftVolume = uint8_t(left < 0 ? 0 : left > 255 ? 255 : left);
    voice->rightVolume = uint8_t(right < 0 ? 0 : right > 255 ? 255 : right);
}

// A change of a side's gain by more than a quarter of the larger gain (about 2.5 dB).
bool largeStep(int32_t before, int32_t after) {
    int32_t larger = before > after ? before : after;
    return 4 * std::abs(after - before) > larger;
}

void pushVoice(const Song* song, FullChannel* channel, MixVoice* voice, bool globalVolumeSet) {
    bool triggered = channel->trigger;
    if (channel->trigger) {
        channel->trigger = false;
        const Sample* sample = channel->sample;
        uint32_t end = sample == nullptr ? 0 : sample->loopStart + sample->loopLength;
        // An offset at or past the sample's end stops the note, as in the tracker.
        if (sample == nullptr || sample->data == nullptr || sample->length == 0 ||
            channel->startOffset >= end) {
            voice->sample = nullptr;
        } else {
            voice->sample = sample;
            voice->positionInt = int32_t(channel->startOffset);
            voice->positionFrac = 0;
            voice->direction = 1;
        }
        voice->startOffset = 0;
    }

    // 64 x 64 << 8 x 65536 x 64 = 2^42 at full volume.
    int64_t product = int64_t(channel->outVolume) * channel->envelopeVolume *
                      channel->fadeoutVolume * song->globalVolume;
    int32_t volume = int32_t((product * 255) >> 42);
    volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    bool audibleBefore = voice->volume > 0;
    voice->volume = volume;

    int32_t pan = channel->outPanning;
    int32_t swing = 128 - std::abs(pan - 128);
    pan += (channel->envelopePanning - (32 << 8)) * swing / (32 << 8);
    voice->panning = pan < 0 ? 0 : pan > 255 ? 255 : pan;
    uint8_t leftBefore = voice->leftVolume, rightBefore = voice->rightVolume;
    setSideGains(voice, product);

    // libopenmpt spreads a change between two audible volumes that effects, envelopes or a
    // global volume slide make over the whole tick; a new note or a volume or panning set
    // outright changes quickly. Only a large step sounds different from the mixer's short
    // ramp, and a long ramp costs far more to mix, so smaller ones keep the short ramp.
    bool smooth =
        !triggered && !channel->setLevel && !globalVolumeSet && audibleBefore && volume > 0 &&
        (largeStep(leftBefore, voice->leftVolume) || largeStep(rightBefore, voice->rightVolume));
    channel->setLevel = false;
    voice->gainRampFrames = !smooth                             ? 0
                            : song->samplesPerTick > rampLength ? song->samplesPerTick
                                                                : rampLength;

    if (channel->finalPeriod <= 0) return;
    uint64_t step = periodStep(song, channel->finalPeriod);
    voice->stepInt = int32_t(step >> 32);
    voice->stepFrac = uint32_t(step);
}

// The end of a row's last tick: the next row, a repeat for a pattern delay, a loop's jump
// back, or the next order for a break, a jump or the pattern's end.
void advancePosition(Song* song) {
    FullSequence& sequence = fullSequence;
    int32_t row = song->row + 1;
    int32_t order = song->orderPos;
    if (sequence.patternDelay > 0) {
        sequence.delayLeft = sequence.patternDelay;
        sequence.patternDelay = 0;
    }
    if (sequence.delayLeft > 0 && --sequence.delayLeft > 0) row--;
    if (sequence.loopJump) {
        sequence.loopJump = false;
        row = sequence.breakRow;
    }
    if (row >= rowCountAt(song, order) || sequence.positionJump) {
        // The break row is left over by a loop too: the next pattern then starts on the
        // loop's row, as in the tracker.
        row = sequence.breakRow;
        sequence.breakRow = 0;
        order = sequence.jumpOrder >= 0 ? sequence.jumpOrder : order + 1;
        sequence.jumpOrder = -1;
        sequence.positionJump = false;
        if (order >= song->songLength) order = song->restartPosition;
        sequence.loopReplayOrder = -1;
    }
    song->row = row;
    song->orderPos = order;
}

} // namespace

int32_t fullNotePeriod(const Song* song, int32_t realNote, int32_t finetune) {
    int32_t index = realNote * 16 + finetuneStep(finetune);
    if (realNote < 0 || index >= NOTE_TABLE_STEPS) return -1;
    if (song->flags & XM_FLAG_LINEAR_TABLE) return 7744 - 4 * index;
    return amigaPeriod(realNote, (finetune >> 3) * 8);
}

int32_t fullRelocatePeriod(const Song* song, const FullChannel* channel, int32_t period,
                           int32_t semitones) {
    // The nearest note: the lowest whose pitch half a semitone up is at or above the
    // period's, as the tracker rounds.
    int32_t note = 0;
    if (song->flags & XM_FLAG_LINEAR_TABLE) {
        int32_t base = 7744 - 4 * finetuneStep(channel->finetune);
        int32_t distance = base - 32 - period;
        note = distance <= 0 ? 0 : (distance + 63) / 64;
        note += semitones;
        if (note > HIGHEST_REAL_NOTE) note = HIGHEST_REAL_NOTE;
        return base - 64 * note;
    }
    int32_t finetune = (channel->finetune >> 3) * 8;
    while (note < HIGHEST_REAL_NOTE && amigaHalfUp(note, finetune) > period) ++note;
    note += semitones;
    if (note > HIGHEST_REAL_NOTE) note = HIGHEST_REAL_NOTE;
    return amigaPeriod(note, finetune);
}

void fullStartNote(Song* song, FullChannel* channel, uint8_t note, uint8_t effect,
                   uint8_t parameter) {
    if (note == NOTE_KEY_OFF) {
        fullKeyOff(channel);
        return;
    }
    if (note == NOTE_NONE) note = channel->note;
    if (!isPlayedNote(note)) return;
    channel->note = note;
    const Instrument* instrument = instrumentFor(song, channel->instrumentNumber);
    channel->instrument = instrument;
    const Sample* sample = sampleFor(instrument, note);
    channel->sample = sample;
    channel->relativeNote = sample->relativeNote;
    channel->defaultVolume = sample->volume > 64 ? 64 : sample->volume;
    channel->defaultPanning = sample->panning < 0     ? 0
                              : sample->panning > 255 ? 255
                                                      : sample->panning;
    if (effect == EFFECT_EXTENDED && (parameter >> 4) == EXTENDED_FINETUNE) {
        channel->finetune = (parameter & 0x0F) * 16 - 128;
    } else {
        channel->finetune = sample->finetune;
    }
    // A note transposed outside the table keeps the period it had.
    int32_t period = fullNotePeriod(song, note - 1 + channel->relativeNote, channel->finetune);
    if (period > 0) {
        channel->realPeriod = period;
        channel->outPeriod = period;
    }
    channel->trigger = true;
    if (effect == EFFECT_SAMPLE_OFFSET) {
        if (parameter != 0) channel->sampleOffset = parameter;
        channel->startOffset = uint32_t(channel->sampleOffset) << 8;
    } else {
        channel->startOffset = 0;
    }
}

void fullResetVolumes(FullChannel* channel) {
    channel->realVolume = channel->defaultVolume;
    channel->outVolume = channel->defaultVolume;
    channel->outPanning = channel->defaultPanning;
    channel->setLevel = true;
}

void fullTriggerInstrument(FullChannel* channel) {
    if (!(channel->waveControl & 0x04)) channel->vibratoPosition = 0;
    if (!(channel->waveControl & 0x40)) channel->tremoloPosition = 0;
    channel->retrigCount = 0;
    channel->tremorPosition = 0;
    channel->keyHeld = true;
    channel->volumeEnvelope = EnvelopeState{0, false};
    channel->panningEnvelope = EnvelopeState{0, false};
    const Instrument* instrument =
        channel->instrument != nullptr ? channel->instrument : &emptyInstrument;
    channel->fadeoutSpeed = instrument->fadeout;
    channel->fadeoutVolume = 65536;
    if (instrument->vibratoDepth > 0) {
        channel->autoVibratoPosition = 0;
        if (instrument->vibratoSweep > 0) {
            channel->autoVibratoAmplitude = 0;
            channel->autoVibratoSweep = (instrument->vibratoDepth << 8) / instrument->vibratoSweep;
        } else {
            channel->autoVibratoAmplitude = instrument->vibratoDepth << 8;
            channel->autoVibratoSweep = 0;
        }
    }
}

void fullKeyOff(FullChannel* channel) {
    channel->keyHeld = false;
    const Instrument* instrument =
        channel->instrument != nullptr ? channel->instrument : &emptyInstrument;
    // Without a volume envelope a released key is silent at once.
    if (!(instrument->volumeEnvelope.flags & ENVELOPE_ON)) {
        channel->realVolume = 0;
        channel->outVolume = 0;
    }
}

void processFullTick(Song* song) {
    int32_t count = activeChannels(song);
    int32_t tick = song->tick;
    bool repeat = false;
    const Note* cells = nullptr;
    if (tick == 0) {
        repeat = fullSequence.delayLeft > 0;
        if (!repeat) {
            if (song->orderPos < 0 || song->orderPos >= MAX_ORDERS ||
                song->orderPos >= song->songLength) {
                song->orderPos = 0;
            }
            if (song->row < 0 || song->row >= rowCountAt(song, song->orderPos)) song->row = 0;
            cells = currentRowCells(song);
        }
        song->replayingRow = repeat || (fullSequence.loopReplayOrder == song->orderPos &&
                                        song->row <= fullSequence.loopReplayRow);
    }
    static const Note EMPTY_CELL = {};
    int32_t globalVolume = song->globalVolume;
    for (int32_t c = 0; c < count; ++c) {
        FullChannel* channel = &fullChannels[c];
        if (tick == 0 && !repeat) {
            startRow(song, channel, cells != nullptr ? cells[c] : EMPTY_CELL);
        } else {
            continueRow(song, channel, tick);
        }
    }
    // Every voice hears the tick's global volume and tempo, whichever channel set them.
    bool globalVolumeSet = tick == 0 && !repeat && song->globalVolume != globalVolume;
    for (int32_t c = 0; c < count; ++c) {
        fullUpdateEnvelopes(&fullChannels[c]);
        pushVoice(song, &fullChannels[c], &voices[c], globalVolumeSet);
    }
    song->tick = tick + 1;
    if (song->tick >= (song->speed < 1 ? 1 : song->speed)) {
        song->tick = 0;
        advancePosition(song);
    }
}

void resetFullRules(Song* song) {
    (void)song;
    std::memset(fullChannels, 0, sizeof fullChannels);
    for (FullChannel& channel : fullChannels) {
        channel.outPanning = PANNING_CENTRE;
        channel.defaultPanning = PANNING_CENTRE;
        channel.keyHeld = true;
        channel.fadeoutVolume = 65536;
        channel.envelopeVolume = 64 << 8;
        channel.envelopePanning = 32 << 8;
    }
    fullSequence = FullSequence{};
    fullSequence.jumpOrder = -1;
    fullSequence.loopReplayOrder = -1;
}
