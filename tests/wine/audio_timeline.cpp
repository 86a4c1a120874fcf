// The timeline walk: windows of the recording, hop by hop from its first sound, are each
// looked for where the last one says they should be (the offset: position in the reference
// minus time in the recording). Only three things may move the offset: the first window
// found (anywhere in the reference's first seconds), one jump within the first seconds, and
// a short silence after which play goes on from at most the silence's length back. A
// window found nowhere on the timeline is tolerated only in a short run.
#include "audio_timeline.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const long WINDOW = 4096; // 93 ms
const long HOP = 2048;
// Normalised cross-correlation a window needs to count as found: copies of the same PCM
// reach 1.0, a neighbouring stretch of the same song stays far below.
const double MATCH = 0.9;
// How far the offset may creep between windows without counting as a jump.
const long TOLERANCE = 64;
const float FIRST_SOUND = 200.0f;
// Mono sums of two 16-bit channels at or below this are silence (what a device plays when it
// runs dry); a window whose mean square stays under QUIET^2 has no music to find.
const float QUIET = 16.0f;
const double EARLY_SECONDS = 3.0;      // the first sound's neighbourhood: one jump allowed
const double LATE_START_SECONDS = 4.0; // how much of the song the start may have lost
const double MAX_GAP_SECONDS = 0.5;    // longest run of windows off the timeline
const double MIN_ON_TIMELINE = 0.8;    // share of the windows that must be on it
// Share of the windows that may be off the timeline with music in them: a jump or a gap
// spoils the one or two windows across it, a thread that plays stale blocks every so often
// spoils them all along.
const double MAX_OFF_WITH_MUSIC = 0.05;
// While nothing is found yet, trying every fifth window is enough to find the start.
const long ANCHOR_HOP = 5 * HOP;
const double DIAGNOSIS_SECONDS = 4.0; // where a lost window is looked for, either way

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

std::vector<double> prefixEnergy(const std::vector<float>& s) {
    std::vector<double> prefix(s.size() + 1, 0.0);
    for (size_t i = 0; i < s.size(); ++i) prefix[i + 1] = prefix[i] + double(s[i]) * s[i];
    return prefix;
}

struct Walk {
    const std::vector<float>& recording;
    const std::vector<float>& reference;
    std::vector<double> recordingEnergy;
    std::vector<double> referenceEnergy;
    // The spectrum of the last reference stretch searched with an FFT, kept because the
    // start and the early jump search the same stretch window after window.
    long cachedLo = -1, cachedHi = -1;
    std::vector<Complex> cachedSpectrum;
    std::string log;
};

struct Found {
    long lag = 0; // position in the reference
    double correlation = 0;
};

double windowEnergy(const std::vector<double>& prefix, long at) {
    return prefix[size_t(at + WINDOW)] - prefix[size_t(at)];
}

bool quietWindow(const std::vector<double>& prefix, long at) {
    return windowEnergy(prefix, at) <= double(QUIET) * QUIET * WINDOW;
}

double correlationAt(const Walk& walk, long at, long lag) {
    const double a = windowEnergy(walk.recordingEnergy, at);
    const double b = windowEnergy(walk.referenceEnergy, lag);
    if (a <= 0 || b <= 0) return 0;
    double sum = 0;
    for (long i = 0; i < WINDOW; ++i)
        sum += double(walk.recording[size_t(at + i)]) * walk.reference[size_t(lag + i)];
    return sum / std::sqrt(a * b);
}

// The best place for the recording's window at `at` among reference positions lo..hi
// (clamped to where a whole window fits).
Found bestIn(Walk& walk, long at, long lo, long hi) {
    Found best;
    const long last = long(walk.reference.size()) - WINDOW;
    if (lo < 0) lo = 0;
    if (hi > last) hi = last;
    if (hi < lo) return best;
    if (hi - lo < 256) {
        for (long lag = lo; lag <= hi; ++lag) {
            const double c = correlationAt(walk, at, lag);
            if (c > best.correlation) best = {lag, c};
        }
        return best;
    }
    const long stretch = hi - lo + WINDOW;
    size_t n = 1;
    while (n < size_t(stretch)) n <<= 1;
    if (walk.cachedLo != lo || walk.cachedHi != hi) {
        walk.cachedSpectrum.assign(n, Complex());
        for (long i = 0; i < stretch; ++i)
            walk.cachedSpectrum[size_t(i)] = walk.reference[size_t(lo + i)];
        fft(walk.cachedSpectrum, false);
        walk.cachedLo = lo;
        walk.cachedHi = hi;
    }
    const double energy = windowEnergy(walk.recordingEnergy, at);
    if (energy <= 0) return best;
    std::vector<Complex> piece(n);
    for (long i = 0; i < WINDOW; ++i) piece[size_t(i)] = walk.recording[size_t(at + i)];
    fft(piece, false);
    for (size_t i = 0; i < n; ++i) piece[i] = walk.cachedSpectrum[i] * std::conj(piece[i]);
    fft(piece, true);
    for (long k = 0; k <= hi - lo; ++k) {
        const double referenceEnergy = windowEnergy(walk.referenceEnergy, lo + k);
        if (referenceEnergy <= 0) continue;
        const double c = piece[size_t(k)].real() / double(n) / std::sqrt(energy * referenceEnergy);
        if (c > best.correlation) best = {lo + k, c};
    }
    return best;
}

// The longest run of silent samples of the recording in from..to.
long longestQuiet(const std::vector<float>& recording, long from, long to) {
    long longest = 0, run = 0;
    for (long i = from; i < to; ++i) {
        run = std::fabs(recording[size_t(i)]) <= QUIET ? run + 1 : 0;
        if (run > longest) longest = run;
    }
    return longest;
}

double seconds(long samples) {
    return double(samples) / TIMELINE_RATE;
}

void note(Walk& walk, const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char line[200];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    walk.log += "audio_match: ";
    walk.log += line;
    walk.log += '\n';
}

// Where a window that left the timeline is, for the message: searched on both sides of
// where it should have been.
void diagnose(Walk& walk, long at, long offset) {
    const long span = long(DIAGNOSIS_SECONDS * TIMELINE_RATE);
    const Found f = bestIn(walk, at, at + offset - span, at + offset + span);
    if (f.correlation >= MATCH) {
        note(walk, "  the recording at %.3f s is the reference at %.3f s (expected %.3f s)",
             seconds(at), seconds(f.lag), seconds(at + offset));
    } else {
        note(walk, "  the recording at %.3f s is nowhere within %.0f s of the reference at %.3f s",
             seconds(at), DIAGNOSIS_SECONDS, seconds(at + offset));
    }
}

} // namespace

TimelineVerdict judgeTimeline(const std::vector<float>& recording,
                              const std::vector<float>& reference) {
    TimelineVerdict verdict;
    Walk walk{recording, reference, prefixEnergy(recording), prefixEnergy(reference), -1, -1,
              {},        {}};
    const long size = long(recording.size());
    long start = 0;
    while (start < size && std::fabs(recording[size_t(start)]) <= FIRST_SOUND) ++start;
    const long early = long(EARLY_SECONDS * TIMELINE_RATE);
    const long lateStart = long(LATE_START_SECONDS * TIMELINE_RATE);
    verdict.judgedSeconds = seconds(size - start);
    bool fault = false;
    if (size - start < WINDOW) {
        note(walk, "no sound in the recording (%.3f s long)", seconds(size));
        fault = true;
    } else if (size - start > long(reference.size())) {
        note(walk,
             "the reference (%.3f s) is shorter than the recording from its first sound "
             "(%.3f s): render a longer one",
             seconds(long(reference.size())), seconds(size - start));
        fault = true;
    }

    bool anchored = false, jumped = false;
    long offset = 0;
    long firstOn = -1, lastOn = -1, runStart = -1;
    int offWithMusic = 0;
    for (long at = start; !fault && at + WINDOW <= size;) {
        const long t = at - start;
        bool on = false;
        if (!anchored) {
            if (t >= early) {
                note(walk,
                     "nothing of the recording's first %.0f s (from %.3f s) is in the "
                     "reference's first %.0f s",
                     EARLY_SECONDS, seconds(start), EARLY_SECONDS + LATE_START_SECONDS);
                fault = true;
                break;
            }
            ++verdict.windows;
            const Found f = quietWindow(walk.recordingEnergy, at)
                                ? Found()
                                : bestIn(walk, at, 0, early + lateStart);
            if (f.correlation >= MATCH) {
                anchored = true;
                offset = f.lag - at;
                note(walk, "the recording at %.3f s is the reference at %.3f s (correlation %.4f)",
                     seconds(at), seconds(f.lag), f.correlation);
                on = true;
            }
        } else {
            ++verdict.windows;
            if (at + offset + WINDOW > long(reference.size())) {
                note(walk,
                     "the reference ends (%.3f s) before the recording does: render a "
                     "longer one",
                     seconds(long(reference.size())));
                fault = true;
                break;
            }
            if (quietWindow(walk.recordingEnergy, at)) {
                // Silence is on the timeline only where the song is silent too.
                on = quietWindow(walk.referenceEnergy, at + offset);
            } else if (correlationAt(walk, at, at + offset) >= MATCH) {
                on = true;
            } else {
                Found f = bestIn(walk, at, at + offset - TOLERANCE, at + offset + TOLERANCE);
                if (f.correlation >= MATCH) {
                    offset = f.lag - at;
                    on = true;
                }
                if (!on && t < early && !jumped) {
                    f = bestIn(walk, at, 0, early + lateStart);
                    if (f.correlation >= MATCH) {
                        note(walk,
                             "one jump near the start: the recording at %.3f s is the "
                             "reference at %.3f s, not %.3f s",
                             seconds(at), seconds(f.lag), seconds(at + offset));
                        offset = f.lag - at;
                        jumped = on = true;
                    }
                }
                // After a silence of q samples play goes on from at most q back.
                const long q =
                    on || runStart < 0 ? 0 : longestQuiet(recording, lastOn, at + WINDOW);
                if (q > TOLERANCE) {
                    f = bestIn(walk, at, at + offset - q - TOLERANCE, at + offset + TOLERANCE);
                    if (f.correlation >= MATCH) {
                        note(walk,
                             "a gap of %.3f s of silence at %.3f s, then the reference "
                             "from %.3f s on",
                             seconds(q), seconds(runStart), seconds(f.lag));
                        offset = f.lag - at;
                        on = true;
                    }
                }
            }
        }
        if (on) {
            ++verdict.onTimeline;
            if (firstOn < 0) firstOn = at;
            lastOn = at;
            runStart = -1;
        } else if (anchored) {
            if (runStart < 0) runStart = at;
            if (longestQuiet(recording, at, at + WINDOW) <= TOLERANCE) ++offWithMusic;
            if (at + HOP - runStart > long(MAX_GAP_SECONDS * TIMELINE_RATE)) {
                note(walk,
                     "off the timeline from %.3f s to %.3f s (more than %.1f s): a "
                     "repeat, a skip or silence",
                     seconds(runStart), seconds(at + WINDOW), MAX_GAP_SECONDS);
                diagnose(walk, at, offset);
                fault = true;
            }
        }
        at += anchored ? HOP : ANCHOR_HOP;
    }

    if (firstOn >= 0) verdict.matchedSeconds = seconds(lastOn + WINDOW - firstOn);
    const double share = verdict.windows > 0 ? double(verdict.onTimeline) / verdict.windows : 0;
    const double needed = 3.0 * TIMELINE_RING_SECONDS;
    if (!fault && verdict.matchedSeconds < needed) {
        note(walk, "only %.3f s on one timeline, %.0f s needed", verdict.matchedSeconds, needed);
        fault = true;
    }
    if (!fault && share < MIN_ON_TIMELINE) {
        note(walk, "only %.0f %% of the windows on the timeline, %.0f %% needed", 100 * share,
             100 * MIN_ON_TIMELINE);
        fault = true;
    }
    if (!fault && offWithMusic > MAX_OFF_WITH_MUSIC * verdict.windows) {
        note(walk,
             "%.0f windows with music in them are off the timeline, at most %.0f %% "
             "may be: stale or misplaced blocks",
             double(offWithMusic), 100 * MAX_OFF_WITH_MUSIC);
        fault = true;
    }
    verdict.match = !fault;
    char closing[200];
    std::snprintf(closing, sizeof closing,
                  "audio_match: %d of %d windows on one timeline over %.3f s of %.3f s judged: "
                  "%s\n",
                  verdict.onTimeline, verdict.windows, verdict.matchedSeconds,
                  verdict.judgedSeconds, verdict.match ? "match" : "no match");
    walk.log += closing;
    verdict.log = walk.log;
    return verdict;
}
