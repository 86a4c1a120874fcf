// The full rules' per-tick instrument modulation: volume and panning envelopes with their
// sustain and loop points, the fadeout after a key-off, and auto-vibrato.
#pragma once

struct FullChannel;

// Advances the channel's envelopes, fadeout and auto-vibrato by one tick and sets its
// envelopeVolume, envelopePanning and finalPeriod from them.
void fullUpdateEnvelopes(FullChannel* channel);
