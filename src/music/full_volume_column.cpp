/*
 * Applies a channel's volume column in two steps: on tick 0, set volume, fine slides, vibrato
 * speed and set panning; on later ticks, slides, vibrato, panning slides and tone portamento.
 * Every volume change goes through setVolume, which clamps to 0..64 and writes realVolume and
 * outVolume together.
 */
#include "music/full_volume_column.h"

#include "music/full_channel.h"
#include "music/full_effects.h"

namespace {

void setVolume(FullChannel* channel, int32_t volume) {
    // Clamped so slides stop at the ends: realVolume 2 with a fine slide down by 5 gives -3,
    // stored as 0.
    volume = volume < 0 ? 0 : volume > 64 ? 64 : volume;
    channel->realVolume = volume;
    channel->outVolume = volume;
}

} // namespace

void fullVolumeColumnRow(FullChannel* channel) {
    uint8_t column = channel->volumeColumn;
    int32_t value = column & 0x0F;
    // 0x10 gives volume 0 and 0x50 gives 64; setLevel marks the change.
    if (column >= 0x10 && column <= 0x50) {
        setVolume(channel, column - 0x10);
        channel->setLevel = true;
        return;
    }
    // None of the column's commands has a memory: a zero value does nothing.
    switch (column >> 4) {
    case VOLUME_FINE_DOWN: setVolume(channel, channel->realVolume - value); break;
    case VOLUME_FINE_UP: setVolume(channel, channel->realVolume + value); break;
    case VOLUME_VIBRATO_SPEED:
        // Sets the speed only: the vibrato itself runs with a depth command or 4xy.
        if (value != 0) channel->vibratoSpeed = uint8_t(value * 4);
        break;
    case VOLUME_SET_PANNING:
        // The nibble becomes the high nibble: 0xCF gives 240, so the column never sets 255.
        channel->outPanning = value << 4;
        channel->setLevel = true;
        break;
    default: break;
    }
}

void fullVolumeColumnTick(Song* song, FullChannel* channel) {
    uint8_t column = channel->volumeColumn;
    int32_t value = column & 0x0F;
    switch (column >> 4) {
    case VOLUME_SLIDE_DOWN: setVolume(channel, channel->realVolume - value); break;
    case VOLUME_SLIDE_UP: setVolume(channel, channel->realVolume + value); break;
    case VOLUME_VIBRATO:
        // A zero depth keeps the earlier depth, and the vibrato still runs.
        if (value != 0) channel->vibratoDepth = uint8_t(value);
        fullVibrato(channel);
        break;
    case VOLUME_PANNING_LEFT: {
        int32_t pan = channel->outPanning - value;
        channel->outPanning = pan < 0 ? 0 : pan;
        break;
    }
    case VOLUME_PANNING_RIGHT: {
        int32_t pan = channel->outPanning + value;
        channel->outPanning = pan > 255 ? 255 : pan;
        break;
    }
    case VOLUME_TONE_PORTA: fullTonePortamento(song, channel); break;
    default: break;
    }
}
