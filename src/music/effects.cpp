/*
 * Plays the simple engine's effects: applyRowEffect runs once per cell on a row's first tick, and
 * processTickEffects runs on later ticks over the channels array, then hands each channel to
 * applyToVoice. Most row effects only store a nonzero parameter as the channel's memory, which the
 * tick pass then reads. Position jump and pattern break share a RowJumpState for the row, so a
 * break after a jump keeps the jump's order.
 */
#include "music/effects.h"

#include <cmath>
#include <cstdlib>

#include "music/sequencer.h"
#include "music/song.h"

namespace {

// Reads the parameter as two decimal digits, e.g. 0x25 gives row 25; 0x70 gives 70, which is past
// 63 and falls back to row 0.
int32_t decimalRow(uint8_t parameter) {
    int32_t row = 10 * (parameter >> 4) + (parameter & 0x0F);
    return row > 63 ? 0 : row;
}

} // namespace

void computeVibrato(TrackChannel* channel) {
    // The absolute sine gives 0..256. Depth scales it, the shift by 5 reduces it, and clearing the
    // low two bits makes it a multiple of 4. Example: depth 8 at the peak gives (8*256)>>5 = 64. A
    // position of 0 or above negates it.
    double angle = double(channel->vibratoPos) * 2 * 0.049087375;
    int32_t value = int32_t(std::fabs(std::sin(angle)) * 256.0);
    int32_t delta = ((int32_t(channel->vibratoDepth) * value) >> 5) & ~3;
    channel->vibratoDelta = channel->vibratoPos >= 0 ? -delta : delta;
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void advanceVibrato(TrackChannel* channel) {
    // The int8 cast wraps the sum, then anything past 31 folds down by 64: position 30 plus speed
    // 4 gives 34, which becomes -30.
    int32_t position = int8_t(uint8_t(channel->vibratoPos + channel->vibratoSpeed));
    if (position > 31) position -= 64;
    channel->vibratoPos = int8_t(position);
}

void stepTonePortamento(TrackChannel* channel) {
    // Example: period 400, target 410, speed 4 steps by 16 to 416, which is clamped to 410.
    int32_t s = 4 * int32_t(channel->portaSpeed);
    if (channel->period < channel->portaTarget) {
        channel->period += s;
        if (channel->period > channel->portaTarget) channel->period = channel->portaTarget;
    } else if (channel->period > channel->portaTarget) {
        channel->period -= s;
        if (channel->period < channel->portaTarget) channel->period = channel->portaTarget;
    }
    channel->updateFlags |= UPDATE_FREQUENCY;
}

void slideVolume(TrackChannel* channel) {
    int32_t up = channel->volumeSlide >> 4;
    int32_t down = channel->volumeSlide & 0x0F;
    if (up != 0) {
        channel->volume += up;
        if (channel->volume > 64) channel->volume = 64;
    } else if (down != 0) {
        channel->volume -= down;
        if (channel->volume < 0) channel->volume = 0;
    }
    channel->updateFlags |= UPDATE_VOLUME;
}

void applyRowEffect(Song* song, TrackChannel* channel, uint8_t effect, uint8_t parameter,
                    RowJumpState* jumps) {
    switch (effect) {
    case EFFECT_PORTA_UP:
        if (parameter != 0) channel->portaUpSpeed = parameter;
        break;
    case EFFECT_PORTA_DOWN:
        if (parameter != 0) channel->portaDownSpeed = parameter;
        break;
    case EFFECT_TONE_PORTA:
        if (parameter != 0) channel->portaSpeed = parameter;
        channel->portaTarget = channel->notePeriod;
        // Clearing these flags keeps the row's note from sounding. Its period becomes the target
        // to slide toward instead.
        channel->updateFlags &= uint8_t(~(UPDATE_FREQUENCY | UPDATE_TRIGGER));
        break;
    case EFFECT_VIBRATO:
        if (parameter >> 4) channel->vibratoSpeed = parameter >> 4;
        if (parameter & 0x0F) channel->vibratoDepth = parameter & 0x0F;
        computeVibrato(channel);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        if (parameter != 0) channel->volumeSlide = parameter;
        computeVibrato(channel);
        break;
    case EFFECT_VOLUME_SLIDE:
        if (parameter != 0) channel->volumeSlide = parameter;
        break;
    case EFFECT_POSITION_JUMP:
        song->nextRow = 0;
        // An order past the song's end restarts from order 0.
        song->nextOrder = parameter >= song->songLength ? 0 : parameter;
        jumps->jumpSeen = true;
        break;
    case EFFECT_SET_VOLUME:
        // The channel volume's range is 0..64; a larger value would make slides start
        // above it and overflow the voice's side gains.
        channel->volume = parameter > 64 ? 64 : parameter;
        channel->updateFlags |= UPDATE_VOLUME;
        break;
    case EFFECT_PATTERN_BREAK:
        song->nextRow = decimalRow(parameter);
        // The order moves on only when no jump came earlier in the row; otherwise the jump's order
        // stands.
        if (!jumps->jumpSeen) song->nextOrder = song->orderPos + 1;
        // A break out of the last order goes to the first, not to the restart position.
        if (song->nextOrder >= song->songLength) song->nextOrder = 0;
        break;
    case EFFECT_SPEED_TEMPO:
        // Values below 32 set ticks per row; 32 and above go to setTempo.
        if (parameter < 32) {
            song->speed = parameter;
        } else {
            setTempo(song, parameter);
        }
        break;
    default:
        // Arpeggio, tremolo, panning, sample offset, the E commands, key off (handled with
        // the note) and every letter effect are not played by this engine.
        break;
    }
}

void processTickEffects(Song* song) {
    const Note* cells = currentRowCells(song);
    if (cells == nullptr) return;
    // The count is capped at MAX_CHANNELS so that neither cells nor channels is indexed past its
    // end.
    int32_t count = song->channelCount > int32_t(MAX_CHANNELS) ? int32_t(MAX_CHANNELS)
                                                               : int32_t(song->channelCount);
    for (int32_t c = 0; c < count; ++c) {
        TrackChannel* ch = &channels[c];
        const Note& n = cells[c];
        const Instrument* instrument = nullptr;
        const Sample* sample = channelSample(song, ch, &instrument);
        // Both are cleared every tick, so the flags carry only this tick's changes, and the
        // vibrato offset lasts only while the effect runs.
        ch->vibratoDelta = 0;
        ch->updateFlags = 0;
        if (ch->keyOff == 1) {
            // After a key-off, the fadeout drops by the instrument's fadeout on each tick,
            // stopping at 0.
            ch->fadeoutVolume -= instrument->fadeout;
            if (ch->fadeoutVolume < 0) ch->fadeoutVolume = 0;
            ch->updateFlags |= UPDATE_VOLUME;
        }
        switch (n.effect) {
        case EFFECT_PORTA_UP:
            ch->period -= 4 * int32_t(ch->portaUpSpeed);
            // The slide up stops at period 56.
            if (ch->period < 56) ch->period = 56;
            ch->updateFlags |= UPDATE_FREQUENCY;
            break;
        case EFFECT_PORTA_DOWN:
            ch->period += 4 * int32_t(ch->portaDownSpeed);
            // Unbounded in effect (the frequency floor stops it being heard); capped only
            // so that hours of sliding never overflow.
            if (ch->period > (1 << 30)) ch->period = 1 << 30;
            ch->updateFlags |= UPDATE_FREQUENCY;
            break;
        case EFFECT_TONE_PORTA: stepTonePortamento(ch); break;
        case EFFECT_VIBRATO:
            // The delta is computed before the position moves. Each tick therefore uses the phase
            // the previous tick left.
            computeVibrato(ch);
            advanceVibrato(ch);
            break;
        case EFFECT_VIBRATO_VOLUME_SLIDE:
            computeVibrato(ch);
            advanceVibrato(ch);
            slideVolume(ch);
            break;
        case EFFECT_VOLUME_SLIDE: slideVolume(ch); break;
        default: break;
        }
        // Every channel is handed to its voice on every tick, whether or not it has an effect.
        applyToVoice(ch, sample, song);
    }
}
