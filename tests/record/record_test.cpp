// quillo-record end to end: what its files hold (streams, pictures, sound) and how it fails.
// The reference pictures are drawn here by the same offscreen scene, from the same process
// start, so only the pipe and the encoder stand between them and the file's pictures.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/record/offscreen.h"
#include "media.h"

namespace {

const std::string RECORDER = QUILLO_RECORD;
const std::string XMRENDER = QUILLO_XMRENDER;
const std::string DATA = QUILLO_DATA_DIR;
const std::string SONG = DATA + "/ZidiDizev.XM";

struct RecorderRun {
    int status;
    std::string out;
    std::string err;
};

// A fresh, empty folder for one test.
std::string workFolder(const std::string& name) {
    std::string dir = std::string(QUILLO_RECORD_WORK) + "/" + name;
    std::string ignored;
    runCapture("rm -rf '" + dir + "' && mkdir -p '" + dir + "'", &ignored);
    return dir;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the recorder in dir with arguments (shell words) and an environment prefix.
RecorderRun record(const std::string& dir, const std::string& arguments,
                   const std::string& env = "") {
    RecorderRun run;
    std::string errPath = dir + ".stderr.txt"; // beside the folder, whose files are checked
    run.status = runCapture("cd '" + dir + "' && " + env + " '" + RECORDER + "' " + arguments +
                                " 2>'" + errPath + "'",
                            &run.out);
    run.err = readText(errPath);
    return run;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    if (!folder) return names;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    return names;
}

int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

double number(const std::map<std::string, std::string>& fields, const char* key) {
    auto found = fields.find(key);
    return found == fields.end() ? -1 : std::atof(found->second.c_str());
}

std::vector<int16_t> xmrenderSeconds(const std::string& dir, int seconds) {
    std::string wav = dir + "/reference.wav", ignored;
    int status = runCapture("'" + XMRENDER + "' '" + SONG + "' '" + wav + "' --seconds " +
                                std::to_string(seconds) + " --rules demo 2>&1",
                            &ignored);
    EXPECT_EQ(status, 0) << ignored;
    return readWavSamples(wav);
}

// What ffprobe should report of a recording.
struct Streams {
    const char* video;
    const char* width;
    const char* height;
    const char* frameRate;
    const char* audio;
    const char* sampleRate; // Opus runs at 48000 Hz whatever it is given
    double seconds;
    double tolerance;
};

void expectStreams(const std::string& file, const Streams& expected) {
    auto video = probeStream(file, "v:0");
    EXPECT_EQ(video["codec_name"], expected.video);
    EXPECT_EQ(video["width"], expected.width);
    EXPECT_EQ(video["height"], expected.height);
    EXPECT_EQ(video["r_frame_rate"], expected.frameRate);
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["color_space"], "smpte170m");
    EXPECT_EQ(video["color_range"], "tv");
    auto audio = probeStream(file, "a:0");
    EXPECT_EQ(audio["codec_name"], expected.audio);
    EXPECT_EQ(audio["sample_rate"], expected.sampleRate);
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_NEAR(probeDuration(file), expected.seconds, expected.tolerance);
}

// Seventeen seconds at 60 frames per second reach frame 1000; a small picture keeps it quick.
TEST(RecordTest, Mp4HoldsTheDemoFramesAndItsSong) {
    const int width = 160, height = 120, fps = 60, seconds = 17;
    std::string dir = workFolder("mp4");
    RecorderRun run =
        record(dir, "out.mp4 --seconds 17 --fps 60 --size 160x120 --data '" + DATA + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, ""); // no terminal, so no progress bar
    const std::string file = dir + "/out.mp4";

    expectStreams(file, {"h264", "160", "120", "60/1", "aac", "44100", 17.0, 1.0 / fps});
    auto video = probeStream(file, "v:0");
    EXPECT_EQ(video["nb_frames"], "1020");
    EXPECT_NEAR(number(video, "duration"), seconds, 1.0 / fps);
    EXPECT_NEAR(number(probeStream(file, "a:0"), "duration"), seconds, 1.0 / fps);

    // Each checked frame with its neighbours: the file's frame k must match drawn frame k
    // and clearly not k - 1 or k + 1, so an off-by-one cannot pass. The codec is judged
    // against the drawn frames taken through the same 4:2:0 conversion and back: at this
    // size the scene's one-pixel particles and noise textures are mostly colour detail that
    // 4:2:0 itself halves (a lossless 4:2:0 file stays near 27 dB against the raw drawing).
    // The raw drawing still bounds the whole path, loosely on three channels and closely
    // on luma, which 4:2:0 keeps whole.
    const std::vector<int> checked = {1, 400, 700, 1000};
    std::vector<int> wanted;
    for (int k : checked)
        for (int d = -1; d <= 1; ++d)
            if (k + d >= 1) wanted.push_back(k + d);
    std::map<int, std::vector<uint8_t>> drawn;
    OffscreenScene scene;
    std::string error;
    ASSERT_TRUE(openOffscreenScene(&scene, width, height, DATA.c_str(), &error)) << error;
    for (int k = 1; k <= wanted.back(); ++k) {
        const uint8_t* pixels = drawNextFrame(&scene);
        if (std::find(wanted.begin(), wanted.end(), k) != wanted.end())
            drawn[k].assign(pixels, pixels + size_t(width) * height * 4);
    }
    closeOffscreenScene(&scene);

    std::vector<int> numbers;
    for (int k : checked) numbers.push_back(k - 1);
    auto decoded = decodeFrames(file, numbers, width, height);
    ASSERT_EQ(decoded.size(), checked.size());
    std::vector<std::vector<uint8_t>> drawnInOrder;
    for (const auto& entry : drawn) drawnInOrder.push_back(entry.second);
    auto converted = throughYuv420(drawnInOrder, width, height, dir + "/drawn.rgba");
    ASSERT_EQ(converted.size(), drawn.size());
    std::map<int, std::vector<uint8_t>> drawn420;
    size_t next = 0;
    for (const auto& entry : drawn) drawn420[entry.first] = converted[next++];
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < checked.size(); ++i) {
        int k = checked[i];
        double codec = psnrAgainstRgb(decoded[i], drawn420[k]);
        double same = psnrAgainstRgba(decoded[i], drawn[k].data(), pixels);
        double sameLuma = lumaPsnrAgainstRgba(decoded[i], drawn[k].data(), pixels);
        std::printf("frame %4d: PSNR %.1f dB against 4:2:0 drawn, %.1f raw (luma %.1f)", k, codec,
                    same, sameLuma);
        EXPECT_GE(codec, 35.0) << "frame " << k;
        EXPECT_GE(sameLuma, 35.0) << "frame " << k;
        EXPECT_GE(same, 22.0) << "frame " << k;
        for (int other : {k - 1, k + 1}) {
            if (!drawn.count(other)) continue;
            double neighbour = psnrAgainstRgb(decoded[i], drawn420[other]);
            std::printf(", against %d %.1f", other, neighbour);
            EXPECT_LT(neighbour, codec - 5.0) << "frame " << k << " against " << other;
        }
        std::printf("\n");
    }

    // AAC starts with an encoder delay the container should hide; whatever is left of it is
    // found by searching shifts over one second, then the whole track is compared.
    std::vector<int16_t> sound = decodeSound(file);
    std::vector<int16_t> reference = xmrenderSeconds(dir, seconds);
    ASSERT_EQ(reference.size(), size_t(seconds) * 44100 * 2);
    ASSERT_GT(sound.size(), reference.size() * 99 / 100);
    long bestLag = 0;
    double best = -1;
    for (long lag = -4096; lag <= 4096; lag += 2) {
        double c = correlationAt(reference, sound, lag, 5 * 88200, 88200);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    double whole = correlationAt(reference, sound, bestLag, 0, reference.size());
    std::printf("AAC: shift %ld frames, correlation %.5f\n", bestLag / 2, whole);
    EXPECT_GT(whole, 0.99);
}

// FLAC keeps the player's samples: the track must be xmrender's render to the sample.
TEST(RecordTest, MkvSoundTrackIsTheSongSampleForSample) {
    std::string dir = workFolder("mkv");
    RecorderRun run =
        record(dir, "out.mkv --seconds 5 --fps 10 --size 64x48 --data '" + DATA + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string file = dir + "/out.mkv";
    expectStreams(file, {"h264", "64", "48", "10/1", "flac", "44100", 5.0, 0.1});

    std::vector<int16_t> sound = decodeSound(file);
    std::vector<int16_t> reference = xmrenderSeconds(dir, 5);
    ASSERT_EQ(sound.size(), reference.size());
    size_t firstDifference = 0;
    while (firstDifference < sound.size() && sound[firstDifference] == reference[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, sound.size()) << "first differing sample";
    EXPECT_NE(std::count(sound.begin(), sound.end(), int16_t(0)), long(sound.size()));
}

TEST(RecordTest, WebmIsVp9AndOpus) {
    std::string dir = workFolder("webm");
    RecorderRun run =
        record(dir, "out.webm --seconds 2 --fps 30 --size 64x48 --data '" + DATA + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string file = dir + "/out.webm";
    expectStreams(file, {"vp9", "64", "48", "30/1", "opus", "48000", 2.0, 0.1});
    EXPECT_EQ(decodeFrames(file, {59}, 64, 48).size(), 1u);
}

// Without data the demo runs untextured and silent; the recorder says so once and goes on.
TEST(RecordTest, NoDataFolderWarnsOnceAndRecordsSilence) {
    std::string dir = workFolder("no-data");
    RecorderRun run = record(dir, "out.mkv --seconds 2 --fps 10 --size 32x32 --data missing");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("no data folder missing"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("untextured and silent"), std::string::npos) << run.err;
    std::vector<int16_t> sound = decodeSound(dir + "/out.mkv");
    ASSERT_EQ(sound.size(), 2u * 44100 * 2);
    EXPECT_EQ(std::count(sound.begin(), sound.end(), int16_t(0)), long(sound.size()));
    EXPECT_EQ(probeStream(dir + "/out.mkv", "v:0")["codec_name"], "h264");
}

TEST(RecordTest, ProgressBarOnlyOnATerminal) {
    std::string dir = workFolder("terminal");
    std::string screen;
    int status = runCapture("cd '" + dir + "' && script -qefc \"'" + RECORDER +
                                "' out.mp4 --seconds 1 --fps 10 --size 32x32 --data '" + DATA +
                                "'\" /dev/null",
                            &screen);
    EXPECT_EQ(status, 0) << screen;
    EXPECT_NE(screen.find("[##############################] 10/10 frames"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("frames/s"), std::string::npos) << screen;
    EXPECT_NE(screen.find("0:00 left"), std::string::npos) << screen;
}

struct Refusal {
    const char* name;
    const char* env;       // environment prefix; {dir} is the test's folder
    const char* arguments; // after the recorder's name
    int status;
    const char* message; // part of the one line on stderr
};

std::string expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

// Every refusal and failure: its exit status, one line on stderr, and nothing left behind
// that could pass for a finished file.
TEST(RecordTest, RefusalsAndFailuresLeaveNoFile) {
    const std::string quick = " --seconds 1 --fps 10 --size 32x32 --data '" + DATA + "'";
    const Refusal cases[] = {
        {"no output", "", "", 2, "no output file given"},
        {"unknown ending", "", "out.avi", 2, "must end in .mp4, .webm, .mkv or .png"},
        {"frame 0", "", "out.png --frame 0", 2, "--frame wants a frame number"},
        {"no frame rate", "", "out.mp4 --fps 0", 2, "--fps"},
        {"odd size", "", "out.mp4 --size 161x120", 2, "--size"},
        {"size without x", "", "out.mp4 --size 640", 2, "--size"},
        {"no seconds", "", "out.mp4 --seconds -1", 2, "--seconds"},
        {"value missing", "", "out.mp4 --data", 2, "--data wants a value"},
        {"unknown option", "", "out.mp4 --loud", 2, "unknown option --loud"},
        {"two outputs", "", "a.mp4 b.mp4", 2, "one output file only"},
        {"folder missing", "", "missing/out.mp4", 1, "cannot write missing/out.mp4"},
        {"folder is a file", "", "plain/out.mp4", 1, "cannot write plain/out.mp4"},
        {"output is a folder", "", "folder.mp4", 1, "folder.mp4 is a folder"},
        {"no encoder on PATH", "PATH=/nonexistent", "out.mp4", 1,
         "install the Debian package ffmpeg"},
        {"named encoder missing", "QUILLO_FFMPEG=/nonexistent/ffmpeg", "out.mp4", 1,
         "/nonexistent/ffmpeg named by QUILLO_FFMPEG was not found"},
        {"encoder refuses", "QUILLO_FFMPEG={dir}/refusing", "out.mp4", 1,
         "the encoder failed: no space left for the demo"},
        {"encoder dies", "QUILLO_FFMPEG={dir}/dying", "out.mp4", 1,
         "the encoder failed: ended by signal 9"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = workFolder("refusal");
        std::string ignored;
        // Encoders that write a beginning of a file and then fail in two ways.
        runCapture("cd '" + dir + "' && touch plain && mkdir folder.mp4 && " +
                       "printf '#!/bin/sh\\nfor f; do :; done\\necho begun >\"$f\"\\n"
                       "echo no space left for the demo >&2\\nexit 1\\n' >refusing && " +
                       "printf '#!/bin/sh\\nfor f; do :; done\\necho begun >\"$f\"\\n"
                       "head -c 100 <&3 >/dev/null\\nkill -9 $$\\n' >dying && " +
                       "chmod +x refusing dying",
                   &ignored);
        std::vector<std::string> before = filesIn(dir);
        bool usage = c.status == 2;
        RecorderRun run =
            record(dir, std::string(c.arguments) + (usage ? "" : quick), expand(c.env, dir));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(filesIn(dir), before);
    }
}

// A .png OUT holds one frame, losslessly: frame 3 alone is frame 3 of every frame written,
// and the animation has moved since frame 1.
TEST(RecordTest, PngFramesAreTheDrawnFrames) {
    std::string dir = workFolder("png");
    const std::string small = " --size 64x48 --data '" + DATA + "'";
    RecorderRun one = record(dir, "still.png --frame 3" + small);
    ASSERT_EQ(one.status, 0) << one.err;
    RecorderRun every = record(dir, "every.png --frame all --seconds 0.05 --fps 60" + small);
    ASSERT_EQ(every.status, 0) << every.err;
    std::vector<std::string> files = filesIn(dir);
    std::sort(files.begin(), files.end());
    const std::vector<std::string> expected = {"every-000001.png", "every-000002.png",
                                               "every-000003.png", "still.png"};
    EXPECT_EQ(files, expected);
    auto still = decodeFrames(dir + "/still.png", {0}, 64, 48);
    auto first = decodeFrames(dir + "/every-000001.png", {0}, 64, 48);
    auto third = decodeFrames(dir + "/every-000003.png", {0}, 64, 48);
    ASSERT_EQ(still.size(), 1u);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(still[0], third[0]);
    EXPECT_NE(first[0], third[0]);
}

TEST(RecordTest, HelpListsTheOptions) {
    std::string dir = workFolder("help");
    RecorderRun run = record(dir, "--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option :
         {"OUT", "--seconds N", "--fps F", "--size WxH", "--data DIR", "--frame N|all"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

} // namespace
