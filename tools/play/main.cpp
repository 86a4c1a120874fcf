// quillo-play SONG.xm [SONG.xm...]: plays modules live through the demo's output stage, each
// for one pass (as xmrender renders it), with a status line and keys on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/output.h"
#include "music/pass.h"
#include "music/player.h"
#include "music/song.h"
#include "music/xm_loader.h"
#include "platform/audio.h"
#include "status.h"
#include "terminal.h"
#include "version.h"

namespace {

const uint32_t RATE = 44100;
const int64_t MAX_PASS_FRAMES = int64_t(600) * RATE;
// How often the main thread looks at the keys and redraws the status line; without a
// terminal it has only the end of the pass to watch for.
const int32_t POLL_MILLISECONDS = 40;
const int32_t QUIET_POLL_MILLISECONDS = 100;
// A listener can wait a little longer for a pause than a game can for its sound; in
// exchange the sound system wakes a quarter as often as for the demo, and the output thread
// a twentieth: those wake-ups, not the mix, are most of what playing costs. 4096 frames is
// 93 ms; the heard position moves in steps of that size, so polling the device more often
// than that would show nothing new.
const uint32_t DEVICE_PULL_FRAMES = 4096;
const uint32_t OUTPUT_POLL_MILLISECONDS = 100;
// Where the title sits in an XM file: after the 17-byte signature, 20 bytes.
const long TITLE_OFFSET = 17;
const size_t TITLE_BYTES = 20;

const char USAGE[] = "usage: quillo-play [--loop] [--rules full|demo] [--gain DB] [--device NAME] "
                     "SONG.xm [SONG.xm...]\n"
                     "       quillo-play --list-devices\n";

struct Options {
    std::vector<const char*> paths;
    bool loop = false;
    SongRules rules = SongRules::FULL;
    double gainDecibels = 0;
    const char* device = nullptr;
    bool listDevices = false;
    // Keep the terminal open at the end when something went wrong: a desktop launch opens
    // a terminal window that would otherwise close before the message can be read.
    bool hold = false;
};

struct Playing {
    Options options;
    float gain = 1.0f;
    Song* song = nullptr;
    int32_t index = -1;
    std::vector<bool> refused; // reported once, then skipped
    bool anyPlayed = false;
    bool anyRefused = false;
    PassScan scan;
    std::string title;
    std::string file;
    bool passOver = false; // the device had reached the pass's end at the last poll
    bool quit = false;     // q was pressed
    TerminalSetup terminal;
};

Playing playing;

int help() {
    std::printf("%s", USAGE);
    std::printf(
        "Plays XM modules live on the sound device, each once through (until it comes back\n"
        "to a row it has played; 600 s at most), then the next.\n"
        "  --loop          play the list again from the first song, for ever\n"
        "  --rules full|demo\n"
        "                  full (the default) plays the whole XM format as its tracker does;\n"
        "                  demo plays the demo's own subset, exactly as the demo sounds\n"
        "  --gain DB       scale the mix by DB decibels (-60 to 60, default 0)\n"
        "  --device NAME   play on the named device (see --list-devices); default: the\n"
        "                  sound system's default\n"
        "  --list-devices  list the output devices and exit\n"
        "  --hold          when something went wrong, wait for Enter before leaving (for\n"
        "                  launches that open a terminal window of their own)\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "Keys on a terminal: space pauses and resumes, left and right go to the previous\n"
        "and next order, p and n to the previous and next song, q quits.\n"
        "Exit status: 0 played, 1 no song could be played or no sound device, 2 wrong\n"
        "arguments, 130 interrupted by Ctrl-C.\n");
    return 0;
}

// Waits for Enter when asked to hold and stdin is a terminal.
void holdIfAsked(bool somethingWrong) {
    if (!playing.options.hold || !somethingWrong || !isatty(STDIN_FILENO)) return;
    std::fprintf(stderr, "quillo-play: press Enter to close\n");
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {}
}

int usageError(const char* message) {
    if (message) std::fprintf(stderr, "quillo-play: %s\n", message);
    std::fprintf(stderr, "%s", USAGE);
    holdIfAsked(true);
    return 2;
}

// Gain as xmrender takes it: -60 to 60 dB, applied before the 16-bit conversion.
bool parseGain(const char* text, double* decibels) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != 0 || !(value >= -60.0 && value <= 60.0)) return false;
    *decibels = value;
    return true;
}

// 0: parsed; otherwise the exit status.
int parseOptions(int argc, char** argv, Options* options) {
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (onlyFiles || arg[0] != '-' || arg[1] == 0) {
            options->paths.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            onlyFiles = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::exit(help());
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("quillo-play %s\n", QUILLO_VERSION);
            std::exit(0);
        } else if (std::strcmp(arg, "--loop") == 0) {
            options->loop = true;
        } else if (std::strcmp(arg, "--hold") == 0) {
            options->hold = true;
        } else if (std::strcmp(arg, "--list-devices") == 0) {
            options->listDevices = true;
        } else if (std::strcmp(arg, "--rules") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (std::strcmp(value, "full") == 0)
                options->rules = SongRules::FULL;
            else if (std::strcmp(value, "demo") == 0)
                options->rules = SongRules::DEMO;
            else
                return usageError("--rules wants full or demo");
        } else if (std::strcmp(arg, "--gain") == 0) {
            if (i + 1 >= argc || !parseGain(argv[++i], &options->gainDecibels))
                return usageError("--gain wants a number of decibels from -60 to 60");
        } else if (std::strcmp(arg, "--device") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == 0) return usageError("--device wants a name");
            options->device = argv[++i];
        } else {
            std::string message = std::string("unknown option ") + arg;
            return usageError(message.c_str());
        }
    }
    if (!options->listDevices && options->paths.empty()) return usageError("no song given");
    return 0;
}

void printDevice(const char* name, void*) {
    std::printf("%s\n", name);
}

void report(const std::string& message) {
    printAboveStatus("quillo-play: " + message);
}

// Tells an unreadable file from a refused one before the loader sees it, as xmrender does.
bool checkSource(const char* path) {
    struct stat status;
    // Checked before opening: a FIFO would block the open until some writer came.
    if (stat(path, &status) != 0) {
        report(std::string("cannot read ") + path + ": " + std::strerror(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        report(std::string("cannot read ") + path + ": it is a directory");
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        report(std::string(path) + " is not a regular file");
        return false;
    }
    if (status.st_size > MAX_SONG_FILE_BYTES) {
        report(std::string(path) + " is larger than the " +
               std::to_string(MAX_SONG_FILE_BYTES >> 20) + " MB a module may have");
        return false;
    }
    return true;
}

std::string readTitle(const char* path) {
    uint8_t bytes[TITLE_BYTES] = {};
    size_t got = 0;
    if (FILE* file = std::fopen(path, "rb")) {
        if (std::fseek(file, TITLE_OFFSET, SEEK_SET) == 0)
            got = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    return cleanTitle(bytes, got);
}

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Songs are switched as stop, free, load, start: the pass scan drives the shared channels
// and voices, so nothing may be playing while it runs.
void releaseSong() {
    if (playing.song) freeSong(playing.song); // stops playback first
    playing.song = nullptr;
}

bool loadAndStart(int32_t index) {
    const char* path = playing.options.paths[size_t(index)];
    if (!checkSource(path)) return false;
    XmError error = XmError::NONE;
    Song* song = loadSong(path, nullptr, &error, playing.options.rules);
    if (!song) {
        report(std::string(path) + ": " + xmErrorText(error));
        return false;
    }
    scanPass(song, MAX_PASS_FRAMES, &playing.scan);
    PlaybackStart start;
    start.gain = playing.gain;
    start.endFrame = playing.scan.frames;
    if (!startPlaybackAt(song, start)) {
        report(std::string(path) + ": playback could not start");
        freeSong(song);
        return false;
    }
    playing.song = song;
    playing.index = index;
    playing.title = readTitle(path);
    playing.file = baseName(path);
    playing.passOver = false;
    playing.anyPlayed = true;
    return true;
}

// Starts the song at first, or the nearest playable one in direction (+1 or -1). False when
// the list has no further song to play.
bool startSong(int32_t first, int32_t direction) {
    releaseSong();
    int32_t count = int32_t(playing.options.paths.size());
    int32_t i = first;
    for (int32_t tries = 0; tries < count; ++tries) {
        if (i >= count) {
            if (!playing.options.loop) return false;
            i = 0;
        } else if (i < 0) {
            if (playing.options.loop) {
                i = count - 1;
            } else {
                // Before the first song: the list starts again from its top.
                i = 0;
                direction = 1;
            }
        }
        if (!playing.refused[size_t(i)]) {
            if (loadAndStart(i)) return true;
            playing.refused[size_t(i)] = true;
            playing.anyRefused = true;
        }
        i += direction;
    }
    return false;
}

// Moves to the order position that the pass first reaches just after (direction +1) or just
// before (-1) the one being heard. False when there is none after it: the song is over.
bool seekOrder(int32_t direction) {
    HeardPosition heard;
    if (!heardPosition(&heard)) return true;
    const PassScan& scan = playing.scan;
    // The position being heard, as the pass reaches it: the latest arrival so far.
    int64_t current = 0;
    for (int64_t arrival : scan.orderArrival)
        if (arrival >= 0 && arrival <= heard.frame && arrival > current) current = arrival;
    int32_t target = -1;
    for (int32_t order = 0; order < MAX_ORDERS; ++order) {
        int64_t arrival = scan.orderArrival[order];
        if (arrival < 0) continue;
        int64_t best = target < 0 ? -1 : scan.orderArrival[target];
        if (direction > 0 && arrival > current && (target < 0 || arrival < best)) target = order;
        if (direction < 0 && arrival < current && (target < 0 || arrival > best)) target = order;
    }
    if (target < 0) {
        if (direction > 0) return false;
        target = 0; // at the first position already: it starts again
    }
    PlaybackStart start;
    start.order = target;
    start.gain = playing.gain;
    start.endFrame = scan.frames;
    // A new ring from the new position: nothing of the old one is played after it.
    return startPlaybackAt(playing.song, start);
}

void showStatus() {
    if (!playing.terminal.status || !playing.song) return;
    HeardPosition heard;
    if (!heardPosition(&heard)) return;
    StatusInfo info;
    info.title = playing.title;
    info.file = playing.file;
    info.songNumber = playing.index + 1;
    info.songCount = int32_t(playing.options.paths.size());
    info.order = heard.order;
    info.orderCount = playing.song->songLength;
    info.pattern = playing.song->orders[heard.order & 0xFF];
    info.row = heard.row;
    info.elapsed = double(heard.frame) / RATE;
    info.length = double(playing.scan.frames) / RATE;
    info.peak = heard.peak;
    info.paused = outputPaused();
    drawStatus(formatStatus(info, statusColumns(), playing.terminal.utf8, !playing.terminal.plain));
}

// True once the device has played the pass to its end and one poll more, so that the last
// frames handed to the sound system are out before the song stops.
bool passHeard() {
    HeardPosition heard;
    if (outputPaused() || !heardPosition(&heard)) return false;
    bool over = heard.frame >= playing.scan.frames;
    bool heardOut = over && playing.passOver;
    playing.passOver = over;
    return heardOut;
}

// Plays until the list ends, q or a signal; returns the exit status.
int play() {
    if (!startSong(0, 1)) return 1;
    for (;;) {
        bool watched = playing.terminal.keys || playing.terminal.status;
        Key key = readKey(watched ? POLL_MILLISECONDS : QUIET_POLL_MILLISECONDS);
        if (signalExitStatus() != 0) return signalExitStatus();
        bool more = true;
        switch (key) {
        case Key::QUIT: playing.quit = true; return 0;
        case Key::PAUSE: pauseOutput(!outputPaused()); break;
        case Key::NEXT_ORDER:
        case Key::PREVIOUS_ORDER:
            if (!seekOrder(key == Key::NEXT_ORDER ? 1 : -1)) more = startSong(playing.index + 1, 1);
            break;
        case Key::NEXT_SONG: more = startSong(playing.index + 1, 1); break;
        case Key::PREVIOUS_SONG: more = startSong(playing.index - 1, -1); break;
        case Key::NONE:
            if (passHeard()) more = startSong(playing.index + 1, 1);
            break;
        }
        if (!more) return playing.anyPlayed ? 0 : 1;
        showStatus();
    }
}

} // namespace

int main(int argc, char** argv) {
    Options& options = playing.options;
    if (int status = parseOptions(argc, argv, &options)) return status;
    if (options.listDevices) {
        if (!listWaveOutDevices(printDevice, nullptr)) {
            std::fprintf(stderr, "quillo-play: the sound system cannot be asked for devices\n");
            return 1;
        }
        return 0;
    }
    playing.gain =
        options.gainDecibels == 0 ? 1.0f : float(std::pow(10.0, options.gainDecibels / 20.0));
    playing.refused.assign(options.paths.size(), false);

    // Before the sound system starts: it leaves handlers that are already installed alone.
    playing.terminal = openTerminal();
    installStandardFileHooks();
    setOutputPollMilliseconds(OUTPUT_POLL_MILLISECONDS);
    if (!openOutputDevice(RATE, options.device, DEVICE_PULL_FRAMES)) {
        if (options.device)
            report(std::string("cannot open the sound device ") + options.device);
        else
            report("no sound device can be opened");
        closeTerminal();
        holdIfAsked(true);
        return 1;
    }
    int status = play();
    releaseSong();
    closeOutput();
    closeTerminal();
    if (status == 1 && playing.anyRefused) report("no song could be played");
    // A refused file's line stays readable too, unless the listener left with q.
    holdIfAsked(status == 1 || (status == 0 && playing.anyRefused && !playing.quit));
    return status;
}
