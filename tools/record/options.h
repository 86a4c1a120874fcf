// The recorder's command line: OUT [--seconds N] [--fps F] [--size WxH] [--data DIR]
// [--frame N|all].
#pragma once

#include <cstdint>
#include <string>

// What the file's name ending picks: H.264 + AAC, VP9 + Opus, H.264 + FLAC, or lossless
// PNG pictures of single frames.
enum class Container { MP4, WEBM, MKV, PNG };

struct RecordOptions {
    std::string outPath;
    Container container = Container::MP4;
    double seconds = 60;
    int32_t fps = 60;
    int32_t width = 640;
    int32_t height = 480;
    std::string dataDir = "data";
    bool dataGiven = false; // --data named the folder: no falling back to the installed one
    int64_t stillFrame = 1; // PNG: the frame to write; 0 writes every frame
};

enum class ParseResult { RUN, HELP, VERSION, USAGE_ERROR };

// Fills options from argv. On USAGE_ERROR, error holds one line saying what is wrong.
ParseResult parseRecordOptions(int argc, char** argv, RecordOptions* options, std::string* error);

// The --help text.
const char* recordHelp();

// The number of video frames: seconds x fps, rounded, at least 1.
int64_t frameCountOf(const RecordOptions& options);
