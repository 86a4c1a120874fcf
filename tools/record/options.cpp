// Command-line parsing for quillo-record; nothing here touches GL, sound or files.
#include "options.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// These limits are repeated as numbers in the help text and the error strings below, so a change
// here must also be made there.
const double MAX_SECONDS = 86400.0;
const int32_t MAX_FPS = 240;
const int32_t MIN_SIDE = 16;
const int32_t MAX_SIDE = 4096;

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The match ignores case, so "CLIP.MP4" is accepted. The text must also be longer than the
    // suffix, so an OUT named just ".mp4" is rejected.
    return text.size() > n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool parseInt(const char* text, int32_t low, int32_t high, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    // The whole string must be a base-10 number. end == text catches an empty string, *end != 0
    // catches trailing text such as "30fps", and errno catches a long overflow before the range
    // check. value is written only on success.
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || parsed < low || parsed > high) return false;
    *value = int32_t(parsed);
    return true;
}

// WxH with both sides even (the 4:2:0 pictures the encoders take halve each side for colour).
bool parseSize(const char* text, int32_t* width, int32_t* height) {
    // Splits at the first lowercase 'x': "640x480" gives "640" and "480", while "640X480" fails.
    // The width is stored before the height is checked, but any failure ends parsing with a usage
    // error.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string left(text, size_t(x - text));
    if (!parseInt(left.c_str(), MIN_SIDE, MAX_SIDE, width)) return false;
    if (!parseInt(x + 1, MIN_SIDE, MAX_SIDE, height)) return false;
    // Sides in range can still fail here for being odd, as in 641x480.
    return *width % 2 == 0 && *height % 2 == 0;
}

} // namespace

const char* recordHelp() {
    return "usage: quillo-record OUT [--seconds N] [--fps F] [--size WxH] [--data DIR]\n"
           "                    [--frame N|all]\n"
           "\n"
           "Renders the demo offscreen, frame by frame, with its song, into one video file.\n"
           "Video frame k is the demo's frame k; the sound is the song from its start.\n"
           "\n"
           "  OUT            .mp4: H.264 and AAC; .webm: VP9 and Opus;\n"
           "                 .mkv: H.264 and FLAC (a lossless sound track);\n"
           "                 .png: frame N as a lossless picture, no sound\n"
           "  --seconds N    length of the recording (default 60)\n"
           "  --fps F        frames per second, 1 to 240 (default 60)\n"
           "  --size WxH     picture size, even numbers from 16 to 4096 (default 640x480)\n"
           "  --data DIR     the demo's data folder (default ./data, else the installed one)\n"
           "  --frame N|all  with a .png OUT: the frame to write (default 1), or all of\n"
           "                 them (--seconds x --fps) as OUT with the number before .png\n"
           "  --help         this text\n"
           "  --version      the version\n"
           "\n"
           "The encoder is the ffmpeg program (Debian package ffmpeg); QUILLO_FFMPEG names\n"
           "another one. Exit status: 0 done, 1 failure, 2 usage error.\n";
}

// Arguments are read in one pass, left to right. --help or --version wins only if no earlier
// argument has already failed. A repeated option overwrites the earlier one, and options not given
// keep the values the caller's struct already held.
ParseResult parseRecordOptions(int argc, char** argv, RecordOptions* options, std::string* error) {
    bool haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return ParseResult::HELP;
        if (std::strcmp(arg, "--version") == 0) return ParseResult::VERSION;
        bool takesValue = std::strcmp(arg, "--seconds") == 0 || std::strcmp(arg, "--fps") == 0 ||
                          std::strcmp(arg, "--size") == 0 || std::strcmp(arg, "--data") == 0 ||
                          std::strcmp(arg, "--frame") == 0;
        if (takesValue) {
            if (i + 1 >= argc) {
                *error = std::string(arg) + " wants a value";
                return ParseResult::USAGE_ERROR;
            }
            // The next argument is always taken as the value, even when it starts with '-':
            // "--seconds --fps" makes "--fps" the seconds value, which then fails to parse.
            const char* value = argv[++i];
            if (std::strcmp(arg, "--seconds") == 0) {
                char* end = nullptr;
                double seconds = std::strtod(value, &end);
                // !(seconds > 0) also rejects NaN, and "inf" fails the upper bound. strtod also
                // accepts forms such as "1e2".
                if (end == value || *end != 0 || !(seconds > 0) || seconds > MAX_SECONDS) {
                    *error = "--seconds wants a number of seconds above 0, at most 86400";
                    return ParseResult::USAGE_ERROR;
                }
                options->seconds = seconds;
            } else if (std::strcmp(arg, "--fps") == 0) {
                if (!parseInt(value, 1, MAX_FPS, &options->fps)) {
                    *error = "--fps wants a whole number from 1 to 240";
                    return ParseResult::USAGE_ERROR;
                }
            } else if (std::strcmp(arg, "--size") == 0) {
                if (!parseSize(value, &options->width, &options->height)) {
                    *error = "--size wants WxH, even numbers from 16 to 4096 (e.g. 640x480)";
                    return ParseResult::USAGE_ERROR;
                }
            } else if (std::strcmp(arg, "--frame") == 0) {
                int32_t frame = 0;
                if (std::strcmp(value, "all") == 0) {
                    // Frame numbers start at 1, which leaves 0 free to mean every frame.
                    options->stillFrame = 0;
                } else if (parseInt(value, 1, INT32_MAX, &frame)) {
                    options->stillFrame = frame;
                } else {
                    *error = "--frame wants a frame number from 1, or all";
                    return ParseResult::USAGE_ERROR;
                }
            } else {
                // An empty folder name is refused. dataGiven records that the user named the
                // folder.
                if (*value == 0) {
                    *error = "--data wants a folder";
                    return ParseResult::USAGE_ERROR;
                }
                options->dataDir = value;
                options->dataGiven = true;
            }
        } else if (arg[0] == '-' && arg[1] != 0) {
            *error = std::string("unknown option ") + arg;
            return ParseResult::USAGE_ERROR;
        } else if (!haveOut) {
            options->outPath = arg;
            haveOut = true;
        } else {
            *error = std::string("one output file only (") + arg + " is a second)";
            return ParseResult::USAGE_ERROR;
        }
    }
    if (!haveOut) {
        *error = "no output file given";
        return ParseResult::USAGE_ERROR;
    }
    // The container is chosen only after every argument has been read, so OUT may appear anywhere
    // on the line.
    if (endsWith(options->outPath, ".mp4")) {
        options->container = Container::MP4;
    } else if (endsWith(options->outPath, ".webm")) {
        options->container = Container::WEBM;
    } else if (endsWith(options->outPath, ".mkv")) {
        options->container = Container::MKV;
    } else if (endsWith(options->outPath, ".png")) {
        options->container = Container::PNG;
    } else {
        *error = "OUT must end in .mp4, .webm, .mkv or .png";
        return ParseResult::USAGE_ERROR;
    }
    return ParseResult::RUN;
}

int64_t frameCountOf(const RecordOptions& options) {
    // Rounds to the nearest frame, halves away from zero, then clamps to 1. At 60 fps, 0.01 s
    // gives 0.6, which rounds to 1; 0.005 s gives 0.3, which rounds to 0 and is clamped to 1. The
    // largest case, 86400 × 240, is about 20.7 million frames.
    int64_t frames = int64_t(std::llround(options.seconds * options.fps));
    return frames < 1 ? 1 : frames;
}
