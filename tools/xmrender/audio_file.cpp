#include "audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char KNOWN_EXTENSIONS[] = ".wav, .flac, .ogg, .mp3";

namespace {

struct Extension {
    const char* suffix;
    AudioFormat format;
    int libsndfileFormat;
};

const Extension EXTENSIONS[] = {
    {".wav", AudioFormat::WAV, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {".flac", AudioFormat::FLAC, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {".ogg", AudioFormat::OGG, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".mp3", AudioFormat::MP3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// libsndfile's Vorbis quality is 1 minus its compression level: 0.6 is a transparent
// setting for most music at about 160 kbit/s.
const double VORBIS_COMPRESSION = 0.4;
// libsndfile turns a compression level c into 320 - 288 c kbit/s and truncates it; 127.5/288
// lands on 192.5, so a rounding error cannot fall to 191.
const double MP3_COMPRESSION = 127.5 / 288.0;

const Extension* extensionOf(const char* path) {
    size_t length = std::strlen(path);
    for (const Extension& e : EXTENSIONS) {
        size_t suffix = std::strlen(e.suffix);
        if (length > suffix && strcasecmp(path + length - suffix, e.suffix) == 0) return &e;
    }
    return nullptr;
}

bool setEncoder(SNDFILE* file, AudioFormat format) {
    if (format == AudioFormat::OGG) {
        double level = VORBIS_COMPRESSION;
        return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
    }
    if (format == AudioFormat::MP3) {
        // libsndfile 1.2 answers this command with 0 even when it has set the mode, so the
        // mode is read back instead.
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = MP3_COMPRESSION;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        return sf_command(file, SFC_GET_BITRATE_MODE, nullptr, 0) == SF_BITRATE_MODE_CONSTANT &&
               sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
    }
    return true;
}

} // namespace

bool formatForPath(const char* path, AudioFormat* format) {
    const Extension* e = extensionOf(path);
    if (e == nullptr) return false;
    *format = e->format;
    return true;
}

bool openAudioFile(AudioFile* audio, const char* path, AudioFormat format, uint32_t rate,
                   const char** reason) {
    *reason = nullptr;
    int libsndfileFormat = 0;
    for (const Extension& e : EXTENSIONS) {
        if (e.format == format) libsndfileFormat = e.libsndfileFormat;
    }
    // Created here rather than by libsndfile, so that a failure names the system's reason.
    int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = int(rate);
    info.channels = 2;
    info.format = libsndfileFormat;
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr || !setEncoder(file, format)) {
        *reason = sf_strerror(file);
        if (file != nullptr) sf_close(file);
        close(descriptor);
        errno = 0;
        return false;
    }
    audio->file = file;
    audio->descriptor = descriptor;
    audio->format = format;
    audio->failed = false;
    return true;
}

bool writeAudioFrames(AudioFile* audio, const int16_t* samples, int32_t frames) {
    if (audio->failed || frames <= 0) return !audio->failed;
    sf_count_t written;
    if (audio->format == AudioFormat::MP3) {
        // libsndfile 1.2's MP3 encoder copies only half of each block of 16-bit stereo
        // samples (a byte count where a sample count belongs); its 32-bit path is whole.
        audio->widened.resize(size_t(frames) * 2);
        for (size_t i = 0; i < size_t(frames) * 2; ++i) {
            audio->widened[i] = int32_t(uint32_t(uint16_t(samples[i])) << 16);
        }
        written = sf_writef_int(audio->file, audio->widened.data(), frames);
    } else {
        written = sf_writef_short(audio->file, samples, frames);
    }
    if (written != frames) audio->failed = true;
    return !audio->failed;
}

bool closeAudioFile(AudioFile* audio) {
    if (audio->file == nullptr) return false;
    bool ok = !audio->failed && sf_error(audio->file) == SF_ERR_NO_ERROR;
    if (sf_close(audio->file) != 0) ok = false;
    audio->file = nullptr;
    if (close(audio->descriptor) != 0) ok = false;
    audio->descriptor = -1;
    return ok;
}
