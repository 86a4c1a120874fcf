// Reading recordings back through ffprobe and ffmpeg, and comparing pictures and sound.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Runs command through the shell; its stdout in output. The exit status (-1 when it could
// not be run).
int runCapture(const std::string& command, std::string* output);

// ffprobe's key=value fields of one stream ("v:0", "a:0"), e.g. codec_name, width.
std::map<std::string, std::string> probeStream(const std::string& path, const char* stream);
// The container's duration in seconds, or -1.
double probeDuration(const std::string& path);

// The pictures with the given 0-based numbers, decoded to RGB24 rows top first, in the order
// of numbers (which must be ascending). Empty when decoding fails.
std::vector<std::vector<uint8_t>>
decodeFrames(const std::string& path, const std::vector<int>& numbers, int width, int height);
// RGBA pictures taken down to 4:2:0 and back up to RGB24 by the same conversions the recorder
// and decodeFrames use, so that comparing a decoded picture with them measures the codec's
// loss alone. workFile holds the pictures meanwhile. Empty on failure.
std::vector<std::vector<uint8_t>> throughYuv420(const std::vector<std::vector<uint8_t>>& rgba,
                                                int width, int height, const std::string& workFile);
// The first sound stream decoded to 16-bit interleaved stereo at its own rate.
std::vector<int16_t> decodeSound(const std::string& path);
// The samples of a 16-bit stereo WAV file as xmrender writes it (44-byte header).
std::vector<int16_t> readWavSamples(const std::string& path);

// PSNR in dB of an RGB24 picture against the RGB channels of an RGBA one of the same size:
// over the three channels, or over luma alone (BT.601 weights), where 4:2:0 colour costs
// nothing.
double psnrAgainstRgba(const std::vector<uint8_t>& rgb, const uint8_t* rgba, size_t pixels);
// PSNR over the three channels of two RGB24 pictures of the same size.
double psnrAgainstRgb(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& reference);
double lumaPsnrAgainstRgba(const std::vector<uint8_t>& rgb, const uint8_t* rgba, size_t pixels);

// Normalised correlation of a against b shifted by lag samples (a[i] with b[i + lag]) over
// count samples from start.
double correlationAt(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag,
                     size_t start, size_t count);
