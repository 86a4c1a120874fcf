// The per-window description of a render: level, semitone-band spectrum, stereo image.
#include <cmath>
#include <complex>

#include "fft.h"
#include "fidelity.h"

namespace {

const double LOWEST_HZ = 30;
const double HIGHEST_HZ = 18000;
const double TINY = 1e-20;

// Which band each FFT bin adds to (-1: outside the range). Bands are centred on the
// equal-tempered notes (A = 440 Hz) and a semitone wide, so a note played a semitone off
// lands in another band; at low frequencies, where bins are wider than a semitone, each bin
// is a band of its own.
struct BandLayout {
    std::vector<int32_t> bandOfBin;
    int32_t bandCount = 0;
    BandLayout() {
        bandOfBin.assign(WINDOW_FRAMES / 2, -1);
        int32_t lastSemitone = -100000;
        for (int32_t k = 1; k < WINDOW_FRAMES / 2; ++k) {
            double hz = double(k) * FIDELITY_RATE / WINDOW_FRAMES;
            if (hz < LOWEST_HZ || hz > HIGHEST_HZ) continue;
            int32_t semitone = int32_t(std::lround(12.0 * std::log2(hz / 440.0)));
            if (semitone != lastSemitone) ++bandCount;
            lastSemitone = semitone;
            bandOfBin[size_t(k)] = bandCount - 1;
        }
    }
};

const BandLayout& layout() {
    static const BandLayout bands;
    return bands;
}

const std::vector<double>& hann() {
    static std::vector<double> window = [] {
        std::vector<double> w(WINDOW_FRAMES);
        const double pi = std::acos(-1.0);
        for (int32_t i = 0; i < WINDOW_FRAMES; ++i) {
            w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * i / WINDOW_FRAMES);
        }
        return w;
    }();
    return window;
}

double decibels(double power) {
    return 10.0 * std::log10(power + TINY);
}

} // namespace

FeatureBuilder::FeatureBuilder(RenderFeatures* features) : features(features) {
    features->bandCount = layout().bandCount;
    pending.reserve(size_t(WINDOW_FRAMES) * 2);
}

void FeatureBuilder::add(const float* frames, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        pending.push_back(frames[2 * i]);
        pending.push_back(frames[2 * i + 1]);
        if (pending.size() == size_t(WINDOW_FRAMES) * 2) closeWindow();
    }
}

void FeatureBuilder::finish() {
    pending.clear();
}

void FeatureBuilder::closeWindow() {
    double left = 0, right = 0, mid = 0, side = 0;
    std::vector<std::complex<double>> l(WINDOW_FRAMES), r(WINDOW_FRAMES);
    const std::vector<double>& w = hann();
    for (int32_t i = 0; i < WINDOW_FRAMES; ++i) {
        double a = pending[size_t(2 * i)], b = pending[size_t(2 * i + 1)];
        left += a * a;
        right += b * b;
        mid += (a + b) * (a + b) * 0.25;
        side += (a - b) * (a - b) * 0.25;
        l[size_t(i)] = a * w[size_t(i)];
        r[size_t(i)] = b * w[size_t(i)];
    }
    pending.clear();
    features->level.push_back(float(decibels((left + right) / (2.0 * WINDOW_FRAMES))));
    features->side.push_back(float(decibels(side) - decibels(mid + side)));
    features->balance.push_back(float(decibels(left) - decibels(right)));
    fftInPlace(l);
    fftInPlace(r);
    const BandLayout& bands = layout();
    std::vector<double> energy(size_t(bands.bandCount), 0.0);
    for (int32_t k = 1; k < WINDOW_FRAMES / 2; ++k) {
        int32_t band = bands.bandOfBin[size_t(k)];
        if (band >= 0) energy[size_t(band)] += std::norm(l[size_t(k)]) + std::norm(r[size_t(k)]);
    }
    // Scaled so that a band's level is on the same footing as the window's level.
    double scale = 1.0 / (double(WINDOW_FRAMES) * WINDOW_FRAMES);
    for (double e : energy) features->bands.push_back(float(decibels(e * scale)));
}
