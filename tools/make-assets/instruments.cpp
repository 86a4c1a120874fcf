#include "instruments.h"

#include <cmath>

#include "synth_math.h"

enum : int32_t {
    CYCLE = 128,        // frames per cycle at pattern note C-4
    DETUNE_SPAN = 16384 // a loop that holds 128 cycles of one oscillator and 127 or 129 of another
};

// Scales to a peak of 0.9 of full scale and rounds to 16 bits.
static std::vector<int16_t> normalise(const std::vector<double>& wave) {
    double peak = 1e-9;
    for (double v : wave) peak = std::fmax(peak, std::fabs(v));
    std::vector<int16_t> frames(wave.size());
    for (size_t i = 0; i < wave.size(); i++)
        frames[i] = int16_t(roundToInt(wave[i] / peak * 29490.0));
    return frames;
}

// 8-bit samples are stored from the high byte; rounding here keeps the quantisation centred.
static std::vector<int16_t> roundTo8Bits(std::vector<int16_t> frames) {
    for (int16_t& f : frames) {
        int32_t v = (int32_t(f) + 128) >> 8;
        if (v > 127) v = 127;
        f = int16_t(v * 256);
    }
    return frames;
}

static XmInstrument instrument(const char* name, std::vector<int16_t> frames, bool sixteenBit,
                               uint8_t volume, uint8_t panning) {
    XmInstrument ins;
    ins.name = name;
    ins.sample.frames = sixteenBit ? std::move(frames) : roundTo8Bits(std::move(frames));
    ins.sample.sixteenBit = sixteenBit;
    ins.sample.volume = volume;
    ins.sample.panning = panning;
    ins.sample.relativeNote = 24;
    return ins;
}

static void setLoop(XmInstrument& ins, XmLoop loop, uint32_t start, uint32_t length) {
    ins.sample.loop = loop;
    ins.sample.loopStart = start;
    ins.sample.loopLength = length;
}

// A sine of falling pitch with a short click on top.
static std::vector<double> kickWave() {
    std::vector<double> wave(size_t(SAMPLE_RATE * 0.42));
    double phase = 0;
    for (size_t i = 0; i < wave.size(); i++) {
        double t = double(i) / SAMPLE_RATE;
        double frequency = 44.0 + 120.0 * expApprox(-t / 0.035);
        phase += frequency / SAMPLE_RATE;
        double body = sinTurns(phase) * expApprox(-t / 0.22);
        double click = expApprox(-t / 0.003) * 0.35 * sinTurns(t * 1800.0);
        double fadeTail = t > 0.36 ? (0.42 - t) / 0.06 : 1.0;
        wave[i] = (body + click) * fadeTail;
    }
    return wave;
}

// White noise through a one-pole high-pass, shaped by a decay; tone adds a low body. A
// gentle two-tap low-pass then takes the top octave down (8 dB at the sample's Nyquist
// frequency): the mixer's linear interpolation mirrors whatever sits there into the band
// above it, as a steady fizz up to the output's Nyquist frequency.
static std::vector<double> noiseHit(double seconds, double decay, double highPass, double toneHz,
                                    double toneLevel, uint32_t seed, bool looped = false) {
    std::vector<double> wave(size_t(SAMPLE_RATE * seconds));
    Rng rng{seed};
    double previousIn = 0, out = 0, previousOut = 0;
    for (size_t i = 0; i < wave.size(); i++) {
        double t = double(i) / SAMPLE_RATE;
        double in = randomSigned(rng);
        out = highPass * (out + in - previousIn);
        previousIn = in;
        double soft = 0.7 * out + 0.3 * previousOut;
        previousOut = out;
        double tone = toneLevel * sinTurns(toneHz * t) * expApprox(-t / 0.045);
        double attack = !looped && t < 0.001 ? t / 0.001 : 1.0;
        double tail = !looped && t > seconds - 0.01 ? (seconds - t) / 0.01 : 1.0;
        wave[i] = (soft * expApprox(-t / decay) + tone) * attack * tail;
    }
    return wave;
}

// Makes noise loop without a jump: the last `overlap` frames are cross-faded (equal power,
// as the two stretches are unrelated) into the first ones and dropped, so the frame before
// the loop end runs on into frame 0 as the noise itself would.
static std::vector<double> seamlessLoop(std::vector<double> wave, uint32_t overlap) {
    const size_t length = wave.size() - overlap;
    for (uint32_t i = 0; i < overlap; i++) {
        double x = (double(i) + 0.5) / overlap;
        wave[i] = wave[i] * std::sqrt(x) + wave[length + i] * std::sqrt(1.0 - x);
    }
    wave.resize(length);
    return wave;
}

// Additive waves from a table of one sine period over DETUNE_SPAN frames.
struct SineTable {
    std::vector<double> values;
    SineTable() : values(DETUNE_SPAN) {
        for (int32_t i = 0; i < DETUNE_SPAN; i++)
            values[size_t(i)] = sinTurns(double(i) / DETUNE_SPAN);
    }
    // sin(2 pi cycles * frame / DETUNE_SPAN + phase), with phase in table steps.
    double at(int64_t cycles, int64_t frame, int64_t phase) const {
        return values[size_t((cycles * frame + phase) % DETUNE_SPAN)];
    }
};

// Harmonic amplitude of a saw/square blend through a soft low-pass at harmonic `bright`.
static double harmonicLevel(int h, double oddBoost, double bright, double slope) {
    double level = (h % 2 ? 1.0 : 1.0 - oddBoost) / powApprox(double(h), slope);
    return level / (1.0 + (double(h) / bright) * (double(h) / bright));
}

// Plucked tone: `cycles` cycles whose brightness and level fall, then one steady cycle that
// the sample loops. Returns the wave; the loop is its last CYCLE frames.
static std::vector<double> pluckWave(const SineTable& table, int32_t cycles, int harmonics,
                                     double brightStart, double brightEnd, double levelEnd,
                                     double subLevel) {
    std::vector<double> wave;
    for (int32_t c = 0; c <= cycles; c++) {
        double x = double(c) / cycles;
        double fall = expApprox(-x * 4.0);
        double bright = brightEnd + (brightStart - brightEnd) * fall;
        double level = levelEnd + (1.0 - levelEnd) * fall;
        std::vector<double> amp(size_t(harmonics) + 1);
        for (int h = 1; h <= harmonics; h++) amp[size_t(h)] = harmonicLevel(h, 0.3, bright, 1.0);
        for (int32_t k = 0; k < CYCLE; k++) {
            double v =
                subLevel * table.at(DETUNE_SPAN / CYCLE, k, 0); // extra weight on the fundamental
            for (int h = 1; h <= harmonics; h++)
                v += amp[size_t(h)] * table.at(int64_t(h) * (DETUNE_SPAN / CYCLE), k, 0);
            wave.push_back(v * level);
        }
    }
    return wave;
}

// Two or three detuned oscillators whose cycles all fit DETUNE_SPAN, so the span loops
// seamlessly forward. `fadeIn` frames of fade-in come first (the same wave, continued).
// With cosinePhases every partial is a cosine of the span, so the wave is mirror-symmetric
// about every multiple of half the span: a ping-pong loop between two such frames turns
// round with no kink in the wave (its slope is zero there), where random phases would turn
// a slope round on every reflection.
static std::vector<double> detunedWave(const SineTable& table, const int32_t* cyclesPerSpan,
                                       int oscillators, int harmonics, double oddBoost,
                                       double bright, double slope, int32_t fadeIn,
                                       uint32_t phaseSeed, bool cosinePhases = false) {
    std::vector<double> amp(size_t(harmonics) + 1);
    for (int h = 1; h <= harmonics; h++) amp[size_t(h)] = harmonicLevel(h, oddBoost, bright, slope);
    Rng rng{phaseSeed};
    std::vector<int64_t> phases(size_t(oscillators * (harmonics + 1)));
    for (int64_t& p : phases) {
        if (cosinePhases) // a quarter or three quarters of a period: +cos or -cos
            p = (nextRandom(rng) & 1) ? DETUNE_SPAN / 4 : 3 * (DETUNE_SPAN / 4);
        else
            p = int64_t(nextRandom(rng) % DETUNE_SPAN);
    }
    std::vector<double> wave(size_t(fadeIn + DETUNE_SPAN));
    for (size_t i = 0; i < wave.size(); i++) {
        int64_t frame = int64_t(i) % DETUNE_SPAN;
        double v = 0;
        for (int o = 0; o < oscillators; o++)
            for (int h = 1; h <= harmonics; h++)
                v += amp[size_t(h)] * table.at(int64_t(h) * cyclesPerSpan[o], frame,
                                               phases[size_t(o * (harmonics + 1) + h)]);
        if (int32_t(i) < fadeIn) {
            double x = double(i) / fadeIn;
            v *= x * x * (3 - 2 * x);
        }
        wave[i] = v;
    }
    return wave;
}

std::vector<XmInstrument> makeInstruments() {
    SineTable table;
    std::vector<XmInstrument> list;
    // Levels (sample volume) keep the 32-voice sum clear of clipping; panning spreads the
    // mix: kick and bass centre, hats and pads to the sides (0 hard left, 255 hard right).
    // The pad names only tell the two waves apart: balanced by ear, "pad left" sits right.
    list.push_back(instrument("kick", normalise(kickWave()), true, 60, 127));
    list.push_back(instrument("snare", normalise(noiseHit(0.26, 0.075, 0.75, 190.0, 0.9, 0x5EED1)),
                              false, 40, 115));
    list.push_back(instrument("closed hat", normalise(noiseHit(0.07, 0.014, 0.25, 0, 0, 0x5EED2)),
                              false, 24, 171));
    list.push_back(instrument("open hat", normalise(noiseHit(0.32, 0.085, 0.25, 0, 0, 0x5EED3)),
                              false, 20, 79));

    std::vector<double> bass = pluckWave(table, 24, 24, 14.0, 3.5, 0.75, 0.5);
    XmInstrument bassIns = instrument("bass", normalise(bass), true, 44, 127);
    setLoop(bassIns, XmLoop::Forward, uint32_t(bass.size()) - CYCLE, CYCLE);
    list.push_back(bassIns);

    const int32_t leadCycles[2] = {128, 129};
    std::vector<double> lead = detunedWave(table, leadCycles, 2, 14, 0.45, 9.0, 1.0, 0, 0x1EAD);
    XmInstrument leadIns = instrument("lead", normalise(lead), true, 34, 105);
    setLoop(leadIns, XmLoop::Forward, 0, DETUNE_SPAN);
    list.push_back(leadIns);

    std::vector<double> echo = detunedWave(table, leadCycles, 2, 10, 0.2, 4.0, 1.0, 0, 0xEC40);
    // 16-bit: a sustained tone stored in 8 bits carries a steady floor of quantisation
    // hiss across the whole band; the noisy drums hide theirs and stay 8-bit.
    XmInstrument echoIns = instrument("echo", normalise(echo), true, 22, 163);
    setLoop(echoIns, XmLoop::Forward, 0, DETUNE_SPAN);
    list.push_back(echoIns);

    std::vector<double> arp = pluckWave(table, 150, 16, 12.0, 3.0, 0.12, 0.0);
    XmInstrument arpIns = instrument("pluck", normalise(arp), true, 30, 151);
    setLoop(arpIns, XmLoop::Forward, uint32_t(arp.size()) - CYCLE, CYCLE);
    list.push_back(arpIns);

    // Pads loop back and forth over a detuned span after a fade-in; the fade-in is half a
    // span long, so the loop starts and ends on frames the wave is symmetric about.
    const int32_t padCycles[3] = {128, 127, 129};
    const int32_t fadeIn = 8192;
    std::vector<double> padL =
        detunedWave(table, padCycles, 3, 12, 0.1, 5.0, 1.4, fadeIn, 0x9AD1, true);
    XmInstrument padLeft = instrument("pad left", normalise(padL), true, 22, 199);
    setLoop(padLeft, XmLoop::PingPong, fadeIn, DETUNE_SPAN);
    list.push_back(padLeft);
    std::vector<double> padR =
        detunedWave(table, padCycles, 3, 12, 0.1, 5.0, 1.4, fadeIn, 0x9AD2, true);
    XmInstrument padRight = instrument("pad right", normalise(padR), true, 22, 55);
    setLoop(padRight, XmLoop::PingPong, fadeIn, DETUNE_SPAN);
    list.push_back(padRight);

    // Band-limited noise that loops, pitched up by portamento in the break.
    std::vector<double> riser = seamlessLoop(noiseHit(0.5 + 0.05, 1e6, 0.6, 0, 0, 0x415E, true),
                                             uint32_t(SAMPLE_RATE * 0.05));
    XmInstrument riserIns = instrument("riser", normalise(riser), false, 26, 95);
    setLoop(riserIns, XmLoop::Forward, 0, uint32_t(riser.size()));
    list.push_back(riserIns);

    list.push_back(
        instrument("crash", normalise(noiseHit(1.8, 0.55, 0.4, 0, 0, 0x5EED4)), false, 26, 151));
    return list;
}
