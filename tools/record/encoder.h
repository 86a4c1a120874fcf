// The encoder: an ffmpeg child process reading raw RGBA pictures from one pipe and raw PCM
// from another, writing the container the output's name asks for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "options.h"

struct EncodeJob {
    Container container;
    int32_t width;
    int32_t height;
    int32_t fps;
    std::string path; // the file ffmpeg writes (overwritten)
};

struct EncoderProcess {
    pid_t pid = -1;
    int videoFd = -1;    // RGBA pictures, top row first, width x height each
    int audioFd = -1;    // 16-bit native-endian stereo PCM at 44100 Hz
    FILE* log = nullptr; // the child's stderr, read back for the reason of a failure
};

// The program to run: QUILLO_FFMPEG when set, else "ffmpeg"; a name without a slash is
// looked up in PATH. Empty when nothing executable is found.
std::string findEncoderProgram(std::string* asked);

// Starts program on job. False with error set when it cannot be started.
bool startEncoder(EncoderProcess* encoder, const std::string& program, const EncodeJob& job,
                  std::string* error);

// Hands the sound pipe over to the caller, who writes it (from any thread) and closes it.
int takeAudioInput(EncoderProcess* encoder);

// Closes the picture pipe and waits for the encoder to end (the sound pipe must be closed by
// then). True when it finished its file; otherwise error holds its last message.
bool finishEncoder(EncoderProcess* encoder, std::string* error);

// Ends the encoder at once and reaps it, which also breaks a sound pipe another thread may
// be blocked on. Safe on one that never started or already ended.
void abortEncoder(EncoderProcess* encoder);
