#include "music/full_envelope.h"

#include <cmath>

#include "music/full_channel.h"
#include "music/song.h"

namespace {

const int32_t ENVELOPE_FULL = 64 << 8;
const int32_t ENVELOPE_CENTRE = 32 << 8;

// The auto-vibrato's sine over 256 phase steps, -64..64, falling first as the tracker's does.
struct AutoVibratoSine {
    int8_t value[256];
    AutoVibratoSine() {
        for (int32_t i = 0; i < 256; ++i) {
            value[i] = int8_t(-std::lround(64.0 * std::sin(double(i) * 3.14159265358979 / 128.0)));
        }
    }
};

const AutoVibratoSine AUTO_VIBRATO_SINE;

int32_t pointCount(const Envelope& envelope) {
    return envelope.pointCount > ENVELOPE_POINTS ? int32_t(ENVELOPE_POINTS)
                                                 : int32_t(envelope.pointCount);
}

bool envelopeActive(const Envelope& envelope) {
    return (envelope.flags & ENVELOPE_ON) && envelope.pointCount > 0;
}

int32_t pointValue(const Envelope& envelope, int32_t point) {
    int32_t value = envelope.value[point];
    return (value > 64 ? 64 : value) << 8;
}

// The envelope's value at a tick position, in 1/256 steps: linear between points, the first
// point's before it and the last point's after it.
int32_t envelopeValue(const Envelope& envelope, int32_t position) {
    int32_t count = pointCount(envelope);
    if (position <= envelope.tick[0]) return pointValue(envelope, 0);
    for (int32_t i = 1; i < count; ++i) {
        int32_t x1 = envelope.tick[i];
        if (position >= x1) continue;
        int32_t x0 = envelope.tick[i - 1];
        int32_t y0 = pointValue(envelope, i - 1);
        int32_t y1 = pointValue(envelope, i);
        if (x1 <= x0) return y1;
        return y0 + (y1 - y0) * (position - x0) / (x1 - x0);
    }
    return pointValue(envelope, count - 1);
}

// Moves the position one tick on: a held key stops it at the sustain point, and reaching
// the loop end's tick returns it to the loop start's (the loop end's own value is never
// read, as in the tracker), unless the loop end is the sustain point being held.
void advanceEnvelope(const Envelope& envelope, EnvelopeState* state, bool keyHeld, bool panning) {
    int32_t count = pointCount(envelope);
    bool sustain = (envelope.flags & ENVELOPE_SUSTAIN) && envelope.sustainPoint < count;
    bool holding = keyHeld || state->heldForGood;
    if (sustain && holding && state->position == envelope.tick[envelope.sustainPoint]) {
        if (panning) state->heldForGood = true;
        return;
    }
    int32_t position = state->position + 1;
    bool loop = (envelope.flags & ENVELOPE_LOOP) && envelope.loopEnd < count &&
                envelope.loopStart <= envelope.loopEnd;
    bool loopEndHeld = sustain && holding && envelope.sustainPoint == envelope.loopEnd;
    if (loop && !loopEndHeld && position == envelope.tick[envelope.loopEnd]) {
        position = envelope.tick[envelope.loopStart];
    }
    state->position = position > 0xFFFF ? 0xFFFF : position;
}

int32_t autoVibratoValue(uint8_t type, uint8_t position) {
    switch (type) {
    case 1: return position > 127 ? 64 : -64;
    case 2: return (((position >> 1) + 64) & 127) - 64;
    case 3: return (((-(position >> 1)) + 64) & 127) - 64;
    default: return AUTO_VIBRATO_SINE.value[position];
    }
}

} // namespace

void fullUpdateEnvelopes(FullChannel* channel) {
    const Instrument* instrument =
        channel->instrument != nullptr ? channel->instrument : &emptyInstrument;

    if (!channel->keyHeld) {
        channel->fadeoutVolume -= channel->fadeoutSpeed;
        if (channel->fadeoutVolume <= 0) {
            channel->fadeoutVolume = 0;
            channel->fadeoutSpeed = 0;
        }
    }

    const Envelope& volume = instrument->volumeEnvelope;
    if (envelopeActive(volume)) {
        channel->envelopeVolume = envelopeValue(volume, channel->volumeEnvelope.position);
        advanceEnvelope(volume, &channel->volumeEnvelope, channel->keyHeld, false);
    } else {
        channel->envelopeVolume = ENVELOPE_FULL;
    }
    const Envelope& panning = instrument->panningEnvelope;
    if (envelopeActive(panning)) {
        channel->envelopePanning = envelopeValue(panning, channel->panningEnvelope.position);
        advanceEnvelope(panning, &channel->panningEnvelope, channel->keyHeld, true);
    } else {
        channel->envelopePanning = ENVELOPE_CENTRE;
    }

    int32_t period = channel->outPeriod;
    if (instrument->vibratoDepth > 0) {
        int32_t amplitude;
        if (channel->autoVibratoSweep > 0) {
            // The sweep grows the depth only while the key is held; after a key-off the
            // depth is the sweep step alone, as in the tracker.
            amplitude = channel->autoVibratoSweep;
            if (channel->keyHeld) {
                amplitude += channel->autoVibratoAmplitude;
                if ((amplitude >> 8) > instrument->vibratoDepth) {
                    amplitude = instrument->vibratoDepth << 8;
                    channel->autoVibratoSweep = 0;
                }
                channel->autoVibratoAmplitude = amplitude;
            }
        } else {
            amplitude = channel->autoVibratoAmplitude;
        }
        channel->autoVibratoPosition =
            uint8_t(channel->autoVibratoPosition + instrument->vibratoRate);
        int32_t value = autoVibratoValue(instrument->vibratoType, channel->autoVibratoPosition);
        period += (value * amplitude) >> 14;
    }
    // No note yet: no pitch to push.
    if (channel->outPeriod <= 0) {
        channel->finalPeriod = 0;
        return;
    }
    if (period < 1) period = 1;
    if (period > 31999) period = 31999;
    channel->finalPeriod = period;
}
