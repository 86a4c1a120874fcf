// The three renders the comparison reads: ours, libopenmpt's (the reference) and libxmp's.
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "fidelity.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"
#include "music/xm_loader.h"

namespace {

// Frames per block. Each stereo buffer below holds BLOCK * 2 interleaved floats, so a render never
// asks for more than BLOCK frames at a time.
const int32_t BLOCK = 2048;

// Returns false only when the file cannot be opened. Otherwise it replaces the vector's contents
// with every byte of the file, read in binary mode.
bool readBytes(const std::string& path, std::vector<char>* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Pads a render that stopped early with silence up to frames.
void padTo(FeatureBuilder& builder, int64_t done, int64_t frames) {
    // One block of interleaved stereo zeros, reused for every padding step. If done already
    // reaches frames, nothing is added.
    std::vector<float> silence(size_t(BLOCK) * 2, 0.0f);
    while (done < frames) {
        // The last step may be short. With frames = 5000 and done = 4500, n is 500.
        int32_t n = int32_t(std::min<int64_t>(BLOCK, frames - done));
        builder.add(silence.data(), n);
        done += n;
    }
}

// On success the caller owns the module and must pass it to openmpt_module_destroy. On a read or
// load failure it returns null and sets *error.
openmpt_module* openOpenmpt(const std::string& path, std::string* error) {
    std::vector<char> bytes;
    if (!readBytes(path, &bytes)) {
        *error = "cannot read " + path;
        return nullptr;
    }
    int code = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &code, nullptr, nullptr);
    if (module == nullptr) *error = "libopenmpt cannot load " + path;
    return module;
}

} // namespace

bool featuresOfOurs(const std::string& path, SongRules rules, int64_t frames,
                    RenderFeatures* features, std::string* error) {
    // The hooks are installed before loadSong opens the file.
    installStandardFileHooks();
    XmError reason = XmError::NONE;
    Song* song = loadSong(path.c_str(), nullptr, &reason, rules);
    if (song == nullptr) {
        *error = path + ": " + xmErrorText(reason);
        return false;
    }
    // This is the same FIDELITY_RATE the libopenmpt and libxmp renders use, so equal frame counts
    // cover equal time in all three. It is set before resetPlayback.
    prepareOutputRate(FIDELITY_RATE);
    resetPlayback(song);
    FeatureBuilder builder(features);
    std::vector<float> mix(size_t(BLOCK) * 2);
    // The loop asks for exactly `frames` frames in blocks of at most BLOCK, so this render needs
    // no padding.
    for (int64_t done = 0; done < frames;) {
        int32_t n = int32_t(std::min<int64_t>(BLOCK, frames - done));
        std::fill(mix.begin(), mix.end(), 0.0f);
        renderFrames(song, mix.data(), n);
        // The mixer's full scale is the 16-bit range.
        for (int32_t i = 0; i < 2 * n; ++i) mix[size_t(i)] *= 1.0f / 32768.0f;
        // For example, a mixed value of 16384 reaches the builder as 0.5.
        builder.add(mix.data(), n);
        done += n;
    }
    builder.finish();
    freeSong(song);
    return true;
}

bool featuresOfOpenmpt(const std::string& path, int64_t frames, RenderFeatures* features,
                       std::string* error) {
    openmpt_module* module = openOpenmpt(path, error);
    if (module == nullptr) return false;
    // libopenmpt's filter length 2 is linear interpolation, the same mode libxmp is given below.
    // Full stereo separation matches libxmp's mix of 100.
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    FeatureBuilder builder(features);
    std::vector<float> pcm(size_t(BLOCK) * 2);
    int64_t done = 0;
    while (done < frames) {
        size_t n = size_t(std::min<int64_t>(BLOCK, frames - done));
        size_t got =
            openmpt_module_read_interleaved_float_stereo(module, FIDELITY_RATE, n, pcm.data());
        // A read of zero frames means the module has ended. The loop stops, and padTo fills the
        // rest with silence so this render spans as many frames as the others.
        if (got == 0) break;
        builder.add(pcm.data(), int32_t(got));
        done += int64_t(got);
    }
    padTo(builder, done, frames);
    builder.finish();
    openmpt_module_destroy(module);
    return true;
}

// Returns -1 when libopenmpt cannot open the file. The error text is discarded.
double openmptDurationSeconds(const std::string& path) {
    std::string error;
    openmpt_module* module = openOpenmpt(path, &error);
    if (module == nullptr) return -1;
    double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

bool featuresOfXmp(const std::string& path, int64_t frames, RenderFeatures* features,
                   std::string* error) {
    xmp_context context = xmp_create_context();
    // xmp_load_module takes a non-const char pointer, hence the cast. The context is freed on this
    // path too.
    if (xmp_load_module(context, const_cast<char*>(path.c_str())) != 0) {
        xmp_free_context(context);
        *error = "libxmp cannot load " + path;
        return false;
    }
    xmp_start_player(context, FIDELITY_RATE, 0);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(context, XMP_PLAYER_MIX, 100);
    FeatureBuilder builder(features);
    std::vector<int16_t> pcm(size_t(BLOCK) * 2);
    std::vector<float> mix(size_t(BLOCK) * 2);
    for (int64_t done = 0; done < frames;) {
        int32_t n = int32_t(std::min<int64_t>(BLOCK, frames - done));
        // The size is in bytes: each stereo frame is two 16-bit values, so 2048 frames ask for
        // 8192 bytes.
        xmp_play_buffer(context, pcm.data(), n * 4, 0);
        // Uses the same 1/32768 scale as our render, so all three feature sets share one full
        // scale.
        for (int32_t i = 0; i < 2 * n; ++i) mix[size_t(i)] = pcm[size_t(i)] * (1.0f / 32768.0f);
        builder.add(mix.data(), n);
        done += n;
    }
    builder.finish();
    // Teardown runs in reverse of setup: stop the player, release the module, then free the
    // context.
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return true;
}
