/*
 * Loads the given bytes as a module through memory file hooks, plays three seconds of it in a
 * repeating cycle of uneven piece sizes, and after each piece checks the mixed output, the
 * player's global voices, the channel records (demo rules only) and the song's playback fields,
 * returning the first message that fails. The checks read the player's shared `voices` and
 * `channels` arrays, so they run after each renderFrames call and before freeSong. The output rate
 * comes from input byte 38, so one input can also vary the tick and ramp lengths.
 */
#include "play_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "memory_file.h"
#include "music/mixer.h"
#include "music/player.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "music/song.h"

namespace {

// Multiplied by the rate for the total frame count: at 44100 Hz that is 132300 frames.
const int32_t PLAY_SECONDS = 3;
// Odd piece sizes, so that tick boundaries, ramps and loop ends fall at every offset of a
// call; the cycle runs until the seconds are done.
const int32_t PIECES[] = {1, 7, 333, 4099, 2, 64, 1021, 13, 8192, 3};
// Sizes the mix buffer, so it must be at least the largest entry of PIECES, or renderFrames would
// be asked for more frames than the buffer holds.
const int32_t LARGEST_PIECE = 8192;
// 32 voices at full gain on full-scale samples; a ramp never goes past its targets.
const float MIX_LIMIT = 32.0f * 32768.0f * 1.001f;
// Periods the notes of either table can give (a linear-table note up to 255 goes below
// zero), and the cap on sliding down.
const int32_t LOWEST_PERIOD = -16384;
// 1 << 30 is 1073741824, far above any table period.
const int32_t HIGHEST_PERIOD = 1 << 30;

// Gives 0 rows for an order position outside the order table, or one naming a slot at or past
// patternSlotCount, so checkSong's row test then fails for every row.
int32_t rowCountAt(const Song* song, int32_t orderPos) {
    if (orderPos < 0 || orderPos >= MAX_ORDERS) return 0;
    int32_t slot = song->orders[orderPos];
    return slot < song->patternSlotCount ? song->patterns[slot].rowCount : 0;
}

// A linear search over every instrument's samples; the shared emptySample counts as owned by any
// song. It runs once per voice after every piece.
bool songSample(const Song* song, const Sample* sample) {
    if (sample == &emptySample) return true;
    for (int32_t i = 0; i < song->instrumentCount; i++)
        for (int32_t j = 0; j < song->instruments[i].sampleCount; j++)
            if (song->instruments[i].samples[j] == sample) return true;
    return false;
}

// The mix is interleaved stereo, hence 2 * frames floats; only the frames of this piece are read,
// and the first bad value ends the scan.
const char* checkMix(const float* mix, int32_t frames) {
    for (int32_t i = 0; i < 2 * frames; i++) {
        if (!std::isfinite(mix[i])) return "mix is not finite";
        if (std::fabs(mix[i]) > MIX_LIMIT) return "mix beyond 32 full-scale voices";
    }
    return nullptr;
}

// Walks the whole voices array, not just the song's channels; a voice with no sample is checked
// only for volume, panning and step.
const char* checkVoices(const Song* song) {
    for (const MixVoice& v : voices) {
        if (v.volume < 0 || v.volume > 255) return "voice volume outside 0..255";
        if (v.panning < 0 || v.panning > 255) return "voice panning outside 0..255";
        if (v.stepInt < 0 || v.stepInt > 255) return "voice step outside 0..255 frames";
        if (v.sample == nullptr) continue;
        if (!songSample(song, v.sample)) return "voice plays a sample the song does not own";
        if (v.sample->data == nullptr) continue;
        // The interpolation reads the frame at the position and the next one.
        int64_t lastReadable = int64_t(v.sample->length) + SAMPLE_GUARD_FRAMES - 2;
        if (v.positionInt < 0 || v.positionInt > lastReadable)
            return "voice position outside its sample's data and guard frames";
    }
    return nullptr;
}

const char* checkChannels(const Song* song) {
    // Clamped so a file claiming more channels than MAX_CHANNELS cannot index past the channels
    // array.
    int32_t count =
        song->channelCount < MAX_CHANNELS ? int32_t(song->channelCount) : int32_t(MAX_CHANNELS);
    for (int32_t c = 0; c < count; c++) {
        const TrackChannel& ch = channels[c];
        if (ch.volume < 0 || ch.volume > 255) return "channel volume outside 0..255";
        if (ch.panning < 0 || ch.panning > 255) return "channel panning outside 0..255";
        if (ch.period < LOWEST_PERIOD || ch.period > HIGHEST_PERIOD)
            return "channel period outside the tables' range";
        if (ch.fadeoutVolume < 0 || ch.fadeoutVolume > 65536)
            return "channel fadeout outside 0..65536";
        if (ch.envelopeVolume < 0 || ch.envelopeVolume > 64)
            return "channel envelope volume outside 0..64";
    }
    return nullptr;
}

const char* checkSong(const Song* song) {
    if (song->orderPos < 0 || song->orderPos >= song->songLength)
        return "order position outside the song";
    // A bad order position was already rejected above, so rows here is 0 only for an order naming
    // a missing pattern.
    int32_t rows = rowCountAt(song, song->orderPos);
    if (song->row < 0 || song->row >= rows) return "row outside the pattern";
    // A speed or tempo still equal to the file's own value passes even when out of range: a file
    // speed of 40 passes while it stays 40, but a change to 40 fails.
    if (song->speed != song->defaultSpeed && (song->speed < 0 || song->speed > 31))
        return "speed neither the file's nor 0..31";
    if (song->bpm != song->defaultBpm && (song->bpm < 32 || song->bpm > 255))
        return "tempo neither the file's nor 32..255";
    if (song->samplesPerTick < 1) return "tick shorter than one frame";
    if (song->samplesLeftInTick < 0 || song->samplesLeftInTick > song->samplesPerTick)
        return "tick countdown outside the tick";
    // Tick 0 is allowed at any speed, including 0; otherwise, with speed 6, tick must be 0..5.
    if (song->tick < 0 || (song->tick > 0 && song->tick >= song->speed))
        return "tick outside the speed";
    if (song->nextOrder < -1 || song->nextOrder >= song->songLength)
        return "next order outside the song";
    // The upper bound is the larger of the row count and 64, and it is inclusive: a 32-row pattern
    // accepts up to 64, a 100-row pattern up to 100.
    if (song->nextRow < -1 || song->nextRow > (rows > 64 ? rows : 64))
        return "next row outside the pattern";
    // Under the demo rules the global volume must stay at the file's value for the whole play.
    if (song->rules != SongRules::FULL && song->globalVolume != song->defaultGlobalVolume)
        return "global volume changed";
    if (song->globalVolume < 0 || song->globalVolume > 64) return "global volume outside 0..64";
    return nullptr;
}

// A rate from the byte after the separator, so that both the ramp length and the tick
// length vary with the input.
uint32_t rateFor(const uint8_t* bytes, size_t size) {
    static const uint32_t RATES[] = {8000, 22050, 44100, 11025};
    // The low two bits choose the rate, so byte 0x05 gives 22050; inputs of 38 bytes or fewer
    // always use 22050.
    return size > 38 ? RATES[bytes[38] & 3] : 22050;
}

} // namespace

const char* playAndCheck(const uint8_t* bytes, size_t size, SongRules rules) {
    serveMemoryFile(bytes, size);
    Song* song = loadSong("fuzz.xm", sampleLoaderFor(bytes, size), nullptr, rules);
    // A refused file is not a fault: only played songs are checked.
    if (song == nullptr) return nullptr;
    uint32_t rate = rateFor(bytes, size);
    prepareOutputRate(rate);
    resetPlayback(song);
    // Stereo, so twice the largest piece in floats.
    std::vector<float> mix(2 * LARGEST_PIECE);
    int64_t left = int64_t(rate) * PLAY_SECONDS;
    const char* fault = nullptr;
    for (size_t k = 0; left > 0 && fault == nullptr;
         k = (k + 1) % (sizeof PIECES / sizeof *PIECES)) {
        // At 8000 Hz there are 24000 frames; one cycle of PIECES covers 13735, and the second
        // cycle ends by cutting 8192 down to the 4725 frames still left.
        int32_t frames = PIECES[k] < left ? PIECES[k] : int32_t(left);
        // Cleared each piece, so checkMix sees only what this piece put there, not an earlier
        // piece's output.
        std::fill(mix.begin(), mix.end(), 0.0f);
        renderFrames(song, mix.data(), frames);
        left -= frames;
        // Checks run in order and stop at the first message, which is the one returned.
        fault = checkMix(mix.data(), frames);
        if (fault == nullptr) fault = checkVoices(song);
        // Channel records are checked under the demo rules only, as the header says.
        if (fault == nullptr && rules != SongRules::FULL) fault = checkChannels(song);
        if (fault == nullptr) fault = checkSong(song);
    }
    // Freed whether or not a fault was found.
    freeSong(song);
    // The voices would otherwise keep pointing into the freed song.
    prepareOutputRate(rate);
    return fault;
}
