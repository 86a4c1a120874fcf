// The encoder runs as a separate program rather than through the FFmpeg libraries: its
// command line stays the same across FFmpeg releases while the library interfaces do not,
// and a missing encoder is one clear message instead of a link failure.
#include "encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Where the child finds its inputs: "pipe:3" and "pipe:4" on its command line.
const int CHILD_VIDEO_FD = 3;
const int CHILD_AUDIO_FD = 4;

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> encoderArguments(const std::string& program, const EncodeJob& job) {
    const char* pcmFormat = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? "s16be" : "s16le";
    std::vector<std::string> args = {
        program, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // Pictures: exactly fps of them per second, whatever the pipe's pace.
        "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size",
        std::to_string(job.width) + "x" + std::to_string(job.height), "-framerate",
        std::to_string(job.fps), "-i", "pipe:" + std::to_string(CHILD_VIDEO_FD),
        // Sound: the player's own output format.
        "-f", pcmFormat, "-ar", "44100", "-ac", "2", "-i", "pipe:" + std::to_string(CHILD_AUDIO_FD),
        "-map", "0:v", "-map", "1:a",
        // 4:2:0 is what players decode everywhere; the alpha channel is dropped. The
        // conversion uses the BT.601 matrix and limited range, and the stream says so:
        // untagged, players guess BT.709 for large pictures and shift the colours.
        "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_range", "tv"};
    // The scene's one-pixel particles and noise textures change every frame, which the usual
    // quality 18 smears to about 30 dB; 9 keeps every picture above 35 dB for about two and a
    // half times the bit rate.
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "9"};
    switch (job.container) {
    case Container::MP4:
        args.insert(args.end(), h264.begin(), h264.end());
        args.insert(args.end(),
                    {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
        break;
    case Container::WEBM:
        // Opus takes no 44100 Hz; the encoder resamples to 48000.
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline",
                                 "realtime", "-cpu-used", "8", "-row-mt", "1", "-c:a", "libopus",
                                 "-b:a", "160k", "-f", "webm"});
        break;
    case Container::MKV:
        args.insert(args.end(), h264.begin(), h264.end());
        args.insert(args.end(), {"-c:a", "flac", "-f", "matroska"});
        break;
    case Container::PNG: break; // pictures are written by stills.cpp, never encoded
    }
    args.push_back(job.path);
    return args;
}

// The last non-empty line the child wrote to its log, or a note that it wrote none.
std::string lastLogLine(FILE* log) {
    std::string last;
    if (log) {
        std::fflush(log);
        std::rewind(log);
        char line[1024];
        while (std::fgets(line, sizeof line, log)) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
            if (n > 0) last = line;
        }
    }
    return last;
}

void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Runs in the forked child: only calls that are safe between fork and exec.
[[noreturn]] void execChild(char* const* argv, int videoRead, int audioRead, int logFd,
                            int statusWrite) {
    // Move the inputs out of the way first so the dup2 calls below cannot overwrite them.
    int video = fcntl(videoRead, F_DUPFD, 10);
    int audio = fcntl(audioRead, F_DUPFD, 10);
    int nullFd = open("/dev/null", O_RDONLY);
    bool ok = video >= 0 && audio >= 0 && nullFd >= 0 && dup2(nullFd, 0) == 0 &&
              dup2(logFd, 1) == 1 && dup2(logFd, 2) == 2 &&
              dup2(video, CHILD_VIDEO_FD) == CHILD_VIDEO_FD &&
              dup2(audio, CHILD_AUDIO_FD) == CHILD_AUDIO_FD;
    if (ok) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execv(argv[0], argv);
    }
    int code = errno;
    ssize_t ignored = write(statusWrite, &code, sizeof code);
    (void)ignored;
    _exit(127);
}

} // namespace

std::string findEncoderProgram(std::string* asked) {
    const char* named = std::getenv("QUILLO_FFMPEG");
    *asked = named && *named ? named : "ffmpeg";
    if (asked->find('/') != std::string::npos) return isExecutableFile(*asked) ? *asked : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + *asked;
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

bool startEncoder(EncoderProcess* encoder, const std::string& program, const EncodeJob& job,
                  std::string* error) {
    std::vector<std::string> args = encoderArguments(program, job);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int video[2] = {-1, -1}, audio[2] = {-1, -1}, status[2] = {-1, -1};
    encoder->log = std::tmpfile();
    if (!encoder->log || pipe2(video, O_CLOEXEC) != 0 || pipe2(audio, O_CLOEXEC) != 0 ||
        pipe2(status, O_CLOEXEC) != 0) {
        *error = std::string("cannot set up the encoder's pipes: ") + std::strerror(errno);
        for (int* fd : {&video[0], &video[1], &audio[0], &audio[1], &status[0], &status[1]})
            closeFd(fd);
        if (encoder->log) std::fclose(encoder->log);
        encoder->log = nullptr;
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) execChild(argv.data(), video[0], audio[0], fileno(encoder->log), status[1]);
    int forkError = errno;
    closeFd(&video[0]);
    closeFd(&audio[0]);
    closeFd(&status[1]);
    encoder->videoFd = video[1];
    encoder->audioFd = audio[1];
    if (pid < 0) {
        *error = std::string("cannot start the encoder: ") + std::strerror(forkError);
        closeFd(&status[0]);
        abortEncoder(encoder);
        return false;
    }
    encoder->pid = pid;
    // The status pipe closes on a successful exec; an errno arrives when exec failed.
    int code = 0;
    ssize_t got;
    do got = read(status[0], &code, sizeof code);
    while (got < 0 && errno == EINTR);
    closeFd(&status[0]);
    if (got == sizeof code) {
        *error = "cannot run the encoder " + program + ": " + std::strerror(code);
        abortEncoder(encoder);
        return false;
    }
    return true;
}

int takeAudioInput(EncoderProcess* encoder) {
    int fd = encoder->audioFd;
    encoder->audioFd = -1;
    return fd;
}

bool finishEncoder(EncoderProcess* encoder, std::string* error) {
    closeFd(&encoder->videoFd);
    closeFd(&encoder->audioFd);
    int status = 0;
    pid_t got;
    do got = waitpid(encoder->pid, &status, 0);
    while (got < 0 && errno == EINTR);
    encoder->pid = -1;
    bool ok = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::string reason = lastLogLine(encoder->log);
        if (reason.empty()) {
            reason = got > 0 && WIFSIGNALED(status)
                         ? std::string("ended by signal ") + std::to_string(WTERMSIG(status))
                         : "ended with status " + std::to_string(WEXITSTATUS(status));
        }
        *error = reason;
    }
    if (encoder->log) std::fclose(encoder->log);
    encoder->log = nullptr;
    return ok;
}

void abortEncoder(EncoderProcess* encoder) {
    if (encoder->pid > 0) {
        kill(encoder->pid, SIGKILL);
        while (waitpid(encoder->pid, nullptr, 0) < 0 && errno == EINTR) {}
        encoder->pid = -1;
    }
    closeFd(&encoder->videoFd);
    closeFd(&encoder->audioFd);
    if (encoder->log) std::fclose(encoder->log);
    encoder->log = nullptr;
}
