// quillo-record OUT [--seconds N] [--fps F] [--size WxH] [--data DIR]: the demo as a video.
// Every frame is drawn offscreen exactly as the demo draws it, one animation step per frame,
// and the song is rendered offline for exactly the video's length; ffmpeg muxes both into a
// temporary file beside OUT, which takes OUT's name only once it is complete.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "encoder.h"
#include "music/player.h"
#include "offscreen.h"
#include "options.h"
#include "version.h"
#include "progress.h"
#include "scene/music_start.h"
#include "soundtrack.h"
#include "stills.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "quillo-record: %s\n", message.c_str());
    return 1;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates an empty, hidden file beside out whose name says it is unfinished, with the mode a
// new file gets. False with errno set when that folder cannot be written.
bool makeTemporaryBeside(const std::string& out, std::string* temporary) {
    size_t slash = out.rfind('/');
    std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? "./" : dir) + "." + base + ".XXXXXX.part";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemps(name.data(), 5);
    if (fd < 0) return false;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    *temporary = name.data();
    return true;
}

void installSignalHandlers() {
    signal(SIGPIPE, SIG_IGN); // a vanished encoder shows as a failed write instead
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    RecordOptions options;
    std::string error;
    switch (parseRecordOptions(argc, argv, &options, &error)) {
    case ParseResult::HELP: std::fputs(recordHelp(), stdout); return 0;
    case ParseResult::VERSION: std::printf("quillo-record %s\n", QUILLO_VERSION); return 0;
    case ParseResult::USAGE_ERROR:
        std::fprintf(stderr, "quillo-record: %s (see quillo-record --help)\n", error.c_str());
        return 2;
    case ParseResult::RUN: break;
    }
    installSignalHandlers();
    const std::string& out = options.outPath;
    if (isDirectory(out)) return fail(out + " is a folder; OUT names the video file to write");
    if (options.container == Container::PNG) {
        if (!writeStills(options, &error)) return fail(error);
        return 0;
    }

    std::string asked;
    std::string program = findEncoderProgram(&asked);
    if (program.empty()) {
        if (asked == "ffmpeg")
            return fail("the encoder ffmpeg was not found: install the Debian package ffmpeg");
        return fail("the encoder " + asked + " named by QUILLO_FFMPEG was not found");
    }

    // The demo goes on without its data too: blank textures, no sound. Say so once.
    // Run outside a folder with data/, an installed recorder takes the installed data.
    if (!options.dataGiven && !isDirectory(options.dataDir) && isDirectory(QUILLO_INSTALLED_DATA))
        options.dataDir = QUILLO_INSTALLED_DATA;
    const char* dataDir = options.dataDir.c_str();
    Song* song = nullptr;
    if (!isDirectory(options.dataDir)) {
        std::fprintf(stderr, "quillo-record: no data folder %s: recording untextured and silent\n",
                     dataDir);
    } else {
        song = loadSceneSong(dataDir);
        if (!song)
            std::fprintf(stderr, "quillo-record: cannot load %s/%s: the sound track is silent\n",
                         dataDir, SCENE_SONG_FILE);
    }

    std::string temporary;
    if (!makeTemporaryBeside(out, &temporary)) {
        int code = errno;
        if (song) freeSong(song);
        return fail("cannot write " + out + ": " + std::strerror(code));
    }

    EncodeJob job = {options.container, options.width, options.height, options.fps, temporary};
    EncoderProcess encoder;
    OffscreenScene scene;
    // Started before the scene: the renderer's worker threads should not be forked along.
    bool ok = startEncoder(&encoder, program, job, &error) &&
              openOffscreenScene(&scene, options.width, options.height, dataDir, &error);
    if (!ok) {
        abortEncoder(&encoder);
        closeOffscreenScene(&scene);
        unlink(temporary.c_str());
        if (song) freeSong(song);
        return fail(error);
    }

    const int64_t frames = frameCountOf(options);
    std::atomic<bool> stopSound{false};
    std::atomic<bool> soundWritten{false};
    int audioFd = takeAudioInput(&encoder);
    std::thread soundThread([&] {
        soundWritten =
            writeSoundtrack(audioFd, song, soundFramesFor(frames, options.fps), &stopSound);
        close(audioFd);
    });

    Progress progress;
    startProgress(&progress, frames);
    const size_t frameBytes = size_t(options.width) * size_t(options.height) * 4;
    int64_t done = 0;
    bool picturesWritten = true;
    while (done < frames && !interrupted) {
        const uint8_t* pixels = drawNextFrame(&scene);
        if (!writeAll(encoder.videoFd, pixels, frameBytes)) {
            picturesWritten = false; // the encoder has gone; its log says why
            break;
        }
        ++done;
        showProgress(&progress, done);
    }
    endProgress(&progress);

    if (interrupted) {
        stopSound = true;
        abortEncoder(&encoder);
        ok = false;
        error = "interrupted";
    } else {
        ok = finishEncoder(&encoder, &error);
        if (!ok) {
            stopSound = true;
            error = "the encoder failed: " + error;
        }
    }
    soundThread.join();
    closeOffscreenScene(&scene);
    if (song) freeSong(song);
    if (ok && (!picturesWritten || !soundWritten)) {
        ok = false;
        error = "the encoder stopped reading its input";
    }
    if (ok && rename(temporary.c_str(), out.c_str()) != 0) {
        ok = false;
        error = "cannot write " + out + ": " + std::strerror(errno);
    }
    if (!ok) {
        unlink(temporary.c_str());
        return fail(error);
    }
    double elapsed = monotonicSeconds() - progress.startSeconds;
    std::printf("quillo-record: wrote %s: %lld frames at %d fps (%.2f s), %dx%d, in %.1f s "
                "(%.1f frames/s)\n",
                out.c_str(), (long long)frames, int(options.fps), double(frames) / options.fps,
                int(options.width), int(options.height), elapsed,
                elapsed > 0 ? double(frames) / elapsed : 0.0);
    return 0;
}
