// xmrender SONG.xm OUT.wav [--seconds N]: renders a module offline through the player's own
// render loop, at 44100 Hz 16-bit stereo, into a WAV file. Without --seconds it renders one
// pass of the song: until playback first comes back to an order position and row it has
// already played (600 s at most).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "music/mixer.h"
#include "music/player.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "wav_writer.h"

namespace {

const uint32_t RATE = 44100;
const double MAX_PASS_SECONDS = 600.0;
const int32_t BLOCK_FRAMES = 4096;

std::unordered_set<uint32_t> playedRows;
bool passComplete = false;

// The song's tick handler while measuring one pass: notes every row start, and marks the
// pass complete at the first row that has been played before.
void passTick(Song* song) {
    bool rowStart = song->tick == 0;
    processTick(song);
    if (!rowStart) return;
    uint32_t key = uint32_t(song->orderPos) << 16 | uint32_t(song->row & 0xFFFF);
    if (!playedRows.insert(key).second) passComplete = true;
}

void showProgress(double seconds, double total, bool measured) {
    const int width = 40;
    double fraction = total > 0 ? seconds / total : 0;
    if (fraction > 1) fraction = 1;
    int filled = int(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = 0;
    if (measured) {
        std::fprintf(stderr, "\r[%s] %5.1f s of %.1f s", bar, seconds, total);
    } else {
        std::fprintf(stderr, "\r[%s] %5.1f s (one pass, at most %.0f s)", bar, seconds, total);
    }
    std::fflush(stderr);
}

int usage() {
    std::fprintf(stderr, "usage: xmrender SONG.xm OUT.wav [--seconds N]\n");
    return 2;
}

// Tells an unreadable file and a file that is not XM apart before the loader sees it.
bool checkSource(const char* path) {
    // Checked before opening: a FIFO would block the open until some writer came.
    struct stat status;
    if (stat(path, &status) != 0) {
        std::fprintf(stderr, "xmrender: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "xmrender: %s is not a regular file\n", path);
        return false;
    }
    if (status.st_size > MAX_SONG_FILE_BYTES) {
        std::fprintf(stderr, "xmrender: %s is larger than the %d MB a module may have\n", path,
                     int(MAX_SONG_FILE_BYTES >> 20));
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "xmrender: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char signature[17];
    size_t got = std::fread(signature, 1, sizeof signature, file);
    std::fclose(file);
    if (got != sizeof signature || std::memcmp(signature, "Extended Module: ", 17) != 0) {
        std::fprintf(stderr, "xmrender: %s is not an XM module\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* songPath = nullptr;
    const char* wavPath = nullptr;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // A WAV file holds at most 4 GiB of data: about 24347 s at this rate.
            if (end == argv[i] || *end != 0 || !(seconds > 0) || seconds > 24000) {
                std::fprintf(stderr, "xmrender: --seconds wants a number of seconds from 0 to "
                                     "24000\n");
                return 2;
            }
        } else if (songPath == nullptr) {
            songPath = argv[i];
        } else if (wavPath == nullptr) {
            wavPath = argv[i];
        } else {
            return usage();
        }
    }
    if (songPath == nullptr || wavPath == nullptr) return usage();
    if (!checkSource(songPath)) return 1;

    installStandardFileHooks();
    Song* song = loadSong(songPath, nullptr);
    if (song == nullptr) {
        std::fprintf(stderr,
                     "xmrender: %s: the XM module is damaged or uses what the player "
                     "does not support\n",
                     songPath);
        return 1;
    }
    WavWriter wav;
    if (!openWav(&wav, wavPath, RATE)) {
        std::fprintf(stderr, "xmrender: cannot write %s: %s\n", wavPath, std::strerror(errno));
        freeSong(song);
        return 1;
    }

    prepareOutputRate(RATE);
    resetPlayback(song);
    bool onePass = seconds == 0;
    if (onePass) song->tickHandler = passTick;
    double limit = onePass ? MAX_PASS_SECONDS : seconds;
    int64_t totalFrames = int64_t(limit * RATE + 0.5);
    bool progress = isatty(STDERR_FILENO) != 0;

    std::vector<float> mix(size_t(BLOCK_FRAMES) * 2);
    std::vector<int16_t> pcm(size_t(BLOCK_FRAMES) * 2);
    int64_t done = 0;
    int64_t lastShown = -RATE;
    while (done < totalFrames) {
        int32_t n = totalFrames - done < BLOCK_FRAMES ? int32_t(totalFrames - done) : BLOCK_FRAMES;
        if (onePass) {
            // Render up to the next tick boundary at most, and the tick that starts a row
            // one frame at a time, so the pass ends exactly where its repeat would begin.
            if (song->samplesLeftInTick <= 0) {
                n = 1;
            } else if (song->samplesLeftInTick < n) {
                n = song->samplesLeftInTick;
            }
        }
        std::fill(mix.begin(), mix.begin() + 2 * n, 0.0f);
        renderFrames(song, mix.data(), n);
        if (passComplete) break;
        convertToPcm16(pcm.data(), mix.data(), n);
        writeWavFrames(&wav, pcm.data(), n);
        done += n;
        if (progress && done - lastShown >= RATE / 4) {
            showProgress(double(done) / RATE, limit, !onePass);
            lastShown = done;
        }
    }
    if (progress) {
        showProgress(double(done) / RATE, onePass ? double(done) / RATE : limit, true);
        std::fprintf(stderr, "\n");
    }
    freeSong(song);
    if (!closeWav(&wav)) {
        std::fprintf(stderr, "xmrender: writing %s failed\n", wavPath);
        return 1;
    }
    return 0;
}
