// fidelity_compare SONG.xm... [--rules full|demo] [--seconds N] [--peer openmpt|xmp]
//                  [--candidate ours|xmp] [--windows] [--table [--margin M]]
// Renders each module with our player and with a reference player (libopenmpt by default)
// and says how close ours is: the share of 46 ms windows that sound the same, the verdict
// (close, near, far), the level alignment and the first window that differs, with why.
// --candidate xmp puts libxmp in our place, for the baseline. --windows lists every window
// that differs. --table compares ours under both rule sets and
// libxmp, each against libopenmpt, one line per song, with counts and a check that ours under
// the full rules is at least as close as libxmp less the margin.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fidelity.h"

namespace {

// Upper bound on a render's length in seconds when --seconds is not given.
const double DEFAULT_SECONDS = 600;
// Default tolerance, as a share of windows, by which the full rules may trail libxmp in --table.
const double DEFAULT_MARGIN = 0.02;

const char USAGE[] = "usage: fidelity_compare SONG.xm... [--rules full|demo] [--seconds N] "
                     "[--peer openmpt|xmp] [--candidate ours|xmp] [--windows] "
                     "[--table [--margin M]]\n";

struct Options {
    SongRules rules = SongRules::FULL;
    double seconds = 0; // 0: the song's first pass, as libopenmpt measures it, up to 600 s
    bool xmpReference = false;
    bool xmpCandidate = false;
    bool windows = false;
    bool table = false;
    double margin = DEFAULT_MARGIN;
    std::vector<std::string> files;
};

// Takes the requested length (or 600 s) but never beyond libopenmpt's measured first pass; a
// duration of zero or less, as when it cannot load the song, leaves the requested length. E.g. no
// --seconds and a 95.3 s song give 95.3 × 44100 + 0.5 truncated, 4202730 frames.
int64_t framesFor(const std::string& path, double seconds) {
    double duration = openmptDurationSeconds(path);
    double length = seconds > 0 ? seconds : DEFAULT_SECONDS;
    if (duration > 0 && duration < length) length = duration;
    return int64_t(length * FIDELITY_RATE + 0.5);
}

// Points into path's own buffer, so it stays valid only as long as that string is unchanged.
const char* baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Lists only judged windows that have a fault; silent pairs and matching windows are left out.
void printWindows(const Comparison& c) {
    std::printf("  %9s %-14s %8s %9s %8s\n", "at", "fault", "level", "spectrum", "stereo");
    for (size_t i = 0; i < c.perWindow.size(); ++i) {
        const WindowJudgement& w = c.perWindow[i];
        if (!w.judged || w.fault == WindowFault::NONE) continue;
        std::printf("  %8.3fs %-14s %+7.1f %8.1f %8.1f\n", windowSeconds(int32_t(i)),
                    windowFaultName(w.fault), w.levelDifference, w.spectrumDifference,
                    w.stereoDifference);
    }
}

// Windows minus judged is the count of windows silent in both renders.
void printSummary(const char* label, const Comparison& c) {
    std::printf("%s: %s, %.3f of %d windows the same (%d silent in both), level offset "
                "%+.1f dB",
                label, verdictName(c.verdict), c.share, c.judged, c.windows - c.judged,
                c.levelOffset);
    // firstBad is set only alongside a perWindow entry, so the index is valid here.
    if (c.firstBad >= 0) {
        const WindowJudgement& w = c.perWindow[size_t(c.firstBad)];
        std::printf("; first differing window at %.3f s (%s: level %+.1f, spectrum %.1f, "
                    "stereo %.1f dB)",
                    windowSeconds(c.firstBad), windowFaultName(w.fault), w.levelDifference,
                    w.spectrumDifference, w.stereoDifference);
    }
    std::printf("\n");
}

// Both renders use the same frame count; the candidate loads first and, by short-circuit, its
// failure skips the reference, leaving that failure's reason in error. A failure returns 1 without
// printing a comparison.
int compareOne(const Options& o, const std::string& path) {
    int64_t frames = framesFor(path, o.seconds);
    RenderFeatures ours, reference;
    std::string error;
    bool loaded = (o.xmpCandidate ? featuresOfXmp(path, frames, &ours, &error)
                                  : featuresOfOurs(path, o.rules, frames, &ours, &error)) &&
                  (o.xmpReference ? featuresOfXmp(path, frames, &reference, &error)
                                  : featuresOfOpenmpt(path, frames, &reference, &error));
    if (!loaded) {
        std::fprintf(stderr, "fidelity_compare: %s\n", error.c_str());
        return 1;
    }
    // Judged with the fixed default thresholds.
    Comparison c = compareFeatures(ours, reference);
    std::printf("%s, %.1f s, %s against %s\n", path.c_str(), double(frames) / FIDELITY_RATE,
                o.xmpCandidate               ? "libxmp"
                : o.rules == SongRules::FULL ? "full rules"
                                             : "demo rules",
                o.xmpReference ? "libxmp" : "libopenmpt");
    printSummary(o.xmpCandidate ? "  libxmp" : "  ours", c);
    if (o.windows) printWindows(c);
    return 0;
}

// Renders each song with libopenmpt, libxmp and ours under both rules and compares the other three
// with libopenmpt; the columns are full, demo, libxmp in that order.
int table(const Options& o) {
    std::printf("Each against libopenmpt: share of 46 ms windows that sound the same, verdict\n");
    std::printf("%-26s %7s %13s %13s %13s %7s\n", "song", "seconds", "full rules", "demo rules",
                "libxmp", "margin");
    // counts[column][verdict], indexed by the Verdict value (close 0, near 1, far 2); a refusal is
    // counted under far.
    int counts[3][3] = {};
    int passed = 0, songs = 0, status = 0;
    for (const std::string& path : o.files) {
        int64_t frames = framesFor(path, o.seconds);
        RenderFeatures full, demo, xmp, reference;
        std::string error;
        // Without both reference renders the song is left out of the counts and of passed/songs,
        // but the exit status becomes 1.
        if (!featuresOfOpenmpt(path, frames, &reference, &error) ||
            !featuresOfXmp(path, frames, &xmp, &error)) {
            std::printf("%-26s %s\n", baseName(path), error.c_str());
            status = 1;
            continue;
        }
        // Our player's failure is not fatal: the column shows refused, its reason is not printed,
        // and a refused full-rules render fails the margin check.
        bool haveFull = featuresOfOurs(path, SongRules::FULL, frames, &full, &error);
        bool haveDemo = featuresOfOurs(path, SongRules::DEMO, frames, &demo, &error);
        Comparison byXmp = compareFeatures(xmp, reference);
        // A refused column keeps a default Comparison that is never printed, since have[k] skips
        // it.
        Comparison c[3] = {haveFull ? compareFeatures(full, reference) : Comparison(),
                           haveDemo ? compareFeatures(demo, reference) : Comparison(), byXmp};
        std::printf("%-26s %7.1f", baseName(path), double(frames) / FIDELITY_RATE);
        bool have[3] = {haveFull, haveDemo, true};
        for (int k = 0; k < 3; ++k) {
            if (!have[k]) {
                std::printf(" %13s", "refused");
                ++counts[k][2];
                continue;
            }
            std::printf(" %6.3f %-6s", c[k].share, verdictName(c[k].verdict));
            ++counts[k][int(c[k].verdict)];
        }
        // E.g. libxmp at 0.930 with margin 0.02 needs ours at 0.910 or more.
        bool ok = haveFull && c[0].share >= byXmp.share - o.margin;
        passed += ok;
        ++songs;
        std::printf(" %7s\n", ok ? "ok" : "BELOW");
        // Each row appears before the next song's renders start.
        std::fflush(stdout);
    }
    std::printf("%-34s", "close / near / far");
    for (int k = 0; k < 3; ++k) {
        std::printf(" %4d/%3d/%4d", counts[k][0], counts[k][1], counts[k][2]);
    }
    std::printf("\nfull rules at least as close as libxmp less %.2f: %d of %d songs\n", o.margin,
                passed, songs);
    // Non-zero when a song could not be loaded by libopenmpt or libxmp, or any counted song fell
    // below.
    return status != 0 || passed != songs ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // At the end of argv the value is the empty string, so an option missing its value is
        // rejected by the checks below.
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (std::strcmp(a, "--rules") == 0) {
            if (std::strcmp(value, "full") != 0 && std::strcmp(value, "demo") != 0) {
                std::fprintf(stderr, "fidelity_compare: --rules wants full or demo\n");
                return 2;
            }
            o.rules = std::strcmp(value, "full") == 0 ? SongRules::FULL : SongRules::DEMO;
            ++i;
        } else if (std::strcmp(a, "--peer") == 0) {
            if (std::strcmp(value, "openmpt") != 0 && std::strcmp(value, "xmp") != 0) {
                std::fprintf(stderr, "fidelity_compare: --peer wants openmpt or xmp\n");
                return 2;
            }
            o.xmpReference = std::strcmp(value, "xmp") == 0;
            ++i;
        } else if (std::strcmp(a, "--candidate") == 0) {
            if (std::strcmp(value, "ours") != 0 && std::strcmp(value, "xmp") != 0) {
                std::fprintf(stderr, "fidelity_compare: --candidate wants ours or xmp\n");
                return 2;
            }
            o.xmpCandidate = std::strcmp(value, "xmp") == 0;
            ++i;
        } else if (std::strcmp(a, "--seconds") == 0 || std::strcmp(a, "--margin") == 0) {
            char* end = nullptr;
            double number = std::strtod(value, &end);
            if (end == value || *end != 0 || !(number > 0)) {
                std::fprintf(stderr, "fidelity_compare: %s wants a positive number\n", a);
                return 2;
            }
            (a[2] == 's' ? o.seconds : o.margin) = number;
            ++i;
        } else if (std::strcmp(a, "--windows") == 0) {
            o.windows = true;
        } else if (std::strcmp(a, "--table") == 0) {
            o.table = true;
        } else if (std::strcmp(a, "--help") == 0) {
            std::printf("%s", USAGE);
            return 0;
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "fidelity_compare: unknown option %s\n%s", a, USAGE);
            return 2;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    // --table uses only the files, --seconds and --margin; --rules, --peer, --candidate and
    // --windows have no effect there.
    if (o.table) return table(o);
    int status = 0;
    // Every file is tried; the status is 1 if any of them failed to load.
    for (const std::string& path : o.files) status |= compareOne(o, path);
    return status;
}
