// mixVoices with all 32 voices sounding, one 20 ms block per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "music/mixer.h"
#include "music/pcm16.h"
#include "music/render.h"
#include "music/song.h"

namespace {

// sample.data points into data's buffer, so the pair must stay together and outlive any voice
// holding &sample.
struct BenchSample {
    std::vector<int16_t> data;
    Sample sample{};
};

BenchSample makeSample(uint8_t kind, uint32_t length) {
    BenchSample b;
    // Storage is sampleStorageFrames(length) frames; frames past length start at zero.
    b.data.resize(sampleStorageFrames(length), 0);
    for (uint32_t i = 0; i < length; ++i) {
        // A sine of amplitude 20000 with a period of about 126 frames (2π / 0.05).
        b.data[i] = int16_t(20000 * std::sin(double(i) * 0.05));
    }
    b.sample.data = b.data.data();
    b.sample.length = length;
    b.sample.loopStart = 0;
    // The loop spans the whole sample.
    b.sample.loopLength = length;
    b.sample.loopKind = kind;
    b.sample.bitWidth = 16;
    writeGuardFrame(&b.sample);
    return b;
}

// state.range(0): 0 steady gains, 1 a gain change (a full ramp) in every block.
void mix32Voices(benchmark::State& state) {
    BenchSample forward = makeSample(LOOP_FORWARD, 5000);
    BenchSample pingpong = makeSample(LOOP_PINGPONG, 3000);
    prepareOutputRate(44100);
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
        MixVoice& v = voices[i];
        // Every third voice, from voice 0 on, uses the ping-pong sample.
        v.sample = i % 3 == 0 ? &pingpong.sample : &forward.sample;
        v.stepInt = 0;
        // The fraction is a 32-bit fixed-point step: voice 0 steps 0.1875, and each further voice
        // adds 1/64, up to 0.671875 for voice 31.
        v.stepFrac = uint32_t(0x30000000u + uint32_t(i) * 0x04000000u); // 0.19 .. 1.4
        // Voices 0, 7, 14, 21 and 28 gain a whole frame per step, so voice 7 steps 1.296875.
        if (i % 7 == 0) v.stepInt = 1;
        v.direction = 1;
        // Left gains run 60..91 and right gains 90..59; all three copies of each start equal.
        v.leftVolume = v.currentLeftVolume = v.seenLeftVolume = uint8_t(60 + i);
        v.rightVolume = v.currentRightVolume = v.seenRightVolume = uint8_t(90 - i);
    }
    // 884 stereo frames, about 20 ms at 44100 Hz.
    const int32_t frames = 884;
    std::vector<float> mix(size_t(frames) * 2);
    bool ramps = state.range(0) != 0;
    uint8_t flip = 0;
    for (auto _ : state) {
        if (ramps) {
            flip ^= 1;
            // Alternating between 200 and 40 makes every voice's left gain differ from the
            // previous block's on each iteration.
            for (MixVoice& v : voices) v.leftVolume = uint8_t(flip ? 200 : 40);
        }
        // The buffer is cleared before each call, so every block starts from the same contents.
        std::fill(mix.begin(), mix.end(), 0.0f);
        mixVoices(mix.data(), frames);
        // Keeps the compiler from discarding the mixed output.
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // kIsRate divides by elapsed time, giving seconds of audio produced per second of run time.
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) * frames / 44100.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(mix32Voices)->Arg(0)->Arg(1);

void convert(benchmark::State& state) {
    const int32_t frames = 884;
    // Every input sample holds the same constant, 1234.5.
    std::vector<float> mix(size_t(frames) * 2, 1234.5f);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (auto _ : state) {
        convertToPcm16(pcm.data(), mix.data(), frames);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(convert);

} // namespace

BENCHMARK_MAIN();
