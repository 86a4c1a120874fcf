// Everything goes through the ffmpeg programs the recorder itself needs: no decoder library.
#include "media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

// The command runs through the shell via popen. Only stdout is read, in 64 KiB chunks until end of
// file. pclose gives a wait status, so a child ended by a signal also returns -1.
int runCapture(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    output->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status is ignored: a failed probe just leaves an empty map. noprint_wrappers drops the
// section lines, leaving key=value lines, which are split at the first '=' so a value may itself
// contain '='; lines without one are skipped.
std::map<std::string, std::string> probeStream(const std::string& path, const char* stream) {
    std::map<std::string, std::string> fields;
    std::string text;
    runCapture(std::string("ffprobe -v error -select_streams ") + stream +
                   " -show_streams -of default=noprint_wrappers=1 '" + path + "'",
               &text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

// csv=p=0 prints only the number, which atof reads.
double probeDuration(const std::string& path) {
    std::string text;
    if (runCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'",
                   &text) != 0)
        return -1;
    return std::atof(text.c_str());
}

std::vector<std::vector<uint8_t>>
decodeFrames(const std::string& path, const std::vector<int>& numbers, int width, int height) {
    // Builds an ffmpeg select expression with '+' between the terms, each comma escaped because a
    // bare comma would end the filter. For {0, 399} it gives eq(n\,0)+eq(n\,399).
    std::string select;
    for (int n : numbers)
        select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(n) + ")");
    std::string raw;
    // passthrough keeps only the selected frames, rather than duplicating them to hold the frame
    // rate, so exactly numbers.size() pictures come out, in stream order.
    int status = runCapture("ffmpeg -v error -i '" + path + "' -vf 'select=" + select +
                                "' -vsync passthrough -f rawvideo -pix_fmt rgb24 -",
                            &raw);
    size_t frameBytes = size_t(width) * size_t(height) * 3;
    std::vector<std::vector<uint8_t>> frames;
    // Anything but exactly one picture per number (57600 bytes each at 160x120) counts as failure.
    if (status != 0 || raw.size() != frameBytes * numbers.size()) return frames;
    for (size_t i = 0; i < numbers.size(); ++i)
        frames.emplace_back(raw.begin() + long(i * frameBytes),
                            raw.begin() + long((i + 1) * frameBytes));
    return frames;
}

std::vector<std::vector<uint8_t>> throughYuv420(const std::vector<std::vector<uint8_t>>& rgba,
                                                int width, int height,
                                                const std::string& workFile) {
    std::vector<std::vector<uint8_t>> frames;
    FILE* file = std::fopen(workFile.c_str(), "wb");
    if (!file) return frames;
    bool written = true;
    for (const std::vector<uint8_t>& frame : rgba)
        written = written && std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
    // fclose comes first in the expression so the file is closed even after a failed write.
    written = std::fclose(file) == 0 && written;
    if (!written) return frames;
    // Down as the recorder converts (its -pix_fmt yuv420p output option, no tags on raw input,
    // so swscale's defaults), then up as decodeFrames converts a decoded picture.
    std::string size = std::to_string(width) + "x" + std::to_string(height), raw;
    // The first ffmpeg converts RGBA to yuv420p and pipes it to the second, which converts back to
    // RGB24. The shell reports the second's status, so the size check below also catches a failure
    // of the first.
    int status = runCapture("ffmpeg -v error -f rawvideo -pix_fmt rgba -video_size " + size +
                                " -i '" + workFile + "' -pix_fmt yuv420p -f rawvideo - | " +
                                "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -video_size " + size +
                                " -i - -f rawvideo -pix_fmt rgb24 -",
                            &raw);
    size_t frameBytes = size_t(width) * size_t(height) * 3;
    if (status != 0 || raw.size() != frameBytes * rgba.size()) return frames;
    for (size_t i = 0; i < rgba.size(); ++i)
        frames.emplace_back(raw.begin() + long(i * frameBytes),
                            raw.begin() + long((i + 1) * frameBytes));
    return frames;
}

std::vector<int16_t> decodeSound(const std::string& path) {
    std::string raw;
    // ffmpeg writes little-endian 16-bit stereo, rebuilt here byte by byte; an odd trailing byte
    // is dropped by the halving.
    runCapture("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f s16le -ac 2 -", &raw);
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
    return samples;
}

std::vector<int16_t> readWavSamples(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return samples;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    // The first 44 bytes are skipped as the header. A file of 44 bytes or less gives no samples,
    // and a short read clears them all.
    if (size > 44) {
        samples.resize(size_t(size - 44) / 2);
        std::fseek(file, 44, SEEK_SET);
        if (std::fread(samples.data(), 2, samples.size(), file) != samples.size()) samples.clear();
    }
    std::fclose(file);
    return samples;
}

namespace {

// PSNR over the RGB channels of two pictures whose pixels are aStep and bStep bytes apart.
double rgbPsnr(const uint8_t* a, size_t aStep, const uint8_t* b, size_t bStep, size_t pixels) {
    double sum = 0;
    for (size_t p = 0; p < pixels; ++p) {
        for (size_t c = 0; c < 3; ++c) {
            double d = double(a[p * aStep + c]) - double(b[p * bStep + c]);
            sum += d * d;
        }
    }
    double mse = sum / double(pixels * 3);
    // Identical pictures give an MSE of 0, reported as 99 dB rather than infinity. For comparison,
    // an MSE of 1 gives 10 log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

double psnrAgainstRgba(const std::vector<uint8_t>& rgb, const uint8_t* rgba, size_t pixels) {
    // The RGBA stride of 4 skips each alpha byte.
    return rgbPsnr(rgb.data(), 3, rgba, 4, pixels);
}

double psnrAgainstRgb(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& reference) {
    // Counts only the pixels both pictures have.
    size_t pixels = std::min(rgb.size(), reference.size()) / 3;
    return rgbPsnr(rgb.data(), 3, reference.data(), 3, pixels);
}

double lumaPsnrAgainstRgba(const std::vector<uint8_t>& rgb, const uint8_t* rgba, size_t pixels) {
    double sum = 0;
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* a = &rgb[p * 3];
        const uint8_t* b = rgba + p * 4;
        // The luma difference is weighted before squaring, so colour errors that keep brightness
        // the same cost nothing; the weights sum to 1.
        double d = 0.299 * (a[0] - b[0]) + 0.587 * (a[1] - b[1]) + 0.114 * (a[2] - b[2]);
        sum += d * d;
    }
    double mse = sum / double(pixels);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double correlationAt(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag,
                     size_t start, size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = start; i < start + count; ++i) {
        long j = long(i) + lag;
        // Indices outside either vector are skipped, so a large lag only shrinks the overlap. If
        // either side is silent over it, the result is 0, otherwise a value in [-1, 1].
        if (i >= a.size() || j < 0 || size_t(j) >= b.size()) continue;
        double x = a[i], y = b[size_t(j)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}
