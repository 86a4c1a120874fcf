// xmrender SONG.xm OUT.wav|.flac|.ogg|.mp3 [--seconds N] [--gain DB]: renders a module
// offline through the player's own render loop, at 44100 Hz 16-bit stereo, into an audio file
// of the format its extension names. Without --seconds it renders one pass of the song: until
// playback first comes back to an order position and row it has already played (600 s at
// most).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/mixer.h"
#include "music/pass.h"
#include "music/pcm16.h"
#include "music/player.h"
#include "music/render.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "music/xm_loader.h"
#include "audio_file.h"
#include "version.h"

namespace {

const uint32_t RATE = 44100;
const double MAX_PASS_SECONDS = 600.0;
const int32_t BLOCK_FRAMES = 4096;
// Rendered blocks are written in batches: each write costs a system call and the file
// system's per-call work, a large share of a whole render's time. Half a megabyte a write
// also lets the kernel hold the file's pages in larger pieces, each costing the same to set
// up and later to drop, while the batch still stays in the processor's second-level cache.
const int32_t WRITE_FRAMES = 32 * BLOCK_FRAMES;

void showProgress(double seconds, double total) {
    const int width = 40;
    double fraction = total > 0 ? seconds / total : 0;
    if (fraction > 1) fraction = 1;
    int filled = int(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = 0;
    std::fprintf(stderr, "\r[%s] %5.1f s of %.1f s", bar, seconds, total);
    std::fflush(stderr);
}

const char USAGE[] = "usage: xmrender SONG.xm OUT.wav|OUT.flac|OUT.ogg|OUT.mp3 [--seconds N] "
                     "[--gain DB] [--rules full|demo]\n";

int usage() {
    std::fprintf(stderr, "%s", USAGE);
    return 2;
}

int help() {
    std::printf("%s", USAGE);
    std::printf(
        "Renders an XM module with the demo's player, 44100 Hz 16-bit stereo, into an audio\n"
        "file whose format follows the output's extension:\n"
        "  .wav   16-bit PCM\n"
        "  .flac  16-bit, lossless\n"
        "  .ogg   Ogg Vorbis, quality 0.6 (variable rate, about 160 kbit/s)\n"
        "  .mp3   MP3, 192 kbit/s constant rate, joint stereo\n"
        "  --seconds N  render N seconds (up to 24000); without it, one pass of the song\n"
        "               (until it comes back to a row it has played; 600 s at most)\n"
        "  --gain DB    scale the mix by DB decibels (-60 to 60, default 0) before the\n"
        "               16-bit conversion; the closing line tells how many samples clipped\n"
        "               and which gain would have avoided it\n"
        "  --rules full|demo\n"
        "               full (the default) plays the whole XM format as its tracker does:\n"
        "               every effect, the volume column, envelopes, auto-vibrato; demo plays\n"
        "               the demo's own subset, exactly as the demo sounds\n"
        "  --help       show this text\n"
        "  --version    show the version\n"
        "Exit status: 0 rendered, 1 a file could not be read, was refused or could not be\n"
        "written, 2 wrong arguments. The output file appears only once the render is\n"
        "complete; an interrupted render (exit 130 on Ctrl-C) leaves nothing behind.\n");
    return 0;
}

// Gain: a scale applied to the float mix before the 16-bit conversion. 0 dB leaves the mix
// untouched, so the default output is exactly the player's.
bool parseGain(const char* text, double* decibels) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != 0 || !(value >= -60.0 && value <= 60.0)) return false;
    *decibels = value;
    return true;
}

void reportClips(const ClipCount& count, double gainDecibels) {
    if (count.clipped == 0) {
        std::printf("xmrender: 0 of %lld samples clipped\n", (long long)count.samples);
        return;
    }
    double worst = std::max(double(count.highest) / 32767.0, double(count.lowest) / -32768.0);
    // Rounded down to a tenth of a decibel, so the named gain is enough.
    double needed = gainDecibels - 20.0 * std::log10(worst);
    needed = std::floor(needed * 10.0) / 10.0;
    std::printf("xmrender: %lld of %lld samples clipped; --gain %.1f would avoid it\n",
                (long long)count.clipped, (long long)count.samples, needed);
}

// The file is written under a temporary name beside the target and renamed once complete, so
// a failed or interrupted render never leaves a file that looks finished.
char pendingPath[4096];

void removePending(int signalNumber) {
    if (pendingPath[0] != 0) unlink(pendingPath);
    _exit(128 + signalNumber);
}

bool beginOutput(const char* target) {
    int written =
        std::snprintf(pendingPath, sizeof pendingPath, "%s.partial-%ld", target, long(getpid()));
    if (written < 0 || size_t(written) >= sizeof pendingPath) {
        pendingPath[0] = 0;
        return false;
    }
    std::signal(SIGINT, removePending);
    std::signal(SIGTERM, removePending);
    std::signal(SIGHUP, removePending);
    return true;
}

void abandonOutput() {
    if (pendingPath[0] != 0) std::remove(pendingPath);
}

bool commitOutput(const char* target) {
    if (std::rename(pendingPath, target) != 0) {
        std::fprintf(stderr, "xmrender: cannot write %s: %s\n", target, std::strerror(errno));
        abandonOutput();
        return false;
    }
    return true;
}

bool isDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// A target that is a directory would only fail at the rename, after the whole render.
bool checkTarget(const char* path) {
    if (isDirectory(path)) {
        std::fprintf(stderr, "xmrender: cannot write %s: it is a directory\n", path);
        return false;
    }
    return true;
}

// Tells an unreadable file and a file that is not XM apart before the loader sees it.
bool checkSource(const char* path) {
    // Checked before opening: a FIFO would block the open until some writer came.
    struct stat status;
    if (stat(path, &status) != 0) {
        std::fprintf(stderr, "xmrender: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "xmrender: cannot read %s: it is a directory\n", path);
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
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* songPath = nullptr;
    const char* outPath = nullptr;
    double seconds = 0;
    double gainDecibels = 0;
    SongRules rules = SongRules::FULL;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return help();
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("xmrender %s\n", QUILLO_VERSION);
            return 0;
        } else if (std::strcmp(argv[i], "--gain") == 0) {
            if (i + 1 >= argc || !parseGain(argv[++i], &gainDecibels)) {
                std::fprintf(stderr, "xmrender: --gain wants a number of decibels from -60 to "
                                     "60\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--rules") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (std::strcmp(value, "full") == 0) {
                rules = SongRules::FULL;
            } else if (std::strcmp(value, "demo") == 0) {
                rules = SongRules::DEMO;
            } else {
                std::fprintf(stderr, "xmrender: --rules wants full or demo\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // A WAV file holds at most 4 GiB of data: about 24347 s at this rate.
            if (end == argv[i] || *end != 0 || !(seconds > 0) || seconds > 24000) {
                std::fprintf(stderr, "xmrender: --seconds wants a number of seconds from 0 to "
                                     "24000\n");
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "xmrender: unknown option %s (see --help)\n", argv[i]);
            return 2;
        } else if (songPath == nullptr) {
            songPath = argv[i];
        } else if (outPath == nullptr) {
            outPath = argv[i];
        } else {
            return usage();
        }
    }
    if (songPath == nullptr || outPath == nullptr) return usage();
    // A directory is refused as such, whatever its name ends in.
    if (!checkTarget(outPath)) return 1;
    AudioFormat format = AudioFormat::WAV;
    if (!formatForPath(outPath, &format)) {
        std::fprintf(stderr, "xmrender: %s: unknown output format; the name must end in %s\n",
                     outPath, KNOWN_EXTENSIONS);
        return 2;
    }
    if (!checkSource(songPath)) return 1;

    installStandardFileHooks();
    XmError error = XmError::NONE;
    Song* song = loadSong(songPath, nullptr, &error, rules);
    if (song == nullptr) {
        std::fprintf(stderr, "xmrender: %s: %s\n", songPath, xmErrorText(error));
        return 1;
    }
    AudioFile audio;
    if (!beginOutput(outPath)) {
        std::fprintf(stderr, "xmrender: cannot write %s: the path is too long\n", outPath);
        freeSong(song);
        return 1;
    }
    const char* reason = nullptr;
    if (!openAudioFile(&audio, pendingPath, format, RATE, &reason)) {
        std::fprintf(stderr, "xmrender: cannot write %s: %s\n", outPath,
                     reason != nullptr ? reason : std::strerror(errno));
        abandonOutput();
        freeSong(song);
        return 1;
    }
    float gainScale = gainDecibels == 0 ? 1.0f : float(std::pow(10.0, gainDecibels / 20.0));
    ClipCount clips;

    prepareOutputRate(RATE);
    bool onePass = seconds == 0;
    int64_t totalFrames = int64_t(seconds * RATE + 0.5);
    if (onePass) {
        // The pass's length comes from its ticks alone; the render then plays exactly that.
        static PassScan scan;
        scanPass(song, int64_t(MAX_PASS_SECONDS * RATE + 0.5), &scan);
        totalFrames = scan.frames;
    }
    double limit = double(totalFrames) / RATE;
    resetPlayback(song);
    bool progress = isatty(STDERR_FILENO) != 0;

    std::vector<float> mix(size_t(BLOCK_FRAMES) * 2);
    std::vector<int16_t> pcm(size_t(WRITE_FRAMES) * 2);
    int32_t held = 0; // frames in pcm not yet written
    int64_t done = 0;
    int64_t lastShown = -RATE;
    while (done < totalFrames) {
        int32_t n = totalFrames - done < BLOCK_FRAMES ? int32_t(totalFrames - done) : BLOCK_FRAMES;
        if (held + n > WRITE_FRAMES) {
            if (!writeAudioFrames(&audio, pcm.data(), held)) break;
            held = 0;
        }
        renderPcm16(song, pcm.data() + size_t(held) * 2, mix.data(), n, gainScale, &clips);
        held += n;
        done += n;
        if (progress && done - lastShown >= RATE / 4) {
            showProgress(double(done) / RATE, limit);
            lastShown = done;
        }
    }
    writeAudioFrames(&audio, pcm.data(), held);
    if (progress) {
        showProgress(double(done) / RATE, limit);
        std::fprintf(stderr, "\n");
    }
    freeSong(song);
    if (!closeAudioFile(&audio)) {
        std::fprintf(stderr, "xmrender: writing %s failed\n", outPath);
        abandonOutput();
        return 1;
    }
    if (!commitOutput(outPath)) return 1;
    reportClips(clips, gainDecibels);
    return 0;
}
