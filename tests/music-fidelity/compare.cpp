// The window-by-window judgement of two renders' features.
#include <algorithm>
#include <cmath>

#include "fidelity.h"

namespace {

// Gives value bounded to [low, high]; the stereo comparison below uses it so that extreme side and
// balance readings count only up to the range.
double clampTo(double value, double low, double high) {
    return value < low ? low : value > high ? high : value;
}

// -400 dB lies below any level the feature builder stores, so n = 0 returns it unchanged.
float loudest(const std::vector<float>& level, size_t n) {
    float top = -400.0f;
    for (size_t i = 0; i < n; ++i) top = std::max(top, level[i]);
    return top;
}

// The one overall alignment: the median level difference over the windows that sound in
// both renders, so that a few differing passages do not pull it.
double levelOffset(const RenderFeatures& candidate, const RenderFeatures& reference, size_t n,
                   double quietDb) {
    // Each render gets its own silence line under its own loudest window, so a uniformly quieter
    // player still has its sounding windows counted.
    double candidateLine = loudest(candidate.level, n) - quietDb;
    double referenceLine = loudest(reference.level, n) - quietDb;
    std::vector<double> differences;
    for (size_t i = 0; i < n; ++i) {
        if (candidate.level[i] > candidateLine && reference.level[i] > referenceLine) {
            // Reference minus candidate: the median is what the candidate needs added to line up.
            differences.push_back(double(reference.level[i]) - candidate.level[i]);
        }
    }
    // Nothing sounds in both, so the loudest windows are aligned instead, e.g. peaks of -8 and -20
    // dB give +12 dB.
    if (differences.empty()) {
        return double(loudest(reference.level, n)) - loudest(candidate.level, n);
    }
    // With an even count this takes the upper of the two middle values, index 2 of 4.
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                     differences.end());
    return differences[differences.size() / 2];
}

// Weighted mean difference of two band spectra in dB; bands under the window's loudest by
// more than range count as that floor, and each band weighs by how far above the floor the
// louder of the two is, so that what is heard counts and faint residue hardly does.
double spectrumDifference(const float* a, double offset, const float* b, int32_t count,
                          double range) {
    double top = -400;
    for (int32_t k = 0; k < count; ++k) top = std::max({top, a[k] + offset, double(b[k])});
    double floor = top - range;
    double weighted = 0, weights = 0;
    for (int32_t k = 0; k < count; ++k) {
        // With top -10 and range 50 the floor is -60, so a band at -85 counts as -60.
        double x = std::max(a[k] + offset, floor), y = std::max(double(b[k]), floor);
        // A band at the floor in both weighs nothing; x -20 and y -30 over floor -60 weigh 40 and
        // add 400 to the sum.
        double weight = std::max(x, y) - floor;
        weighted += weight * std::fabs(x - y);
        weights += weight;
    }
    // The loudest band always weighs range, so weights is zero only for count 0 or a non-positive
    // range.
    return weights > 0 ? weighted / weights : 0.0;
}

} // namespace

// Returns "?" for a value outside the enumerators.
const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::CLOSE: return "close";
    case Verdict::NEAR: return "near";
    case Verdict::FAR: return "far";
    }
    return "?";
}

const char* windowFaultName(WindowFault fault) {
    switch (fault) {
    case WindowFault::NONE: return "same";
    case WindowFault::QUIET: return "silent in one";
    case WindowFault::LEVEL: return "level";
    case WindowFault::SPECTRUM: return "spectrum";
    case WindowFault::STEREO: return "stereo";
    }
    return "?";
}

// Only the first min(windows) windows are compared; the candidate is aligned once, each window is
// judged for level and, when audible in both, for spectrum and stereo, and the share of unfaulted
// judged windows picks the verdict.
Comparison compareFeatures(const RenderFeatures& candidate, const RenderFeatures& reference,
                           const FidelityThresholds& t) {
    Comparison result;
    size_t n = std::min(candidate.windows(), reference.windows());
    result.windows = int32_t(n);
    // The defaults stand here: FAR, share 0, an empty perWindow.
    if (n == 0 || candidate.bandCount != reference.bandCount) return result;
    result.levelOffset = levelOffset(candidate, reference, n, t.quietDb);
    double quietLine = loudest(reference.level, n) - t.quietDb;
    int32_t bands = reference.bandCount;
    for (size_t i = 0; i < n; ++i) {
        WindowJudgement w = {false, WindowFault::NONE, 0, 0, 0};
        // Flooring makes two silent windows equal at the line, so the test below skips them.
        double a = std::max(candidate.level[i] + result.levelOffset, quietLine);
        double b = std::max(double(reference.level[i]), quietLine);
        if (a > quietLine || b > quietLine) {
            w.judged = true;
            w.levelDifference = a - b;
            if (std::fabs(w.levelDifference) > t.levelDb) {
                // Line -60, aligned candidate -75 (floored to -60), reference -20: a difference of
                // -40, reported as QUIET rather than LEVEL.
                bool oneQuiet = a <= quietLine || b <= quietLine;
                w.fault = oneQuiet ? WindowFault::QUIET : WindowFault::LEVEL;
            }
            if (a >= quietLine + t.audibleDb && b >= quietLine + t.audibleDb) {
                w.spectrumDifference = spectrumDifference(
                    &candidate.bands[i * size_t(bands)], result.levelOffset,
                    &reference.bands[i * size_t(bands)], bands, t.spectrumRangeDb);
                double r = t.stereoRangeDb;
                // Side share is at most 0 dB and far below -r for mono, hence the clamp to [-r,
                // 0]; two mono windows then both read -r and differ by 0.
                double side = std::fabs(clampTo(candidate.side[i], -r, 0) -
                                        clampTo(reference.side[i], -r, 0));
                double balance = std::fabs(clampTo(candidate.balance[i], -r, r) -
                                           clampTo(reference.balance[i], -r, r));
                w.stereoDifference = std::max(side, balance);
                // An earlier level or quiet fault is kept; spectrum is tried before stereo.
                if (w.fault == WindowFault::NONE && w.spectrumDifference > t.spectrumDb) {
                    w.fault = WindowFault::SPECTRUM;
                }
                if (w.fault == WindowFault::NONE && w.stereoDifference > t.stereoDb) {
                    w.fault = WindowFault::STEREO;
                }
            }
        }
        // Unjudged windows still get an entry so that perWindow indices match window numbers.
        if (w.judged) {
            ++result.judged;
            if (w.fault == WindowFault::NONE) {
                ++result.same;
            } else if (result.firstBad < 0) {
                result.firstBad = int32_t(i);
            }
        }
        result.perWindow.push_back(w);
    }
    // Silence throughout both renders counts as all the same.
    result.share = result.judged > 0 ? double(result.same) / result.judged : 1.0;
    // With the default thresholds a share of 0.90 is NEAR and 0.75 is FAR.
    result.verdict = result.share >= t.closeShare  ? Verdict::CLOSE
                     : result.share >= t.nearShare ? Verdict::NEAR
                                                   : Verdict::FAR;
    return result;
}
