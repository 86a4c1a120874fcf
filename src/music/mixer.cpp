#include "music/mixer.h"

#include <cmath>
#include <cstring>

#include "music/song.h"
#include "music/vector.h"

MixVoice voices[MAX_CHANNELS];
int32_t rampLength = 128;
float rampReciprocal = 1.0f / 128.0f;

namespace {

const float GAIN_SCALE = 1.0f / 255.0f;          // bit pattern 0x3B808081
const float WEIGHT_SCALE = 1.0f / 2147483648.0f; // 2^-31
const int64_t FRAC_ONE = int64_t(1) << 32;

int64_t voicePosition(const MixVoice& v) {
    return int64_t(v.positionInt) * FRAC_ONE + int64_t(v.positionFrac);
}

void storePosition(MixVoice& v, int64_t position) {
    v.positionInt = int32_t(position >> 32);
    v.positionFrac = uint32_t(uint64_t(position));
}

// A loop end (or sample length) as a frame number that a 32-bit position can reach.
int64_t endFrame(const Sample* s) {
    int64_t end = int64_t(s->loopStart) + int64_t(s->loopLength);
    return end > INT32_MAX ? int64_t(INT32_MAX) : end;
}

uint8_t gainToByte(float gain) {
    float scaled = gain * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(std::lrintf(scaled));
}

// Ramp segment: every frame sounds at the gain in force, which then moves by the increment.
void mixRamp(float* out, const int16_t* data, int64_t& position, int64_t step, int32_t n, float& cL,
             float& cR, float incL, float incR) {
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = int32_t(position >> 32);
        float w = float(int32_t(uint32_t(uint64_t(position)) >> 1)) * WEIGHT_SCALE;
        float a = float(data[i]);
        float b = float(data[i + 1]);
        float v = a + w * (b - a);
        out[0] += v * cL;
        out[1] += v * cR;
        cL += incL;
        cR += incR;
        out += 2;
        position += step;
    }
}

// The frame at i and its successor in one read: the low half is frame i on the little-endian
// processors this program is built for.
inline int32_t framePair(const int16_t* data, int32_t i) {
    int32_t pair;
    std::memcpy(&pair, data + i, sizeof pair);
    return pair;
}

// Constant-gain segment, four frames at a time: each lane computes exactly what the
// per-frame formula does, and the left and right sums are those of the per-frame path. The
// fractions advance in their own lanes (the low 32 bits of a sum are the sum of the low 32
// bits); the tail of fewer than four frames takes the per-frame path with zero increments.
// Never inlined into the wide paths' tails, where the compiler could fuse its multiplies
// and adds with the instructions those paths allow.
__attribute__((noinline)) void mixConstant(float* out, const int16_t* data, int64_t& position,
                                           int64_t step, int32_t n, float gL, float gR) {
    typedef uint32_t UInt4 __attribute__((vector_size(16)));
    int64_t p = position;
    const Float4 scale = {WEIGHT_SCALE, WEIGHT_SCALE, WEIGHT_SCALE, WEIGHT_SCALE};
    const Float4 gains = {gL, gR, gL, gR};
    uint32_t f0 = uint32_t(uint64_t(p));
    uint32_t fs = uint32_t(uint64_t(step));
    UInt4 fractions = {f0, f0 + fs, f0 + 2 * fs, f0 + 3 * fs};
    const UInt4 fractionStep = {4 * fs, 4 * fs, 4 * fs, 4 * fs};
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        int64_t p1 = p + step, p2 = p + 2 * step, p3 = p + 3 * step;
        UInt4 pairs = {uint32_t(framePair(data, int32_t(p >> 32))),
                       uint32_t(framePair(data, int32_t(p1 >> 32))),
                       uint32_t(framePair(data, int32_t(p2 >> 32))),
                       uint32_t(framePair(data, int32_t(p3 >> 32)))};
        Int4 a = (Int4)(pairs << 16) >> 16;
        Int4 b = (Int4)pairs >> 16;
        Int4 f = (Int4)(fractions >> 1);
        Float4 af = __builtin_convertvector(a, Float4);
        Float4 bf = __builtin_convertvector(b, Float4);
        Float4 w = __builtin_convertvector(f, Float4) * scale;
        Float4 v = af + w * (bf - af);
        Float4 low = __builtin_shufflevector(v, v, 0, 0, 1, 1);
        Float4 high = __builtin_shufflevector(v, v, 2, 2, 3, 3);
        Float4 o0, o1;
        std::memcpy(&o0, out, sizeof o0);
        std::memcpy(&o1, out + 4, sizeof o1);
        o0 += low * gains;
        o1 += high * gains;
        std::memcpy(out, &o0, sizeof o0);
        std::memcpy(out + 4, &o1, sizeof o1);
        out += 8;
        fractions += fractionStep;
        p += 4 * step;
    }
    position = p;
    if (k < n) {
        float cL = gL, cR = gR;
        mixRamp(out, data, position, step, n - k, cL, cR, 0.0f, 0.0f);
    }
}

#ifdef QUILLO_WIDE_MIXING
// The constant-gain segment eight frames at a time with AVX2, or AVX-512 on 256-bit vectors,
// for processors that have them (chosen at run time). Every lane performs the per-frame
// formula's operations in the same order, and no multiply is fused with the add that follows
// (a fused one rounds once instead of twice), so the samples are those of the plain path. At
// steps up to 1.75 frames the eight frames and their successors lie within 16 frames from
// the lowest, which one load brings in; the lanes pick theirs from it by permutes instead of
// eight separate reads.
#define WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

// Keeps the compiler from fusing a product into the addition that uses it.
WIDE_INLINE __m256 unfused(__m256 product) {
    __asm__("" : "+x"(product));
    return product;
}

// The segment's running state: each lane's frame number and fraction as 32-bit integers. They
// advance eight frames at a time with the carry out of the fraction added by hand, which
// takes only arithmetic units; the permutes of these paths keep the shuffle unit busy enough.
struct WideCursor {
    __m256i frames, fractions;
    __m256i frameAdvance, fractionAdvance, fractionAdvanceFlipped;
};

WIDE_INLINE WideCursor wideCursor(int64_t p, int64_t step) {
    alignas(32) int32_t frames[8];
    alignas(32) uint32_t fractions[8];
    for (int32_t j = 0; j < 8; ++j) {
        int64_t at = p + int64_t(j) * step;
        frames[j] = int32_t(at >> 32);
        fractions[j] = uint32_t(uint64_t(at));
    }
    WideCursor c;
    c.frames = _mm256_load_si256(reinterpret_cast<const __m256i*>(frames));
    c.fractions = _mm256_load_si256(reinterpret_cast<const __m256i*>(fractions));
    int64_t advance = 8 * step;
    c.frameAdvance = _mm256_set1_epi32(int32_t(advance >> 32));
    c.fractionAdvance = _mm256_set1_epi32(int32_t(uint32_t(uint64_t(advance))));
    c.fractionAdvanceFlipped =
        _mm256_set1_epi32(int32_t(uint32_t(uint64_t(advance)) ^ 0x80000000u));
    return c;
}

// Frame numbers and fractions of the cursor's eight frames; then moves it on.
WIDE_INLINE void wideSplit(WideCursor& c, __m256i& frames, __m256i& fractions) {
    frames = c.frames;
    fractions = c.fractions;
    __m256i sum = _mm256_add_epi32(c.fractions, c.fractionAdvance);
    // The fraction carried where the sum came out below the addend, compared without sign
    // by flipping the top bits; the comparison gives -1 there.
    __m256i carried = _mm256_cmpgt_epi32(c.fractionAdvanceFlipped,
                                         _mm256_xor_si256(sum, _mm256_set1_epi32(INT32_MIN)));
    c.frames = _mm256_sub_epi32(_mm256_add_epi32(c.frames, c.frameAdvance), carried);
    c.fractions = sum;
}

// Frame i and its successor for each lane, read one 32-bit pair at a time (the guard frame
// keeps the successor inside the data).
WIDE_INLINE void widePairs(const int16_t* data, __m256i frames, __m256i& low, __m256i& high) {
    alignas(32) int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), frames);
    __m256i pairs = _mm256_setr_epi32(framePair(data, index[0]), framePair(data, index[1]),
                                      framePair(data, index[2]), framePair(data, index[3]),
                                      framePair(data, index[4]), framePair(data, index[5]),
                                      framePair(data, index[6]), framePair(data, index[7]));
    low = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
    high = _mm256_srai_epi32(pairs, 16);
}

// The 16 frames from base as two vectors of eight, and the lanes' offsets into them.
WIDE_INLINE void wideWindow(const int16_t* data, int64_t base, __m256i frames, __m256i& w0,
                            __m256i& w1, __m256i& at) {
    w0 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base)));
    w1 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + 8)));
    at = _mm256_sub_epi32(frames, _mm256_set1_epi32(int32_t(base)));
}

// Interpolates the eight frames and adds them, scaled by the gains, into out.
WIDE_INLINE void wideAdd(float* out, __m256i low, __m256i high, __m256i fractions, __m256 gains) {
    __m256 lowF = _mm256_cvtepi32_ps(low);
    __m256 highF = _mm256_cvtepi32_ps(high);
    __m256 w = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 1)),
                             _mm256_set1_ps(WEIGHT_SCALE));
    __m256 v = _mm256_add_ps(lowF, unfused(_mm256_mul_ps(w, _mm256_sub_ps(highF, lowF))));
    // Each frame's value twice, for its left and right gains.
    __m256 v0 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    __m256 v1 = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
    __m256 o0 = _mm256_loadu_ps(out);
    __m256 o1 = _mm256_loadu_ps(out + 8);
    o0 = _mm256_add_ps(o0, unfused(_mm256_mul_ps(v0, gains)));
    o1 = _mm256_add_ps(o1, unfused(_mm256_mul_ps(v1, gains)));
    _mm256_storeu_ps(out, o0);
    _mm256_storeu_ps(out + 8, o1);
}

// Moves the position past the k frames mixed and mixes the remaining ones (fewer than
// eight) on the plain path. The upper halves are cleaned first: the compiler leaves this out
// before a tail call, and every SSE instruction after it would then run slow.
WIDE_INLINE void wideFinish(float* out, const int16_t* data, int64_t& position, int64_t step,
                            int32_t n, int32_t k, float gL, float gR) {
    _mm256_zeroupper();
    position += int64_t(k) * step;
    if (k < n) mixConstant(out, data, position, step, n - k, gL, gR);
}

const int64_t WINDOW_STEP = int64_t(7) << 30; // 1.75 frames

// The lowest frame of group k (the first going forward, the last going backward), or -1
// when the group's window would not fit the step or the readable data.
inline int64_t windowBase(int64_t p, int64_t step, int32_t k, int64_t readable) {
    if (step > WINDOW_STEP || step < -WINDOW_STEP) return -1;
    int64_t base = (p + int64_t(k) * step + (step >= 0 ? 0 : 7 * step)) >> 32;
    return base + 16 <= readable ? base : -1;
}

// readable: frames of data that may be read (length + guard).
__attribute__((target("avx2"))) void mixConstantAvx2(float* out, const int16_t* data,
                                                     int64_t readable, int64_t& position,
                                                     int64_t step, int32_t n, float gL, float gR) {
    WideCursor cursor = wideCursor(position, step);
    const __m256 gains = _mm256_setr_ps(gL, gR, gL, gR, gL, gR, gL, gR);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i seven = _mm256_set1_epi32(7);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8, out += 16) {
        __m256i frames, fractions, low, high;
        wideSplit(cursor, frames, fractions);
        int64_t base = windowBase(position, step, k, readable);
        if (base >= 0) {
            __m256i w0, w1, at;
            wideWindow(data, base, frames, w0, w1, at);
            __m256i next = _mm256_add_epi32(at, one);
            low = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, at),
                                     _mm256_permutevar8x32_epi32(w1, at),
                                     _mm256_cmpgt_epi32(at, seven));
            high = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, next),
                                      _mm256_permutevar8x32_epi32(w1, next),
                                      _mm256_cmpgt_epi32(next, seven));
        } else {
            widePairs(data, frames, low, high);
        }
        wideAdd(out, low, high, fractions, gains);
    }
    wideFinish(out, data, position, step, n, k, gL, gR);
}

// The same sixteen frames at a time on AVX-512's full width. The 32 frames from the base
// are read as they are stored, and one word permute puts each lane's frame and its
// successor side by side, as one 32-bit read of the pair would. Each lane still performs
// the per-frame formula's operations in the same order, unfused.
// GCC 12's 512-bit intrinsics start from an undefined vector that its own analysis then
// reports as uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Each lane's frame number (shifted left by shift bits, as the reads want it) and fraction.
struct WidestCursor {
    __m512i frames, fractions;
    __m512i frameAdvance, fractionAdvance, carry;
};

template <int shift>
__attribute__((target(WIDEST_TARGET), always_inline)) inline WidestCursor
widestCursor(int64_t p, int64_t step) {
    // Positions of frames 0-7 and 8-15 as 64-bit lanes, j x step built from masked adds,
    // then split into their halves: no trip through memory, which a per-segment set-up
    // would pay for on every short loop.
    __m512i stepLanes = _mm512_set1_epi64(step);
    __m512i low8 = _mm512_set1_epi64(p);
    low8 = _mm512_mask_add_epi64(low8, 0xAA, low8, stepLanes);
    low8 = _mm512_mask_add_epi64(low8, 0xCC, low8, _mm512_add_epi64(stepLanes, stepLanes));
    low8 = _mm512_mask_add_epi64(low8, 0xF0, low8, _mm512_set1_epi64(4 * step));
    __m512i high8 = _mm512_add_epi64(low8, _mm512_set1_epi64(8 * step));
    WidestCursor c;
    c.frames = _mm512_slli_epi32(
        _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm512_cvtepi64_epi32(_mm512_srli_epi64(low8, 32))),
            _mm512_cvtepi64_epi32(_mm512_srli_epi64(high8, 32)), 1),
        shift);
    c.fractions = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(low8)),
                                     _mm512_cvtepi64_epi32(high8), 1);
    int64_t advance = 16 * step;
    uint32_t low = uint32_t(uint64_t(advance));
    c.frameAdvance = _mm512_set1_epi32(int32_t(uint32_t(advance >> 32) << shift));
    c.fractionAdvance = _mm512_set1_epi32(int32_t(low));
    c.carry = _mm512_set1_epi32(1 << shift);
    return c;
}

// The cursor's frames and fractions for this group; then moves it on sixteen frames.
__attribute__((target(WIDEST_TARGET), always_inline)) inline void
widestStep(WidestCursor& c, __m512i& frames, __m512i& fractions) {
    frames = c.frames;
    fractions = c.fractions;
    __m512i sum = _mm512_add_epi32(c.fractions, c.fractionAdvance);
    // The fraction carried where the sum came out below the addend.
    __mmask16 carried = _mm512_cmplt_epu32_mask(sum, c.fractionAdvance);
    __m512i moved = _mm512_add_epi32(c.frames, c.frameAdvance);
    c.frames = _mm512_mask_add_epi32(moved, carried, moved, c.carry);
    c.fractions = sum;
}

__attribute__((target(WIDEST_TARGET), always_inline)) inline __m512 unfused512(__m512 product) {
    __asm__("" : "+v"(product));
    return product;
}

// The end of every wide group: each lane's value between its frame (lowF) and successor
// (highF) at the lane's fraction, times the left and right gains (gains0 for the group's
// first eight frames, gains1 for the others), added into the 32 floats of out that the mask
// floats keeps. Whole groups need no mask: the loads and stores are then plain, which
// leaves the shuffle port the masks would have taken to the permutes.
template <bool whole = false>
__attribute__((target(WIDEST_TARGET), always_inline)) inline void
accumulateWidest(float* out, uint32_t floats, __m512 lowF, __m512 highF, __m512i fractions,
                 __m512 gains0, __m512 gains1) {
    const __m512 scale = _mm512_set1_ps(WEIGHT_SCALE);
    const __m512i firstHalf = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i secondHalf =
        _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    __m512 w = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(fractions, 1)), scale);
    __m512 v = _mm512_add_ps(lowF, unfused512(_mm512_mul_ps(w, _mm512_sub_ps(highF, lowF))));
    __mmask16 first = __mmask16(floats), second = __mmask16(floats >> 16);
    __m512 o0 = whole ? _mm512_loadu_ps(out) : _mm512_maskz_loadu_ps(first, out);
    __m512 o1 = whole ? _mm512_loadu_ps(out + 16) : _mm512_maskz_loadu_ps(second, out + 16);
    o0 = _mm512_add_ps(o0, unfused512(_mm512_mul_ps(_mm512_permutexvar_ps(firstHalf, v), gains0)));
    o1 = _mm512_add_ps(o1, unfused512(_mm512_mul_ps(_mm512_permutexvar_ps(secondHalf, v), gains1)));
    if (whole) {
        _mm512_storeu_ps(out, o0);
        _mm512_storeu_ps(out + 16, o1);
    } else {
        _mm512_mask_storeu_ps(out, first, o0);
        _mm512_mask_storeu_ps(out + 16, second, o1);
    }
}

// A ramp's gains are a chain of additions: each frame's gain is the one before plus the
// increment, rounded. Added one at a time, every addition waits for the one before, which
// cost more than mixing the frames. Within a power of two, though, each addition adds the
// same rounded step, so sixteen links at a time are guessed as the first plus 1..16 steps,
// and all sixteen are checked at once to be the rounded sum of the link before and the
// increment: the guesses are used only when every one is exactly what the chain gives, and
// otherwise the sixteen links are added one at a time. The gains never pass through memory.
struct RampChains {
    float gain[2]; // left and right gains of the next frame
    float increment[2];
    float step[2]; // the rounded step the gains take at their present power of two
};

RampChains rampChains(float gainLeft, float gainRight, float incrementLeft, float incrementRight) {
    RampChains r = {{gainLeft, gainRight}, {incrementLeft, incrementRight}, {0.0f, 0.0f}};
    for (int side = 0; side < 2; ++side) {
        r.step[side] = (r.gain[side] + r.increment[side]) - r.gain[side];
    }
    return r;
}

// One side's gains for the next sixteen frames (those past frames lie on the chain too,
// unused); moves the side on by frames (1..16).
__attribute__((target(WIDEST_TARGET), always_inline)) inline __m512
rampLinks(RampChains& r, int side, int32_t frames) {
    const __m512 counts = _mm512_setr_ps(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    float gain = r.gain[side], increment = r.increment[side], step = r.step[side];
    __m512 first = _mm512_set1_ps(gain);
    __m512 guesses = _mm512_add_ps(first, _mm512_mul_ps(counts, _mm512_set1_ps(step)));
    // The links the guesses follow: the first, then the guesses but the last.
    __m512 links = _mm512_castsi512_ps(
        _mm512_alignr_epi32(_mm512_castps_si512(guesses), _mm512_castps_si512(first), 15));
    __m512 sums = _mm512_add_ps(links, _mm512_set1_ps(increment));
    // Bit patterns compared, so that a sign of zero would count too.
    __mmask16 agree =
        _mm512_cmpeq_epi32_mask(_mm512_castps_si512(sums), _mm512_castps_si512(guesses));
    if (__builtin_expect(agree == 0xFFFF, 1)) {
        // Sixteen steps are exact (a power of two times the step): the last guess.
        r.gain[side] =
            frames >= 16
                ? gain + 16.0f * step
                : _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(frames - 1), guesses));
        return links;
    }
    alignas(64) float chain[17];
    for (int32_t k = 0; k <= 16; ++k) {
        chain[k] = gain;
        gain += increment;
    }
    r.gain[side] = chain[frames < 16 ? frames : 16];
    r.step[side] = (r.gain[side] + increment) - r.gain[side];
    return _mm512_load_ps(chain);
}

// Both sides' gains for the next frames (up to sixteen), side by side as the mix holds its
// samples: the first eight frames' in gains0, the rest in gains1.
__attribute__((target(WIDEST_TARGET), always_inline)) inline void
rampGains(RampChains& r, int32_t frames, __m512& gains0, __m512& gains1) {
    const __m512i firstHalf =
        _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i secondHalf =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    int32_t used = frames < 16 ? frames : 16;
    __m512 l = rampLinks(r, 0, used);
    __m512 rr = rampLinks(r, 1, used);
    gains0 = _mm512_permutex2var_ps(l, firstHalf, rr);
    gains1 = _mm512_permutex2var_ps(l, secondHalf, rr);
}

// The per-frame formula on sixteen lanes, with every value 2^16 times larger: each lane's
// frame a and successor b arrive as 32-bit a x 2^16 and b x 2^16, which a word permute
// delivers without shifts, and scaling by a power of two changes no rounding, so
// (A + w (B - A)) (g 2^-16) rounds exactly as (a + w (b - a)) g does. With ramped, the gains
// follow the ramp's chains, which move on by n frames.
enum WidestReads { READ_GATHER, READ_WINDOW_FORWARD, READ_WINDOW_BACKWARD };

template <int reads, bool ramped = false>
__attribute__((target(WIDEST_TARGET))) void
mixWidest(float* out, const int16_t* data, int64_t readable, int64_t position, int64_t step,
          int32_t n, float gL, float gR, RampChains* ramp = nullptr) {
    const bool windowed = reads != READ_GATHER;
    // Gathering, the cursor walks the lanes' frames and fractions. Windowed, it holds each
    // lane's offset from the group's first position, the frame part shifted into the upper
    // word where the permute's picks want it: a group's lanes then follow from the group's
    // own position, computed exactly in 64 bits, with one carry.
    constexpr int shift = windowed ? 16 : 0;
    WidestCursor c = widestCursor<shift>(windowed ? 0 : position, step);
    const __m512i laneFractions = c.fractions;
    const __m512i lanePicks = _mm512_add_epi32(c.frames, _mm512_set1_epi32(32));
    int64_t groupStart = position;
    const float unscale = 1.0f / 65536.0f;
    const float sL = gL * unscale, sR = gR * unscale;
    const __m512 gains =
        _mm512_setr_ps(sL, sR, sL, sR, sL, sR, sL, sR, sL, sR, sL, sR, sL, sR, sL, sR);
    const __m512i successor = _mm512_set1_epi32(0x10000);
    const __m512i highWord = _mm512_set1_epi32(int32_t(0xFFFF0000u));
    // The last group may be short: its missing frames are masked out of the reads and writes
    // of the mix, so that short segments (short loops) need no per-frame tail.
    for (int32_t k = 0; k < n; k += 16, out += 32, groupStart += 16 * step) {
        int32_t left = n - k;
        uint32_t floats = left >= 16 ? 0xFFFFFFFFu : (1u << (2 * left)) - 1;
        __m512i fractions, a, b;
        if (windowed) {
            // The 32 frames from the lowest one the group reads; words past the readable
            // data are left out of the read, and no lane in use needs them.
            // Going backward the lowest frame is that of the last lane in use: a short last
            // group's unused lanes would reach before the data.
            int64_t last = left >= 16 ? 15 : left - 1;
            int64_t base = (groupStart + (reads == READ_WINDOW_FORWARD ? 0 : last * step)) >> 32;
            int64_t room = readable - base;
            __mmask32 words = room >= 32 ? 0xFFFFFFFFu : (1u << room) - 1;
            __m512i window = _mm512_maskz_loadu_epi16(words, data + base);
            // The group's first position from the window's first frame (under a frame
            // going forward).
            int64_t offset = groupStart - (base << 32);
            fractions =
                _mm512_add_epi32(laneFractions, _mm512_set1_epi32(int32_t(uint32_t(offset))));
            __mmask16 carried = _mm512_cmplt_epu32_mask(fractions, laneFractions);
            // Upper word: the lane's frame within the window; lower word: 32, the first word
            // of the zero table.
            __m512i picks = lanePicks;
            if (reads == READ_WINDOW_BACKWARD) {
                picks = _mm512_add_epi32(picks,
                                         _mm512_set1_epi32(int32_t(uint32_t(offset >> 32) << 16)));
            }
            picks = _mm512_mask_add_epi32(picks, carried, picks, successor);
            a = _mm512_permutex2var_epi16(window, picks, _mm512_setzero_si512());
            b = _mm512_permutex2var_epi16(window, _mm512_add_epi32(picks, successor),
                                          _mm512_setzero_si512());
        } else {
            // Steps too wide for one window: each lane's pair read on its own.
            __m512i frames;
            widestStep(c, frames, fractions);
            __mmask16 lanes = __mmask16(left >= 16 ? 0xFFFF : (1u << left) - 1);
            __m512i pairs =
                _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, frames, data, 2);
            a = _mm512_slli_epi32(pairs, 16);
            b = _mm512_and_si512(pairs, highWord);
        }
        __m512 lowF = _mm512_cvtepi32_ps(a);
        __m512 highF = _mm512_cvtepi32_ps(b);
        __m512 gains0 = gains, gains1 = gains;
        if (ramped) {
            rampGains(*ramp, left, gains0, gains1);
            gains0 = _mm512_mul_ps(gains0, _mm512_set1_ps(unscale));
            gains1 = _mm512_mul_ps(gains1, _mm512_set1_ps(unscale));
        }
        if (left >= 16) {
            accumulateWidest<true>(out, floats, lowF, highF, fractions, gains0, gains1);
        } else {
            accumulateWidest(out, floats, lowF, highF, fractions, gains0, gains1);
        }
    }
    _mm256_zeroupper();
}

// The windowed reads again for a sample that has its frames as floats too: the two halves of
// the 32-frame window are read as they are, and two-table permutes hand each lane its frame
// and successor, with no conversions and no scaling (the per-frame formula exactly).
// With ramped, the gains follow the ramp's chains instead, which move on by n frames.
template <int reads, bool ramped = false>
__attribute__((target(WIDEST_TARGET))) void
mixWidestFloats(float* out, const float* data, int64_t readable, int64_t position, int64_t step,
                int32_t n, float gL, float gR, RampChains* ramp = nullptr) {
    WidestCursor c = widestCursor<0>(0, step);
    const __m512i laneFractions = c.fractions;
    const __m512i laneFrames = c.frames;
    int64_t groupStart = position;
    const __m512 gains =
        _mm512_setr_ps(gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR);
    const __m512i one = _mm512_set1_epi32(1);
    // The lanes' fractions: a window's first frame has none, so they are those of the
    // group's own position, and move on by those of sixteen steps from group to group.
    __m512i fractions =
        _mm512_add_epi32(laneFractions, _mm512_set1_epi32(int32_t(uint32_t(uint64_t(position)))));
    const __m512i fractionAdvance = _mm512_set1_epi32(int32_t(uint32_t(uint64_t(16 * step))));
    for (int32_t k = 0; k < n; k += 16, out += 32, groupStart += 16 * step) {
        int32_t left = n - k;
        // Going backward the lowest frame is that of the last lane in use: a short last group's
        // unused lanes would reach before the data.
        int64_t last = left >= 16 ? 15 : left - 1;
        int64_t base = (groupStart + (reads == READ_WINDOW_FORWARD ? 0 : last * step)) >> 32;
        int64_t room = readable - base;
        __m512 w0, w1;
        if (room >= 32) {
            w0 = _mm512_loadu_ps(data + base);
            w1 = _mm512_loadu_ps(data + base + 16);
        } else {
            __mmask16 lowHalf = __mmask16(room >= 16 ? 0xFFFFu : (1u << room) - 1);
            __mmask16 highHalf = __mmask16(room > 16 ? (1u << (room - 16)) - 1 : 0u);
            w0 = _mm512_maskz_loadu_ps(lowHalf, data + base);
            w1 = _mm512_maskz_loadu_ps(highHalf, data + base + (room > 16 ? 16 : 0));
        }
        __mmask16 carried = _mm512_cmplt_epu32_mask(fractions, laneFractions);
        __m512i at = laneFrames;
        if (reads == READ_WINDOW_BACKWARD) {
            int64_t offset = groupStart - (base << 32);
            at = _mm512_add_epi32(at, _mm512_set1_epi32(int32_t(offset >> 32)));
        }
        at = _mm512_mask_add_epi32(at, carried, at, one);
        __m512 lowF = _mm512_permutex2var_ps(w0, at, w1);
        __m512 highF = _mm512_permutex2var_ps(w0, _mm512_add_epi32(at, one), w1);
        uint32_t floats = left >= 16 ? 0xFFFFFFFFu : (1u << (2 * left)) - 1;
        __m512 gains0 = gains, gains1 = gains;
        if (ramped) rampGains(*ramp, left, gains0, gains1);
        if (left >= 16) {
            accumulateWidest<true>(out, floats, lowF, highF, fractions, gains0, gains1);
        } else {
            accumulateWidest(out, floats, lowF, highF, fractions, gains0, gains1);
        }
        fractions = _mm512_add_epi32(fractions, fractionAdvance);
    }
    _mm256_zeroupper();
}

// Steps too wide for one window, on float frames: each lane's frame and successor gathered.
// The lanes past a short last group's end read nothing.
__attribute__((target(WIDEST_TARGET))) void mixGatheredFloats(float* out, const float* data,
                                                              int64_t position, int64_t step,
                                                              int32_t n, float gL, float gR) {
    WidestCursor c = widestCursor<0>(position, step);
    const __m512 gains =
        _mm512_setr_ps(gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR, gL, gR);
    const __m512i one = _mm512_set1_epi32(1);
    for (int32_t k = 0; k < n; k += 16, out += 32) {
        int32_t left = n - k;
        uint32_t floats = left >= 16 ? 0xFFFFFFFFu : (1u << (2 * left)) - 1;
        __mmask16 lanes = __mmask16(left >= 16 ? 0xFFFF : (1u << left) - 1);
        __m512i frames, fractions;
        widestStep(c, frames, fractions);
        __m512 lowF = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, frames, data, 4);
        __m512 highF = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes,
                                                _mm512_add_epi32(frames, one), data, 4);
        if (left >= 16) {
            accumulateWidest<true>(out, floats, lowF, highF, fractions, gains, gains);
        } else {
            accumulateWidest(out, floats, lowF, highF, fractions, gains, gains);
        }
    }
    _mm256_zeroupper();
}

__attribute__((target(WIDEST_TARGET))) void mixConstantAvx512(float* out, const Sample* s,
                                                              int64_t& position, int64_t step,
                                                              int32_t n, float gL, float gR) {
    const int16_t* data = s->data;
    int64_t readable = int64_t(s->length) + SAMPLE_GUARD_FRAMES;
    const float* floats = s->floatData;
    if (floats != nullptr && step >= 0 && step <= WINDOW_STEP) {
        mixWidestFloats<READ_WINDOW_FORWARD>(out, floats, readable, position, step, n, gL, gR);
    } else if (floats != nullptr && step < 0 && step >= -WINDOW_STEP) {
        mixWidestFloats<READ_WINDOW_BACKWARD>(out, floats, readable, position, step, n, gL, gR);
    } else if (step >= 0 && step <= WINDOW_STEP) {
        mixWidest<READ_WINDOW_FORWARD>(out, data, readable, position, step, n, gL, gR);
    } else if (step < 0 && step >= -WINDOW_STEP) {
        mixWidest<READ_WINDOW_BACKWARD>(out, data, readable, position, step, n, gL, gR);
    } else {
        mixWidest<READ_GATHER>(out, data, readable, position, step, n, gL, gR);
    }
    position += int64_t(n) * step;
}

// A constant-gain run forward through a short loop's repeats, from the loop start on.
__attribute__((target(WIDEST_TARGET))) void mixRepeatsAvx512(float* out, const Sample* s,
                                                             int64_t& position, int64_t step,
                                                             int32_t n, float gL, float gR) {
    const float* repeats = s->floatData + sampleStorageFrames(s->length);
    int64_t readable = int64_t(s->repeatedLoopFrames) + SAMPLE_GUARD_FRAMES;
    int64_t origin = int64_t(s->loopStart) * FRAC_ONE;
    if (step <= WINDOW_STEP) {
        mixWidestFloats<READ_WINDOW_FORWARD>(out, repeats, readable, position - origin, step, n, gL,
                                             gR);
    } else {
        mixGatheredFloats(out, repeats, position - origin, step, n, gL, gR);
    }
    position += int64_t(n) * step;
}

// A ramp segment on a sample with float frames, at any step: the windows where they take
// it, every lane's frames gathered beyond.
__attribute__((target(WIDEST_TARGET))) void mixRampAvx512(float* out, const Sample* s,
                                                          int64_t& position, int64_t step,
                                                          int32_t n, float& cL, float& cR,
                                                          float incL, float incR) {
    int64_t readable = int64_t(s->length) + SAMPLE_GUARD_FRAMES;
    RampChains ramp = rampChains(cL, cR, incL, incR);
    if (step >= 0 && step <= WINDOW_STEP) {
        mixWidestFloats<READ_WINDOW_FORWARD, true>(out, s->floatData, readable, position, step, n,
                                                   0.0f, 0.0f, &ramp);
    } else if (step < 0 && step >= -WINDOW_STEP) {
        mixWidestFloats<READ_WINDOW_BACKWARD, true>(out, s->floatData, readable, position, step, n,
                                                    0.0f, 0.0f, &ramp);
    } else {
        // One read of each lane's frame pair as 16-bit words: half the gathers of the floats.
        mixWidest<READ_GATHER, true>(out, s->data, readable, position, step, n, 0.0f, 0.0f, &ramp);
    }
    position += int64_t(n) * step;
    cL = ramp.gain[0];
    cR = ramp.gain[1];
}
#pragma GCC diagnostic pop

MixPath availablePath() {
    // Runs from a static initialiser, possibly before the runtime has probed the processor.
    __builtin_cpu_init();
    static const MixPath path = __builtin_cpu_supports("avx512f") &&
                                        __builtin_cpu_supports("avx512vl") &&
                                        __builtin_cpu_supports("avx512bw")
                                    ? MIX_AVX512
                                : __builtin_cpu_supports("avx2") ? MIX_AVX2
                                                                 : MIX_PLAIN;
    return path;
}
#else
MixPath availablePath() {
    return MIX_PLAIN;
}

// Only the AVX-512 path reads the repeats; runsThroughRepeats never chooses them here.
void mixRepeatsAvx512(float*, const Sample*, int64_t&, int64_t, int32_t, float, float) {}
#endif

MixPath mixPath = availablePath();

// The constant-gain segment by the widest path the processor offers.
void mixConstantBest(float* out, const Sample* s, int64_t& position, int64_t step, int32_t n,
                     float gL, float gR) {
    const int16_t* data = s->data;
#ifdef QUILLO_WIDE_MIXING
    int64_t readable = int64_t(s->length) + SAMPLE_GUARD_FRAMES;
    if (mixPath == MIX_AVX512) {
        mixConstantAvx512(out, s, position, step, n, gL, gR);
        return;
    }
    if (mixPath == MIX_AVX2) {
        mixConstantAvx2(out, data, readable, position, step, n, gL, gR);
        return;
    }
#endif
    mixConstant(out, data, position, step, n, gL, gR);
}

// A ramp segment by the widest path that takes it.
void mixRampBest(float* out, const Sample* s, int64_t& position, int64_t step, int32_t n, float& cL,
                 float& cR, float incL, float incR) {
#ifdef QUILLO_WIDE_MIXING
    if (mixPath == MIX_AVX512 && s->floatData != nullptr) {
        mixRampAvx512(out, s, position, step, n, cL, cR, incL, incR);
        return;
    }
#endif
    mixRamp(out, s->data, position, step, n, cL, cR, incL, incR);
}

// Whether a constant-gain segment from position may run on through the sample's loop
// repeats: going forward, from inside the loop.
bool runsThroughRepeats(const Sample* s, int64_t position) {
#ifdef QUILLO_WIDE_MIXING
    return mixPath == MIX_AVX512 && s->floatData != nullptr && s->repeatedLoopFrames > 0 &&
           position >= int64_t(s->loopStart) * FRAC_ONE && position < endFrame(s) * FRAC_ONE;
#else
    (void)s;
    (void)position;
    return false;
#endif
}

// Moves a position that stands at or past an end point back inside the loop. Returns false
// when the sample does not loop (the voice then stops).
bool handleEnd(MixVoice& v, const Sample* s, int64_t& position) {
    int64_t loopStart = int64_t(s->loopStart);
    int64_t end = endFrame(s);
    int64_t length = end - loopStart;
    if (length <= 0) return false;
    if (s->loopKind & LOOP_FORWARD) {
        int64_t frame = position >> 32;
        int64_t frac = position & (FRAC_ONE - 1);
        if (frame >= end) {
            // Most ends are overshot by less than a loop: no division for those.
            frame -= frame - end < length ? length : ((frame - end) / length + 1) * length;
        } else if (frame < loopStart) {
            // Only reachable from a backward run on a forward loop: bring it inside.
            frame += ((loopStart - frame + length - 1) / length) * length;
        }
        position = frame * FRAC_ONE + frac;
        return true;
    }
    if (s->loopKind & LOOP_PINGPONG) {
        int64_t startFixed = loopStart * FRAC_ONE;
        int64_t endFixed = end * FRAC_ONE;
        // Each reflection is point * 2 minus the position minus one fraction unit.
        for (int guard = 0; guard < 1 << 20; ++guard) {
            if (v.direction == 1) {
                if (position < endFixed) break;
                position = 2 * endFixed + ~position;
                v.direction = 2;
            } else {
                // Standing exactly on the start counts as reaching it: the count to the end
                // is 0 there, and without the turn the voice would never move again.
                if (position > startFixed) break;
                position = 2 * startFixed + ~position;
                v.direction = 1;
            }
            if (position >= startFixed && position < endFixed) break;
        }
        // A backward run that stops exactly on the loop start reflects to one fraction unit
        // before it; keep the read inside the loop (the sound differs by 2^-32 of a frame).
        if (position < startFixed) position = startFixed;
        if (position >= endFixed) position = endFixed - 1;
        return true;
    }
    return false;
}

void mixVoice(MixVoice& v, float* destination, int32_t frames) {
    float* out = destination;
    int32_t left = frames;
    while (left > 0 && v.sample != nullptr) {
        const Sample* s = v.sample;
        if (s->data == nullptr) {
            v.sample = nullptr;
            v.positionInt = 0;
            v.positionFrac = 0;
            return;
        }
        int64_t position = voicePosition(v);
        int64_t step = int64_t(uint32_t(v.stepInt)) * FRAC_ONE + int64_t(v.stepFrac);
        if (step >= (int64_t(256) << 32)) step = (int64_t(256) << 32) - 1;
        bool forward = v.direction == 1;

        // Ramp set-up: go on with a running ramp, or start one toward changed targets.
        int32_t rampFrames = 0;
        float incL = 0.0f, incR = 0.0f;
        bool continuing = v.rampRemaining != 0 && v.leftVolume == v.seenLeftVolume &&
                          v.rightVolume == v.seenRightVolume;
        if (continuing) {
            rampFrames = v.rampRemaining;
            incL = v.rampStepLeft;
            incR = v.rampStepRight;
        } else {
            v.seenLeftVolume = v.leftVolume;
            v.seenRightVolume = v.rightVolume;
            int32_t dL = int32_t(v.leftVolume) - int32_t(v.currentLeftVolume);
            int32_t dR = int32_t(v.rightVolume) - int32_t(v.currentRightVolume);
            int32_t length = rampLength;
            float reciprocal = rampReciprocal;
            if (v.gainRampFrames > 0) {
                length = v.gainRampFrames;
                reciprocal = 1.0f / float(length);
            }
            if (dL != 0) {
                incL = float(dL) * GAIN_SCALE * reciprocal;
                rampFrames = length;
            }
            if (dR != 0) {
                incR = float(dR) * GAIN_SCALE * reciprocal;
                rampFrames = length;
            }
            v.rampStepLeft = incL;
            v.rampStepRight = incR;
            v.rampRemaining = rampFrames;
            // A new ramp starts from the gain in force.
            v.rampGainLeft = float(v.currentLeftVolume) * GAIN_SCALE;
            v.rampGainRight = float(v.currentRightVolume) * GAIN_SCALE;
        }

        // At a constant gain a short loop's repeats let the segment run past the loop end,
        // as far as they reach: positions there lie whole loops beyond the ones the loop
        // would have wrapped to, and read the same frames and fractions. Tens of loop
        // passes a tick then cost one segment instead of one each.
        bool repeats = rampFrames == 0 && forward && runsThroughRepeats(s, position);
        int64_t endPoint =
            repeats ? int64_t(s->loopStart) + int64_t(s->repeatedLoopFrames) : endFrame(s);

        // Frames to the end point, counted at full precision so that the position after them
        // always lies at or past the end point (positions are never negative, so the
        // distance fits in 64 bits).
        int64_t distance =
            forward ? endPoint * FRAC_ONE - position : position - int64_t(s->loopStart) * FRAC_ONE;
        int32_t n = left;
        bool endReached = false;
        if (distance < 0) {
            // Already outside the loop: never read there, put the voice back first.
            n = 0;
            endReached = true;
        } else if (step > 0) {
            // Also for distances of 2^24 frames and more: a long tick at a high step can
            // cover them within one call, and must not run past the data. The end lies within
            // the n frames exactly when distance <= n x step (steps stay below 2^40, so the
            // product fits for any call of up to 2^22 frames); only then is the count of
            // frames to it divided out.
            int64_t reach = n <= (1 << 22) ? step * n : INT64_MAX;
            if (distance <= reach) {
                int64_t q = (distance + step - 1) / step;
                if (q <= n) {
                    n = int32_t(q);
                    endReached = true;
                }
            }
        }

        int32_t nBeforeRamp = n;
        if (rampFrames != 0 && n > rampFrames) {
            n = rampFrames;
            endReached = false;
        }

        int64_t signedStep = forward ? step : -step;
        if (rampFrames != 0) {
            float cL = v.rampGainLeft, cR = v.rampGainRight;
            mixRampBest(out, s, position, signedStep, n, cL, cR, incL, incR);
            // The exact gains carry on into the next segment or call, so that the split of
            // a render into calls never changes the sound.
            v.rampGainLeft = cL;
            v.rampGainRight = cR;
            v.currentLeftVolume = gainToByte(cL);
            v.currentRightVolume = gainToByte(cR);
            v.rampRemaining -= n;
            if (v.rampRemaining == 0) {
                v.currentLeftVolume = v.leftVolume;
                v.currentRightVolume = v.rightVolume;
            }
        } else if (v.leftVolume == 0 && v.rightVolume == 0) {
            // A silent voice adds only zeros: move it on as the frame loop would.
            position += signedStep * n;
        } else if (repeats) {
            mixRepeatsAvx512(out, s, position, step, n, float(v.leftVolume) * GAIN_SCALE,
                             float(v.rightVolume) * GAIN_SCALE);
        } else {
            mixConstantBest(out, s, position, signedStep, n, float(v.leftVolume) * GAIN_SCALE,
                            float(v.rightVolume) * GAIN_SCALE);
        }
        // Back into the loop from its repeats, where the loop would have wrapped it to.
        if (repeats && (position >> 32) >= endFrame(s)) handleEnd(v, s, position);

        if (endReached) {
            if (!handleEnd(v, s, position)) {
                v.sample = nullptr;
                v.positionInt = 0;
                v.positionFrac = 0;
                return;
            }
        } else if (!(rampFrames != 0 && v.rampRemaining == 0 && n < nBeforeRamp)) {
            storePosition(v, position);
            return;
        }
        storePosition(v, position);
        out += 2 * n;
        left -= n;
    }
}

} // namespace

void mixVoices(float* destination, int32_t frames) {
    if (destination == nullptr || frames < 1) return;
    for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
        if (voices[i].sample != nullptr) mixVoice(voices[i], destination, frames);
    }
}

void silenceVoices() {
    std::memset(voices, 0, sizeof voices);
    for (MixVoice& voice : voices) voice.stepInt = 1;
}

MixPath activeMixPath() {
    return mixPath;
}

MixPath setMixPath(MixPath widest) {
    MixPath available = availablePath();
    mixPath = widest < available ? widest : available;
    return mixPath;
}
