#include "music/full_effects.h"

#include "music/effects.h"
#include "music/full_channel.h"
#include "music/sequencer.h"
#include "music/song.h"

namespace {

// Half a sine cycle in 32 steps, 255 at the peak: the vibrato and tremolo
// waveform the tracker uses (the sign comes from the phase's upper half).
const uint8_t HALF_SINE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                               224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                               212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Period limits of the slides: the tracker stops a slide up at 1 and a slide down just
// below 32000.
const int32_t LOWEST_PERIOD = 1;
const int32_t HIGHEST_PERIOD = 31999;

int32_t clampVolume(int32_t volume) {
    return volume < 0 ? 0 : volume > 64 ? 64 : volume;
}

void setVolume(FullChannel* channel, int32_t volume) {
    channel->realVolume = clampVolume(volume);
    channel->outVolume = channel->realVolume;
}

void slidePeriod(FullChannel* channel, int32_t amount) {
    int32_t period = channel->realPeriod + amount;
    if (period < LOWEST_PERIOD) period = LOWEST_PERIOD;
    if (period > HIGHEST_PERIOD) period = HIGHEST_PERIOD;
    channel->realPeriod = period;
    channel->outPeriod = period;
}

// Axy and the slides of 5xy and 6xy: one memory for all three; a rise wins over a fall.
void volumeSlide(FullChannel* channel, uint8_t parameter) {
    if (parameter == 0) parameter = channel->volumeSlideSpeed;
    channel->volumeSlideSpeed = parameter;
    if (parameter & 0xF0) {
        setVolume(channel, channel->realVolume + (parameter >> 4));
    } else {
        setVolume(channel, channel->realVolume - (parameter & 0x0F));
    }
}

// Waveform value 0..255 for a phase of 0..255 (the sign is the caller's): 0 sine, 1 ramp,
// 2 and 3 square. The ramp of the tremolo reads the vibrato's phase for its direction, as
// the tracker does.
int32_t waveValue(uint8_t waveform, uint8_t position, uint8_t rampPosition) {
    int32_t index = (position >> 2) & 0x1F;
    switch (waveform & 3) {
    case 0: return HALF_SINE[index];
    case 1: return rampPosition >= 128 ? 255 - index * 8 : index * 8;
    default: return 255;
    }
}

void setTremoloParameters(FullChannel* channel) {
    uint8_t parameter = channel->parameter;
    if (parameter & 0x0F) channel->tremoloDepth = parameter & 0x0F;
    if (parameter >> 4) channel->tremoloSpeed = uint8_t((parameter >> 4) * 4);
}

// Like the vibrato, the tremolo sets the volume on a row's first tick too, from the phase the
// last tick reached, and moves the phase on only on the later ticks. A silent note stays
// silent.
void tremoloInPlace(FullChannel* channel) {
    int32_t delta =
        waveValue(channel->waveControl >> 4, channel->tremoloPosition, channel->vibratoPosition) *
        channel->tremoloDepth / 64;
    int32_t volume =
        channel->tremoloPosition >= 128 ? channel->realVolume - delta : channel->realVolume + delta;
    channel->outVolume = channel->realVolume == 0 ? 0 : clampVolume(volume);
}

void tremolo(FullChannel* channel) {
    tremoloInPlace(channel);
    channel->tremoloPosition = uint8_t(channel->tremoloPosition + channel->tremoloSpeed);
}

void arpeggio(Song* song, FullChannel* channel, int32_t tick) {
    int32_t speed = song->speed < 1 ? 1 : song->speed;
    // The tracker counts a row's ticks down from the speed and reads its offset table by
    // that count; the table has 16 entries, and beyond them it reads the next table.
    int32_t position = speed - tick % speed;
    if (position > 16) {
        position = 2;
    } else if (position == 16) {
        position = 0;
    } else {
        position %= 3;
    }
    int32_t semitones = position == 1   ? channel->parameter >> 4
                        : position == 2 ? channel->parameter & 0x0F
                                        : 0;
    channel->outPeriod = semitones == 0
                             ? channel->realPeriod
                             : fullRelocatePeriod(song, channel, channel->realPeriod, semitones);
}

void tremor(FullChannel* channel) {
    uint8_t parameter = channel->parameter;
    if (parameter == 0) parameter = channel->tremorParameter;
    channel->tremorParameter = parameter;
    bool on = (channel->tremorPosition & 0x80) != 0;
    int32_t left = int32_t(channel->tremorPosition & 0x7F) - 1;
    if (left < 0) {
        on = !on;
        left = on ? parameter >> 4 : parameter & 0x0F;
    }
    channel->tremorPosition = uint8_t((on ? 0x80 : 0) | (left & 0x7F));
    channel->outVolume = on ? channel->realVolume : 0;
}

// P and H slide the same way: up by the high nibble when it is set, else down by the low
// one, held within 0..highest.
int32_t slideByNibbles(int32_t value, uint8_t parameter, int32_t highest) {
    value += (parameter & 0xF0) ? parameter >> 4 : -(parameter & 0x0F);
    return value < 0 ? 0 : value > highest ? highest : value;
}

void panningSlide(FullChannel* channel) {
    uint8_t parameter = channel->parameter;
    if (parameter == 0) parameter = channel->panningSlideSpeed;
    channel->panningSlideSpeed = parameter;
    channel->outPanning = slideByNibbles(channel->outPanning, parameter, 255);
}

void globalVolumeSlide(Song* song, FullChannel* channel) {
    uint8_t parameter = channel->parameter;
    if (parameter == 0) parameter = channel->globalVolumeSlideSpeed;
    channel->globalVolumeSlideSpeed = parameter;
    song->globalVolume = slideByNibbles(song->globalVolume, parameter, 64);
}

// Lxx: the volume envelope's position, and the panning envelope's only when the volume
// envelope has a sustain point (the tracker tests the wrong envelope's flag).
void setEnvelopePosition(FullChannel* channel, uint8_t position) {
    const Instrument* instrument = channel->instrument;
    if (instrument == nullptr) return;
    if (instrument->volumeEnvelope.flags & ENVELOPE_ON) {
        channel->volumeEnvelope.position = position;
    }
    if (instrument->volumeEnvelope.flags & ENVELOPE_SUSTAIN) {
        channel->panningEnvelope.position = position;
    }
}

void patternLoop(Song* song, FullChannel* channel, uint8_t count) {
    FullSequence& sequence = fullSequence;
    if (count == 0) {
        channel->loopRow = uint8_t(song->row);
        return;
    }
    if (channel->loopCount == 0) {
        channel->loopCount = count;
    } else if (--channel->loopCount == 0) {
        return;
    }
    sequence.breakRow = channel->loopRow;
    sequence.loopJump = true;
    // Rows up to the furthest loop end of this pattern are being played again.
    if (sequence.loopReplayOrder != song->orderPos || song->row > sequence.loopReplayRow) {
        sequence.loopReplayRow = song->row;
    }
    sequence.loopReplayOrder = song->orderPos;
}

void extendedRowEffect(Song* song, FullChannel* channel) {
    uint8_t command = channel->parameter >> 4;
    uint8_t value = channel->parameter & 0x0F;
    switch (command) {
    case EXTENDED_FINE_PORTA_UP:
        if (value == 0) value = channel->finePortaUpSpeed;
        channel->finePortaUpSpeed = value;
        slidePeriod(channel, -4 * value);
        break;
    case EXTENDED_FINE_PORTA_DOWN:
        if (value == 0) value = channel->finePortaDownSpeed;
        channel->finePortaDownSpeed = value;
        slidePeriod(channel, 4 * value);
        break;
    case EXTENDED_GLISSANDO: channel->glissando = value; break;
    case EXTENDED_VIBRATO_WAVEFORM:
        channel->waveControl = uint8_t((channel->waveControl & 0xF0) | value);
        break;
    case EXTENDED_PATTERN_LOOP: patternLoop(song, channel, value); break;
    case EXTENDED_TREMOLO_WAVEFORM:
        channel->waveControl = uint8_t((channel->waveControl & 0x0F) | (value << 4));
        break;
    case EXTENDED_FINE_VOLUME_UP:
        if (value == 0) value = channel->fineVolumeUpSpeed;
        channel->fineVolumeUpSpeed = value;
        setVolume(channel, channel->realVolume + value);
        break;
    case EXTENDED_FINE_VOLUME_DOWN:
        if (value == 0) value = channel->fineVolumeDownSpeed;
        channel->fineVolumeDownSpeed = value;
        setVolume(channel, channel->realVolume - value);
        break;
    case EXTENDED_NOTE_CUT:
        if (value == 0) setVolume(channel, 0);
        break;
    case EXTENDED_PATTERN_DELAY:
        // Not re-armed by the repeats themselves.
        if (fullSequence.delayLeft == 0) fullSequence.patternDelay = value + 1;
        break;
    default:
        // E5x acts with the note, E9x and EDx on later ticks; E8x does nothing here.
        break;
    }
}

void extendedTickEffect(Song* song, FullChannel* channel, int32_t tick) {
    uint8_t value = channel->parameter & 0x0F;
    switch (channel->parameter >> 4) {
    case EXTENDED_RETRIGGER:
        if (value != 0 && tick % value == 0) {
            fullStartNote(song, channel, 0, 0, 0);
            fullTriggerInstrument(channel);
        }
        break;
    case EXTENDED_NOTE_CUT:
        if (tick == value) setVolume(channel, 0);
        break;
    case EXTENDED_NOTE_DELAY:
        if (tick != value) break;
        // The delayed note starts as the row would have started it, except that an
        // instrument's envelopes restart even without an instrument number, and of the
        // volume column only a volume or a panning is taken.
        fullStartNote(song, channel, channel->rowNote, 0, 0);
        if (channel->rowInstrument != 0) fullResetVolumes(channel);
        fullTriggerInstrument(channel);
        if (channel->volumeColumn >= 0x10 && channel->volumeColumn <= 0x50) {
            setVolume(channel, channel->volumeColumn - 0x10);
        } else if (channel->volumeColumn >= 0xC0) {
            if ((channel->volumeColumn >> 4) == 0xC) {
                channel->outPanning = (channel->volumeColumn & 0x0F) << 4;
            }
        }
        break;
    default: break;
    }
}

} // namespace

void fullVibratoInPlace(FullChannel* channel) {
    int32_t delta =
        waveValue(channel->waveControl, channel->vibratoPosition, channel->vibratoPosition) *
        channel->vibratoDepth / 32;
    channel->outPeriod =
        channel->vibratoPosition >= 128 ? channel->realPeriod - delta : channel->realPeriod + delta;
}

void fullVibrato(FullChannel* channel) {
    fullVibratoInPlace(channel);
    channel->vibratoPosition = uint8_t(channel->vibratoPosition + channel->vibratoSpeed);
}

void fullTonePortamento(Song* song, FullChannel* channel) {
    if (channel->portaDirection == 0) return;
    if (channel->portaDirection > 1) {
        channel->realPeriod -= channel->portaSpeed;
        if (channel->realPeriod <= channel->wantPeriod) {
            channel->portaDirection = 1;
            channel->realPeriod = channel->wantPeriod;
        }
    } else {
        channel->realPeriod += channel->portaSpeed;
        if (channel->realPeriod >= channel->wantPeriod) {
            channel->portaDirection = 1;
            channel->realPeriod = channel->wantPeriod;
        }
    }
    channel->outPeriod = channel->glissando != 0
                             ? fullRelocatePeriod(song, channel, channel->realPeriod, 0)
                             : channel->realPeriod;
}

void fullMultiRetrig(Song* song, FullChannel* channel, bool firstTick) {
    uint8_t parameter = channel->parameter;
    if (parameter & 0x0F) channel->retrigSpeed = parameter & 0x0F;
    if (parameter & 0xF0) channel->retrigVolume = parameter >> 4;
    int32_t count = channel->retrigCount;
    bool volumeColumnSetsVolume = channel->volumeColumn >= 0x10 && channel->volumeColumn <= 0x50;
    bool rowHasNote = channel->rowNote >= 1 && channel->rowNote <= 96;
    if (firstTick) {
        // The tracker's first tick: an instrument number (with a note or none) restarts the
        // count at one, and a volume in the volume column holds the count where it is.
        if (channel->rowInstrument != 0 && (rowHasNote || channel->rowNote == NOTE_NONE)) {
            count = 1;
        }
        if (volumeColumnSetsVolume && channel->volumeColumn != 0x10) {
            channel->retrigCount = uint8_t(count);
            return;
        }
    }
    if (count >= channel->retrigSpeed && (!firstTick || !rowHasNote)) {
        count = 0;
        int32_t volume = channel->realVolume;
        if (!volumeColumnSetsVolume) {
            switch (channel->retrigVolume) {
            case 0x1: volume -= 1; break;
            case 0x2: volume -= 2; break;
            case 0x3: volume -= 4; break;
            case 0x4: volume -= 8; break;
            case 0x5: volume -= 16; break;
            case 0x6: volume = volume * 2 / 3; break;
            case 0x7: volume /= 2; break;
            case 0x9: volume += 1; break;
            case 0xA: volume += 2; break;
            case 0xB: volume += 4; break;
            case 0xC: volume += 8; break;
            case 0xD: volume += 16; break;
            case 0xE: volume = volume * 3 / 2; break;
            case 0xF: volume *= 2; break;
            default: break;
            }
        }
        setVolume(channel, volume);
        fullStartNote(song, channel, 0, 0, 0);
    }
    channel->retrigCount = uint8_t(count + 1);
}

void fullRowEffect(Song* song, FullChannel* channel) {
    uint8_t parameter = channel->parameter;
    switch (channel->effect) {
    case EFFECT_VIBRATO:
        if (parameter & 0x0F) channel->vibratoDepth = parameter & 0x0F;
        if (parameter >> 4) channel->vibratoSpeed = uint8_t((parameter >> 4) * 4);
        break;
    case EFFECT_TREMOLO:
        setTremoloParameters(channel);
        tremoloInPlace(channel);
        break;
    case EFFECT_SET_PANNING:
        channel->outPanning = parameter;
        channel->setLevel = true;
        break;
    case EFFECT_SET_VOLUME:
        setVolume(channel, parameter);
        channel->setLevel = true;
        break;
    case EFFECT_SPEED_TEMPO:
        // F00 would stop the tracker; players ignore it.
        if (parameter == 0) break;
        if (parameter < 32) {
            song->speed = parameter;
        } else {
            setTempo(song, parameter);
        }
        break;
    case EFFECT_POSITION_JUMP:
        fullSequence.jumpOrder = parameter;
        fullSequence.breakRow = 0;
        fullSequence.positionJump = true;
        break;
    case EFFECT_PATTERN_BREAK: {
        int32_t row = 10 * (parameter >> 4) + (parameter & 0x0F);
        fullSequence.breakRow = row > 63 ? 0 : row;
        fullSequence.positionJump = true;
        break;
    }
    case EFFECT_EXTENDED: extendedRowEffect(song, channel); break;
    case FULL_EFFECT_GLOBAL_VOLUME: song->globalVolume = parameter > 64 ? 64 : parameter; break;
    case FULL_EFFECT_ENVELOPE_POSITION: setEnvelopePosition(channel, parameter); break;
    case FULL_EFFECT_MULTI_RETRIG: fullMultiRetrig(song, channel, true); break;
    case FULL_EFFECT_EXTRA_FINE_PORTA: {
        uint8_t value = parameter & 0x0F;
        if ((parameter >> 4) == 1) {
            if (value == 0) value = channel->extraFinePortaUpSpeed;
            channel->extraFinePortaUpSpeed = value;
            slidePeriod(channel, -value);
        } else if ((parameter >> 4) == 2) {
            if (value == 0) value = channel->extraFinePortaDownSpeed;
            channel->extraFinePortaDownSpeed = value;
            slidePeriod(channel, value);
        }
        break;
    }
    default: break;
    }
}

void fullTickEffect(Song* song, FullChannel* channel, int32_t tick) {
    uint8_t parameter = channel->parameter;
    switch (channel->effect) {
    case EFFECT_ARPEGGIO:
        if (parameter != 0) arpeggio(song, channel, tick);
        break;
    case EFFECT_PORTA_UP:
        if (parameter == 0) parameter = channel->portaUpSpeed;
        channel->portaUpSpeed = parameter;
        slidePeriod(channel, -4 * int32_t(parameter));
        break;
    case EFFECT_PORTA_DOWN:
        if (parameter == 0) parameter = channel->portaDownSpeed;
        channel->portaDownSpeed = parameter;
        slidePeriod(channel, 4 * int32_t(parameter));
        break;
    case EFFECT_TONE_PORTA: fullTonePortamento(song, channel); break;
    case EFFECT_VIBRATO:
        if (parameter & 0x0F) channel->vibratoDepth = parameter & 0x0F;
        if (parameter >> 4) channel->vibratoSpeed = uint8_t((parameter >> 4) * 4);
        fullVibrato(channel);
        break;
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        fullTonePortamento(song, channel);
        volumeSlide(channel, parameter);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        fullVibrato(channel);
        volumeSlide(channel, parameter);
        break;
    case EFFECT_TREMOLO:
        setTremoloParameters(channel);
        tremolo(channel);
        break;
    case EFFECT_VOLUME_SLIDE: volumeSlide(channel, parameter); break;
    case EFFECT_EXTENDED: extendedTickEffect(song, channel, tick); break;
    case FULL_EFFECT_GLOBAL_VOLUME_SLIDE: globalVolumeSlide(song, channel); break;
    case EFFECT_KEY_OFF:
        if (tick == (parameter & 31)) fullKeyOff(channel);
        break;
    case FULL_EFFECT_PANNING_SLIDE: panningSlide(channel); break;
    case FULL_EFFECT_MULTI_RETRIG: fullMultiRetrig(song, channel, false); break;
    case FULL_EFFECT_TREMOR: tremor(channel); break;
    default: break;
    }
}
