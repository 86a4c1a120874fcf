// audio_match RECORDING.raw REFERENCE.wav: is the recording (raw 16-bit stereo at 44100 Hz,
// taken from the sound server) one continuous play of the reference's music? Wine's sound
// path may start late, jump once in its first seconds or pause in a short underrun; a device
// that replays stale blocks, skips blocks or loops its ring because nothing feeds it any
// more must fail (see audio_timeline.h). The recording is judged from its first sound to its
// end, so cut it where the play ends. Prints the timeline's events and a closing line.
// Exit status: 0 match, 1 no match or unreadable inputs, 2 usage.
#include "audio_timeline.h"
#include "read_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Left plus right of 16-bit stereo frames.
std::vector<float> toMono(const uint8_t* data, size_t bytes) {
    std::vector<float> mono(bytes / 4);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(int16_t(le16(data + 4 * i))) + float(int16_t(le16(data + 4 * i + 2)));
    return mono;
}

// The frames of a 16-bit stereo 44100 Hz WAV file; empty when it is anything else.
std::vector<float> readWav(const std::vector<uint8_t>& file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return {};
    bool formatOk = false;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file.data() + at + 4);
        size_t body = at + 8;
        if (size > file.size() - body) size = uint32_t(file.size() - body);
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16) {
            const uint8_t* f = file.data() + body;
            formatOk = le16(f) == 1 && le16(f + 2) == 2 && le32(f + 4) == TIMELINE_RATE &&
                       le16(f + 14) == 16;
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            return formatOk ? toMono(file.data() + body, size) : std::vector<float>{};
        }
        at = body + size + (size & 1);
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: audio_match RECORDING.raw REFERENCE.wav\n");
        return 2;
    }
    std::vector<uint8_t> recordingBytes, referenceBytes;
    if (!readFileBytes(argv[1], &recordingBytes) || !readFileBytes(argv[2], &referenceBytes)) {
        std::printf("audio_match: cannot read the inputs\n");
        return 1;
    }
    const std::vector<float> reference = readWav(referenceBytes);
    if (reference.empty()) {
        std::printf("audio_match: the reference is not 16-bit stereo 44100 Hz WAV\n");
        return 1;
    }
    const TimelineVerdict verdict =
        judgeTimeline(toMono(recordingBytes.data(), recordingBytes.size()), reference);
    std::fputs(verdict.log.c_str(), stdout);
    return verdict.match ? 0 : 1;
}
