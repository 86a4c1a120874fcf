// The player's offline render path, the one xmrender uses, fed into a pipe.
#include "soundtrack.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "music/render.h"

namespace {

const int32_t BLOCK_FRAMES = 4096;

} // namespace

int64_t soundFramesFor(int64_t videoFrames, int32_t fps) {
    // Rounds to the nearest whole frame: 1 video frame at 240 fps gives (44100 + 120) / 240 = 184,
    // since 183.75 rounds up.
    return (videoFrames * SOUND_RATE + fps / 2) / fps;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool writeSoundtrack(int fd, Song* song, int64_t frames, const std::atomic<bool>* stop) {
    std::vector<float> scratch(size_t(BLOCK_FRAMES) * 2);
    // pcm starts zeroed and is never rendered into when song is null, so that case writes silence.
    std::vector<int16_t> pcm(size_t(BLOCK_FRAMES) * 2, 0);
    if (song) {
        // Both calls come before the first block so that rendering starts at the song's beginning
        // and at SOUND_RATE.
        prepareOutputRate(SOUND_RATE);
        resetPlayback(song);
    }
    for (int64_t done = 0; done < frames;) {
        // stop is checked once per block, so it takes effect within at most 4096 frames.
        if (*stop) return false;
        // The last block is short: 10000 frames go out as 4096, 4096 and 1808.
        int32_t n = frames - done < BLOCK_FRAMES ? int32_t(frames - done) : BLOCK_FRAMES;
        if (song) renderPcm16(song, pcm.data(), scratch.data(), n);
        // Native byte order: the encoder is told which one that is.
        if (!writeAll(fd, pcm.data(), size_t(n) * 2 * sizeof(int16_t))) return false;
        done += n;
    }
    return true;
}
