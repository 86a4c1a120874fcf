// The timeline walk. The recording is cut at its silences into stretches of continuous
// sound (a device that runs dry plays silence, often many times a second under load), and
// windows of each stretch are looked for where the timeline says they should be (the offset:
// position in the reference minus time in the recording). Only three things may move the
// offset: the first window found (anywhere in the reference's first seconds), one jump
// within the first seconds, and a silence, after which play goes on from at most the
// silence's length back. Inside continuous sound the offset holds; a window found nowhere
// on the timeline is tolerated only rarely and in short runs.
#include "audio_timeline.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const long WINDOW = 4096; // 93 ms
const long HOP = 2048;
// A silence that cuts the sound is at least this long (1.5 ms): shorter quiet runs occur
// inside music. A stretch of sound shorter than MIN_STRETCH (10 ms) is too short to place.
const long MIN_SILENCE = 64;
const long MIN_STRETCH = 441;
// Normalised cross-correlation a window needs to count as found: copies of the same PCM
// reach 1.0, while a sustained note of the song, one period off, reaches 0.98.
const double MATCH = 0.995;
// How far the offset may creep between windows without counting as a jump.
const long TOLERANCE = 64;
const float FIRST_SOUND = 200.0f;
// Mono sums of two 16-bit channels at or below this are silence (what a device plays when it
// runs dry); a window whose mean square stays under QUIET^2 has no music to find.
const float QUIET = 16.0f;
const double EARLY_SECONDS = 3.0;      // the first sound's neighbourhood: one jump allowed
const double LATE_START_SECONDS = 4.0; // how much of the song the start may have lost
const double MAX_GAP_SECONDS = 0.5;    // longest run of windows off the timeline
// Longest silence. The demo's device loops its ring whatever the thread feeding it does, so
// a silence is the sound server's own underrun (seen up to 0.6 s on a busy 2-core machine):
// it only has to end, and play go on from where it was.
const double MAX_SILENCE_SECONDS = 1.5;
// Share of the windows that may be off the timeline: the jump spoils one or two windows, a
// thread that plays stale blocks every so often spoils them all along.
const double MAX_OFF = 0.05;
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

double windowEnergy(const std::vector<double>& prefix, long at, long length) {
    return prefix[size_t(at + length)] - prefix[size_t(at)];
}

bool quietWindow(const std::vector<double>& prefix, long at, long length) {
    return windowEnergy(prefix, at, length) <= double(QUIET) * QUIET * length;
}

double correlationAt(const Walk& walk, long at, long length, long lag) {
    if (lag < 0 || lag + length > long(walk.reference.size())) return 0;
    const double a = windowEnergy(walk.recordingEnergy, at, length);
    const double b = windowEnergy(walk.referenceEnergy, lag, length);
    if (a <= 0 || b <= 0) return 0;
    double sum = 0;
    for (long i = 0; i < length; ++i)
        sum += double(walk.recording[size_t(at + i)]) * walk.reference[size_t(lag + i)];
    return sum / std::sqrt(a * b);
}

// The best place for the recording's window at..at+length among reference positions lo..hi
// (clamped to where a whole window fits).
Found bestIn(Walk& walk, long at, long length, long lo, long hi) {
    Found best;
    const long last = long(walk.reference.size()) - length;
    if (lo < 0) lo = 0;
    if (hi > last) hi = last;
    if (hi < lo) return best;
    if (hi - lo < 256) {
        for (long lag = lo; lag <= hi; ++lag) {
            const double c = correlationAt(walk, at, length, lag);
            if (c > best.correlation) best = {lag, c};
        }
        return best;
    }
    const long stretch = hi - lo + length;
    size_t n = 1;
    while (n < size_t(stretch)) n <<= 1;
    if (walk.cachedLo != lo || walk.cachedHi != stretch) {
        walk.cachedSpectrum.assign(n, Complex());
        for (long i = 0; i < stretch; ++i)
            walk.cachedSpectrum[size_t(i)] = walk.reference[size_t(lo + i)];
        fft(walk.cachedSpectrum, false);
        walk.cachedLo = lo;
        walk.cachedHi = stretch;
    }
    const double energy = windowEnergy(walk.recordingEnergy, at, length);
    if (energy <= 0) return best;
    std::vector<Complex> piece(n);
    for (long i = 0; i < length; ++i) piece[size_t(i)] = walk.recording[size_t(at + i)];
    fft(piece, false);
    for (size_t i = 0; i < n; ++i) piece[i] = walk.cachedSpectrum[i] * std::conj(piece[i]);
    fft(piece, true);
    for (long k = 0; k <= hi - lo; ++k) {
        const double referenceEnergy = windowEnergy(walk.referenceEnergy, lo + k, length);
        if (referenceEnergy <= 0) continue;
        const double c = piece[size_t(k)].real() / double(n) / std::sqrt(energy * referenceEnergy);
        if (c > best.correlation) best = {lo + k, c};
    }
    return best;
}

struct Stretch {
    long begin, end;
};

// The recording from `start` on, cut at its silences into stretches of continuous sound.
std::vector<Stretch> soundStretches(const std::vector<float>& recording, long start) {
    std::vector<Stretch> stretches;
    const long size = long(recording.size());
    long i = start;
    while (i < size) {
        while (i < size && std::fabs(recording[size_t(i)]) <= QUIET) ++i;
        if (i >= size) break;
        const long begin = i;
        long run = 0;
        for (; i < size && run < MIN_SILENCE; ++i)
            run = std::fabs(recording[size_t(i)]) <= QUIET ? run + 1 : 0;
        stretches.push_back({begin, i - run});
    }
    return stretches;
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
    const Found f = bestIn(walk, at, WINDOW, at + offset - span, at + offset + span);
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
    const long maxGap = long(MAX_GAP_SECONDS * TIMELINE_RATE);
    const long maxSilence = long(MAX_SILENCE_SECONDS * TIMELINE_RATE);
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
    long offset = 0, lowest = 0, highest = 0;
    long firstOn = -1, lastOn = -1, runStart = -1, soundEnd = start;
    int gaps = 0;
    std::vector<Stretch> stretches =
        fault ? std::vector<Stretch>() : soundStretches(recording, start);
    // The silence after the last stretch is judged like the others.
    stretches.push_back({size, size});
    for (const Stretch& stretch : stretches) {
        if (fault) break;
        const bool last = stretch.begin == size;
        if (!last && stretch.end - stretch.begin < MIN_STRETCH) continue;
        // Silence (and crumbs of sound) since the last stretch: the device ran dry, or the
        // song itself is silent there.
        const long gap = stretch.begin - soundEnd;
        if (anchored && gap > 0) {
            const long from = soundEnd + offset;
            const bool songSilent = from >= 0 && from + gap <= long(reference.size()) &&
                                    quietWindow(walk.referenceEnergy, from, gap);
            if (gap > maxSilence && !songSilent) {
                note(walk, "silent for %.3f s from %.3f s where the song is not", seconds(gap),
                     seconds(soundEnd));
                fault = true;
                break;
            }
            if (!songSilent) ++gaps;
        }
        if (last) break;
        for (long at = stretch.begin; at < stretch.end; at += anchored ? HOP : ANCHOR_HOP) {
            const long length = std::min(WINDOW, stretch.end - at);
            if (length < MIN_STRETCH) break;
            const long t = at - start;
            const bool first = at == stretch.begin;
            bool on = false;
            ++verdict.windows;
            if (!anchored) {
                if (t >= early) {
                    note(walk,
                         "nothing of the recording's first %.0f s (from %.3f s) is in the "
                         "reference's first %.0f s",
                         EARLY_SECONDS, seconds(start), EARLY_SECONDS + LATE_START_SECONDS);
                    fault = true;
                    break;
                }
                const Found f = quietWindow(walk.recordingEnergy, at, length)
                                    ? Found()
                                    : bestIn(walk, at, length, 0, early + lateStart);
                if (f.correlation >= MATCH) {
                    anchored = on = true;
                    offset = f.lag - at;
                    lowest = offset - TOLERANCE;
                    highest = offset + TOLERANCE;
                    note(walk,
                         "the recording at %.3f s is the reference at %.3f s (correlation %.4f)",
                         seconds(at), seconds(f.lag), f.correlation);
                }
            } else if (at + offset + length > long(reference.size())) {
                note(walk,
                     "the reference ends (%.3f s) before the recording does: render a "
                     "longer one",
                     seconds(long(reference.size())));
                fault = true;
                break;
            } else if (quietWindow(walk.recordingEnergy, at, length)) {
                // Quiet music is on the timeline only where the song is quiet too.
                on = quietWindow(walk.referenceEnergy, at + offset, length);
            } else if (!first && correlationAt(walk, at, length, at + offset) >= MATCH) {
                on = true;
            } else {
                // After a silence of `back` samples play goes on from at most that far back;
                // the whole stretch of sound after it has one offset within that range.
                if (first) {
                    highest = offset + TOLERANCE;
                    lowest = offset - (stretch.begin - soundEnd) - TOLERANCE;
                }
                Found f = bestIn(walk, at, length, at + lowest, at + highest);
                if (f.correlation >= MATCH) {
                    offset = f.lag - at;
                    on = true;
                } else if (t < early && !jumped) {
                    f = bestIn(walk, at, length, 0, early + lateStart);
                    if (f.correlation >= MATCH) {
                        note(walk,
                             "one jump near the start: the recording at %.3f s is the "
                             "reference at %.3f s, not %.3f s",
                             seconds(at), seconds(f.lag), seconds(at + offset));
                        offset = f.lag - at;
                        lowest = offset - TOLERANCE;
                        highest = offset + TOLERANCE;
                        jumped = on = true;
                    }
                }
            }
            if (on) {
                ++verdict.onTimeline;
                if (firstOn < 0) firstOn = at;
                lastOn = at + length;
                runStart = -1;
            } else if (anchored) {
                if (runStart < 0) runStart = at;
                if (at + length - runStart > maxGap) {
                    note(walk,
                         "off the timeline from %.3f s to %.3f s (more than %.1f s): a "
                         "repeat, a skip or a stale block",
                         seconds(runStart), seconds(at + length), MAX_GAP_SECONDS);
                    diagnose(walk, at, offset);
                    fault = true;
                    break;
                }
            }
        }
        soundEnd = stretch.end;
    }

    if (firstOn >= 0) verdict.matchedSeconds = seconds(lastOn - firstOn);
    const double needed = 3.0 * TIMELINE_RING_SECONDS;
    const int off = verdict.windows - verdict.onTimeline;
    if (!fault && verdict.matchedSeconds < needed) {
        note(walk, "only %.3f s on one timeline, %.0f s needed", verdict.matchedSeconds, needed);
        fault = true;
    }
    if (!fault && off > MAX_OFF * verdict.windows) {
        note(walk,
             "%.0f windows are off the timeline, at most %.0f %% may be: stale or misplaced "
             "blocks",
             double(off), 100 * MAX_OFF);
        fault = true;
    }
    if (gaps > 0) note(walk, "%.0f silences where the song is not silent", double(gaps));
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
