// How close a render of a module is to a reference render of the same module: both are cut
// into windows of WINDOW_FRAMES (46 ms at 44100 Hz), each window is described by its level,
// its spectrum in semitone bands and its stereo image, and after one overall level alignment
// (players differ in absolute level) each window either sounds the same or does not. The
// share of windows that sound the same decides close, near or far by fixed thresholds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"

enum : int32_t {
    FIDELITY_RATE = 44100,
    WINDOW_FRAMES = 2048,
};

// The fixed judgement. Never tuned per song: a song is what it is, the thresholds are the
// same for all.
struct FidelityThresholds {
    // Windows quieter than this far under the reference's loudest window are silence: a pair
    // of them is not judged, and a window's level is never taken as lower than this.
    double quietDb = 50;
    // Spectra and stereo are compared only in windows at least this far above silence in
    // both renders: under it they are mostly the tails of ramps and noise.
    double audibleDb = 10;
    // A window sounds the same when, after the overall alignment, its level differs by at
    // most levelDb, its band spectrum by at most spectrumDb (weighted mean over the bands
    // within spectrumRangeDb of its loudest band) and its stereo image (side share and
    // left/right balance, each clamped to stereoRangeDb) by at most stereoDb.
    double levelDb = 3;
    double spectrumDb = 6;
    double spectrumRangeDb = 50;
    double stereoDb = 10;
    double stereoRangeDb = 30;
    // Share of judged windows that must sound the same for a close and a near verdict.
    double closeShare = 0.95;
    double nearShare = 0.80;
};

// Per-window description of a render, built while it is rendered so that the audio itself
// is never kept.
struct RenderFeatures {
    int32_t bandCount = 0;
    std::vector<float> level;   // dB of the mean square over both channels
    std::vector<float> side;    // dB of side energy over total energy
    std::vector<float> balance; // dB of left energy over right energy
    std::vector<float> bands;   // level.size() x bandCount, dB of each band's energy
    size_t windows() const { return level.size(); }
};

// Feeds interleaved float stereo (full scale 1.0) in pieces of any size; every complete
// window becomes one entry of the features. finish() drops a last partial window: padded
// with silence it would differ wherever the players end a few frames apart.
class FeatureBuilder {
public:
    explicit FeatureBuilder(RenderFeatures* features);
    void add(const float* frames, int32_t count);
    void finish();

private:
    void closeWindow();
    RenderFeatures* features;
    std::vector<float> pending; // interleaved, up to WINDOW_FRAMES frames
};

// Renders of the first frames of a module, straight into features. False with a reason in
// *error when the module cannot be loaded. A player whose song ends before frames (libopenmpt
// stops at the song's end) is padded with silence.
bool featuresOfOurs(const std::string& path, SongRules rules, int64_t frames,
                    RenderFeatures* features, std::string* error);
// libopenmpt: interpolation filter length 2 (linear, as ours), float output (no dither),
// stereo separation 100 % (ours pans fully), its default volume ramping, the whole song once.
bool featuresOfOpenmpt(const std::string& path, int64_t frames, RenderFeatures* features,
                       std::string* error);
// libxmp: linear interpolation, stereo separation 100 %, 16-bit output (it has no other).
bool featuresOfXmp(const std::string& path, int64_t frames, RenderFeatures* features,
                   std::string* error);
// libopenmpt's length of the song's first pass in seconds; negative when it cannot load it.
double openmptDurationSeconds(const std::string& path);

enum class Verdict { CLOSE, NEAR, FAR };
const char* verdictName(Verdict verdict);

// Why a window does not sound the same; the first reason found, in this order.
enum class WindowFault { NONE, QUIET, LEVEL, SPECTRUM, STEREO };
const char* windowFaultName(WindowFault fault);

struct WindowJudgement {
    bool judged;               // false: silence in both
    WindowFault fault;         // NONE when it sounds the same
    double levelDifference;    // candidate minus reference, after the alignment
    double spectrumDifference; // weighted mean band difference, dB (0 when not compared)
    double stereoDifference;   // the larger of the side and balance differences, dB
};

struct Comparison {
    Verdict verdict = Verdict::FAR;
    double share = 0;       // windows that sound the same over judged windows (1 when none)
    double levelOffset = 0; // dB added to the candidate to align it with the reference
    int32_t windows = 0, judged = 0, same = 0;
    int32_t firstBad = -1; // index of the first window that does not sound the same
    std::vector<WindowJudgement> perWindow;
};

Comparison compareFeatures(const RenderFeatures& candidate, const RenderFeatures& reference,
                           const FidelityThresholds& thresholds = FidelityThresholds());

inline double windowSeconds(int32_t window) {
    return double(window) * WINDOW_FRAMES / FIDELITY_RATE;
}
