// The rendered file, in the format its name's extension asks for, written through libsndfile:
// .wav (16-bit PCM), .flac (16-bit), .ogg (Vorbis at quality 0.6), .mp3 (192 kbit/s constant).
#pragma once

#include <cstdint>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

enum class AudioFormat { WAV, FLAC, OGG, MP3 };

// For messages: the extensions formatForPath knows.
extern const char KNOWN_EXTENSIONS[];

// The format for path's extension (any case); false for an extension xmrender does not write.
bool formatForPath(const char* path, AudioFormat* format);

struct AudioFile {
    sf_private_tag* file = nullptr;
    int descriptor = -1;
    AudioFormat format = AudioFormat::WAV;
    std::vector<int32_t> widened; // MP3 frames as 32-bit samples (see writeAudioFrames)
    bool failed = false;
};

// Creates path (replacing a file of that name) for 16-bit stereo at rate. False when it
// cannot: errno tells why if the file could not be created, and *reason is libsndfile's
// text when the encoder refused it (null otherwise).
bool openAudioFile(AudioFile* audio, const char* path, AudioFormat format, uint32_t rate,
                   const char** reason);
// False once any write has failed.
bool writeAudioFrames(AudioFile* audio, const int16_t* samples, int32_t frames);
// Completes the file (the WAV header's sizes, the encoders' last packets) and closes it;
// false if that or any write failed.
bool closeAudioFile(AudioFile* audio);
