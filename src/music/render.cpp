/*
 * Sets the output rate and the ramp length it implies, resets a song to its start, and turns ticks
 * into mixed frames. renderFrames keeps the frames left in the current tick in
 * song->samplesLeftInTick between calls, so a block split anywhere ticks at the same frames.
 * renderPcm16 wraps it with clearing, gain and the 16-bit conversion.
 */
#include "music/render.h"

#include <cstring>

#include "music/full_tick.h"
#include "music/mixer.h"
#include "music/pcm16.h"
#include "music/sequencer.h"
#include "music/song.h"

void prepareOutputRate(uint32_t rate) {
    outputRate = rate == 0 ? 1 : rate;
    // 128 frames at 44100 Hz, scaled to the rate: at 48000 Hz, 48000 * 128 / 44100 gives 139
    // frames by integer division.
    int64_t ramp = int64_t(outputRate) * 128 / 44100;
    // Below 345 Hz the ramp would be 0 frames long; one frame keeps its reciprocal finite.
    rampLength = ramp < 1 ? 1 : int32_t(ramp);
    rampReciprocal = 1.0f / float(rampLength);
    silenceVoices();
}

void resetPlayback(Song* song) {
    if (song == nullptr) return;
    song->speed = song->defaultSpeed;
    song->globalVolume = song->defaultGlobalVolume;
    song->nextOrder = -1;
    song->nextRow = -1;
    song->row = 0;
    song->orderPos = 0;
    song->samplesLeftInTick = 0;
    song->tick = 0;
    setTempo(song, song->defaultBpm);
    // Channels are cleared and rebound by index, so channel i drives voices[i].
    std::memset(channels, 0, sizeof channels);
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
        channels[i].voice = &voices[i];
        channels[i].index = i;
    }
    song->replayingRow = false;
    // Voices may still point at the samples of a song that has since been freed.
    silenceVoices();
    if (song->rules == SongRules::FULL) resetFullRules(song);
}

void renderFrames(Song* song, float* mix, int32_t frames) {
    if (song == nullptr || mix == nullptr || frames <= 0) return;
    int32_t countdown = song->samplesLeftInTick;
    int32_t done = 0;
    while (done < frames) {
        // A countdown of 0, as after resetPlayback, runs a tick before any frame is mixed. The
        // tick's length is read after the handler, so a tempo it sets applies to that tick.
        // Example: countdown 100, 256 frames, samplesPerTick 882: mixes 100, ticks, mixes 156,
        // leaves 726.
        if (countdown <= 0) {
            if (song->tickHandler != nullptr) song->tickHandler(song);
            countdown = song->samplesPerTick < 1 ? 1 : song->samplesPerTick;
        }
        int32_t n = frames - done < countdown ? frames - done : countdown;
        mixVoices(mix + 2 * int64_t(done), n);
        done += n;
        countdown -= n;
    }
    song->samplesLeftInTick = countdown;
}

void renderPcm16(Song* song, int16_t* destination, float* scratch, int32_t frames, float gain,
                 ClipCount* clips) {
    if (destination == nullptr || scratch == nullptr || frames <= 0) return;
    std::memset(scratch, 0, size_t(frames) * 2 * sizeof(float));
    renderFrames(song, scratch, frames);
    // A gain of 1 skips the loop and leaves the mix unchanged.
    if (gain != 1.0f) {
        for (int32_t i = 0; i < 2 * frames; ++i) scratch[i] *= gain;
    }
    convertToPcm16(destination, scratch, frames, clips);
}
