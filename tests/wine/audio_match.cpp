// audio_match RECORDING.raw REFERENCE.wav: does the recording (raw 16-bit stereo at 44100 Hz,
// taken from the sound server) hold the reference's music? Wine's sound path may drop or skip
// stretches (underruns under load, a jump when its stream starts), so no single alignment
// holds for long: instead short windows of the recording, from its first sound on, are each
// looked for anywhere in the reference by normalised cross-correlation (through an FFT).
// Prints one line per window; exit 0 when at least half of the windows are found (>= 0.9)
// and the first one found lies within the reference's first two seconds.
#include "read_file.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int RATE = 44100;

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Left plus right of 16-bit stereo frames.
std::vector<float> toMono(const uint8_t* data, size_t bytes) {
    std::vector<float> mono(bytes / 4);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(int16_t(le16(data + 4 * i))) + float(int16_t(le16(data + 4 * i + 2)));
    return mono;
}

// The frames of a 16-bit stereo 44100 Hz WAV file; empty when it is anything else.
std::vector<float> readWav(const std::vector<uint8_t>& file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return {};
    bool formatOk = false;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file.data() + at + 4);
        size_t body = at + 8;
        if (size > file.size() - body) size = uint32_t(file.size() - body);
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16) {
            const uint8_t* f = file.data() + body;
            formatOk =
                le16(f) == 1 && le16(f + 2) == 2 && le32(f + 4) == RATE && le16(f + 14) == 16;
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            return formatOk ? toMono(file.data() + body, size) : std::vector<float>{};
        }
        at = body + size + (size & 1);
    }
    return {};
}

size_t firstSound(const std::vector<float>& samples, float threshold) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) return i;
    }
    return samples.size();
}

typedef std::complex<double> Complex;

// In-place iterative radix-2 FFT; size is a power of two. inverse leaves the result unscaled.
void fft(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * M_PI / double(length) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            Complex w(1);
            for (size_t k = 0; k < length / 2; ++k) {
                Complex u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: audio_match RECORDING.raw REFERENCE.wav\n");
        return 2;
    }
    std::vector<uint8_t> recordingBytes, referenceBytes;
    if (!readFileBytes(argv[1], &recordingBytes) || !readFileBytes(argv[2], &referenceBytes)) {
        std::printf("audio_match: cannot read the inputs\n");
        return 1;
    }
    std::vector<float> recording = toMono(recordingBytes.data(), recordingBytes.size());
    std::vector<float> reference = readWav(referenceBytes);
    if (reference.empty()) {
        std::printf("audio_match: the reference is not 16-bit stereo 44100 Hz WAV\n");
        return 1;
    }
    const size_t window = 4096, windows = 10, spacing = RATE * 2 / 5;
    const size_t recordingStart = firstSound(recording, 200.0f) + RATE * 3 / 10;
    size_t n = 1;
    while (n < reference.size() + window) n <<= 1;
    std::vector<Complex> referenceSpectrum(n);
    for (size_t i = 0; i < reference.size(); ++i) referenceSpectrum[i] = reference[i];
    fft(referenceSpectrum, false);
    // Energy of every reference stretch of the window's length, from prefix sums.
    std::vector<double> prefix(reference.size() + 1, 0.0);
    for (size_t i = 0; i < reference.size(); ++i)
        prefix[i + 1] = prefix[i] + double(reference[i]) * reference[i];

    size_t found = 0, tried = 0;
    long firstFoundAt = -1;
    for (size_t w = 0; w < windows; ++w) {
        const size_t at = recordingStart + w * spacing;
        if (at + window > recording.size()) break;
        ++tried;
        double energy = 0;
        std::vector<Complex> piece(n);
        for (size_t i = 0; i < window; ++i) {
            piece[i] = recording[at + i];
            energy += double(recording[at + i]) * recording[at + i];
        }
        fft(piece, false);
        for (size_t i = 0; i < n; ++i) piece[i] = referenceSpectrum[i] * std::conj(piece[i]);
        fft(piece, true);
        double best = 0;
        size_t bestAt = 0;
        for (size_t lag = 0; lag + window <= reference.size(); ++lag) {
            double referenceEnergy = prefix[lag + window] - prefix[lag];
            if (energy <= 0 || referenceEnergy <= 0) continue;
            double c = piece[lag].real() / double(n) / std::sqrt(energy * referenceEnergy);
            if (c > best) {
                best = c;
                bestAt = lag;
            }
        }
        const bool match = best >= 0.9;
        std::printf("audio_match: recording %.3f s ~ reference %.3f s, correlation %.4f%s\n",
                    double(at) / RATE, double(bestAt) / RATE, best, match ? "" : " (no match)");
        if (match) {
            ++found;
            if (firstFoundAt < 0) firstFoundAt = long(bestAt);
        }
    }
    const bool ok =
        tried == windows && found * 2 >= tried && firstFoundAt >= 0 && firstFoundAt < 2 * RATE;
    std::printf("audio_match: %zu of %zu windows found%s\n", found, tried,
                tried < windows ? " (recording too short)" : "");
    return ok ? 0 : 1;
}
