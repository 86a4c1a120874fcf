// The comparison's own judgement on made-up signals: what must pass as the same sound and
// what must not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft.h"
#include "fidelity.h"

namespace {

const double TWO_PI = 6.283185307179586;

// Two seconds of a tone with three harmonics at hz, its level changing halfway by step dB,
// placed at pan (0 left, 1 right) with a square-root law, scaled by gain.
RenderFeatures tone(double hz, double gain, double pan, double step = 0) {
    RenderFeatures f;
    FeatureBuilder builder(&f);
    const int frames = 2 * FIDELITY_RATE;
    std::vector<float> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / FIDELITY_RATE;
        double v = 0;
        for (int h = 1; h <= 3; ++h) v += std::sin(TWO_PI * hz * h * t) / h;
        double g = gain * (i < frames / 2 ? 1.0 : std::pow(10.0, step / 20));
        pcm[size_t(2 * i)] = float(0.3 * g * v * std::sqrt(1 - pan));
        pcm[size_t(2 * i + 1)] = float(0.3 * g * v * std::sqrt(pan));
    }
    builder.add(pcm.data(), frames);
    builder.finish();
    return f;
}

TEST(FidelityComparison, JudgesMadeUpSignals) {
    const double semitone = std::pow(2.0, 1.0 / 12);
    struct Case {
        const char* what;
        RenderFeatures candidate;
        Verdict verdict;
    } cases[] = {
        {"the same", tone(440, 1, 0.5), Verdict::CLOSE},
        {"6 dB louder throughout (one alignment)", tone(440, 2, 0.5), Verdict::CLOSE},
        {"a quarter of a semitone sharp", tone(440 * std::pow(semitone, 0.25), 1, 0.5),
         Verdict::CLOSE},
        {"a semitone sharp", tone(440 * semitone, 1, 0.5), Verdict::FAR},
        {"8 dB louder in the second half", tone(440, 1, 0.5, 8), Verdict::FAR},
        {"mono where it should lean right", tone(440, 1, 0.5), Verdict::FAR},
        {"leaning left where it should lean right", tone(440, 1, 0.1), Verdict::FAR},
        {"silent", tone(440, 0, 0.5), Verdict::FAR},
    };
    RenderFeatures centre = tone(440, 1, 0.5), right = tone(440, 1, 0.9);
    for (Case& c : cases) {
        bool stereo = std::string(c.what).find("lean") != std::string::npos;
        Comparison result = compareFeatures(c.candidate, stereo ? right : centre);
        EXPECT_EQ(result.verdict, c.verdict) << c.what << ": " << result.share;
    }
}

TEST(FidelityComparison, NamesTheFirstWindowThatDiffers) {
    Comparison result = compareFeatures(tone(440, 1, 0.5, -12), tone(440, 1, 0.5));
    ASSERT_GE(result.firstBad, 0);
    // The level changes at 1 s, inside the window that starts just before it; the next is
    // wholly 12 dB down.
    EXPECT_NEAR(windowSeconds(result.firstBad), 1.0, 0.05);
    ASSERT_LT(size_t(result.firstBad) + 1, result.perWindow.size());
    EXPECT_EQ(result.perWindow[size_t(result.firstBad) + 1].fault, WindowFault::LEVEL);
    EXPECT_NEAR(result.levelOffset, 0.0, 0.1);
}

TEST(FidelityFft, MatchesTheDirectSum) {
    std::vector<std::complex<double>> data(16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = {std::sin(double(i) * 0.7), double(i % 3)};
    std::vector<std::complex<double>> input = data;
    ASSERT_TRUE(fftInPlace(data));
    for (size_t k = 0; k < data.size(); ++k) {
        std::complex<double> sum;
        for (size_t n = 0; n < input.size(); ++n) {
            sum += input[n] * std::polar(1.0, -TWO_PI * double(k * n) / double(input.size()));
        }
        EXPECT_NEAR(std::abs(data[k] - sum), 0.0, 1e-9) << "bin " << k;
    }
    std::vector<std::complex<double>> odd(12);
    EXPECT_FALSE(fftInPlace(odd));
}

} // namespace
