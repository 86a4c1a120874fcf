// The mix's floats to 16-bit samples, and the count of what that had to clamp.
#include "music/pcm16.h"

#include <cstring>

#include "music/mixer.h"
#include "music/vector.h"

namespace {

// The conversion's loop, with or without the clip count: the count compiles away when
// counting is false.
template <bool counting>
void convertSamples(int16_t* destination, const float* source, int32_t count, ClipCount* clips) {
    typedef int16_t Short4 __attribute__((vector_size(8)));
    // Adding 1.5 x 2^23 leaves the rounded integer (halves to even) in the low mantissa
    // bits; clamping first keeps it within them. A NaN becomes the lowest sample.
    const float magic = 12582912.0f;
    const Float4 low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Float4 high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Float4 magic4 = {magic, magic, magic, magic};
    const Int4 bias = {0x4B400000, 0x4B400000, 0x4B400000, 0x4B400000};
    // Beyond these the rounded value leaves the 16-bit range (halves go to even).
    const Float4 clipHigh = {32767.5f, 32767.5f, 32767.5f, 32767.5f};
    const Float4 clipLow = {-32768.5f, -32768.5f, -32768.5f, -32768.5f};
    Int4 clipped = {0, 0, 0, 0};
    Float4 highest = {0, 0, 0, 0}, lowest = {0, 0, 0, 0};
    if (counting) {
        highest = Float4{1, 1, 1, 1} * clips->highest;
        lowest = Float4{1, 1, 1, 1} * clips->lowest;
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Float4 x;
        std::memcpy(&x, source + i, sizeof x);
        if (counting) {
            // A NaN fails both comparisons and counts as clipped; it never becomes the
            // loudest sample.
            clipped -= ~((x < clipHigh) & (x >= clipLow));
            highest = x > highest ? x : highest;
            lowest = x < lowest ? x : lowest;
        }
        x = x >= low ? x : low;
        x = x <= high ? x : high;
        Float4 shifted = x + magic4;
        Int4 bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        Short4 out = __builtin_convertvector(bits - bias, Short4);
        std::memcpy(destination + i, &out, sizeof out);
    }
    int64_t clippedTail = 0;
    for (; i < count; ++i) {
        float x = source[i];
        if (counting) {
            clippedTail += !(x < 32767.5f && x >= -32768.5f);
            highest[0] = x > highest[0] ? x : highest[0];
            lowest[0] = x < lowest[0] ? x : lowest[0];
        }
        x = x >= -32768.0f ? x : -32768.0f;
        x = x <= 32767.0f ? x : 32767.0f;
        float shifted = x + magic;
        int32_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        destination[i] = int16_t(bits - 0x4B400000);
    }
    if (counting) {
        clips->samples += count;
        clips->clipped += clippedTail + clipped[0] + clipped[1] + clipped[2] + clipped[3];
        for (int32_t k = 0; k < 4; ++k) {
            clips->highest = highest[k] > clips->highest ? highest[k] : clips->highest;
            clips->lowest = lowest[k] < clips->lowest ? lowest[k] : clips->lowest;
        }
    }
}

#ifdef QUILLO_WIDE_MIXING
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// The conversion sixteen samples at a time, with the same operations per sample: max and
// min give what the comparisons above give (a NaN takes the lower bound), and the count is
// the mask of samples left in range, inverted.
template <bool counting>
__attribute__((target(WIDEST_TARGET))) void
convertSamplesAvx512(int16_t* destination, const float* source, int32_t count, ClipCount* clips) {
    const __m512 low = _mm512_set1_ps(-32768.0f);
    const __m512 high = _mm512_set1_ps(32767.0f);
    const __m512 magic = _mm512_set1_ps(12582912.0f);
    const __m512i bias = _mm512_set1_epi32(0x4B400000);
    const __m512 clipHigh = _mm512_set1_ps(32767.5f);
    const __m512 clipLow = _mm512_set1_ps(-32768.5f);
    int64_t clipped = 0;
    __m512 highest = _mm512_setzero_ps(), lowest = _mm512_setzero_ps();
    if (counting) {
        highest = _mm512_set1_ps(clips->highest);
        lowest = _mm512_set1_ps(clips->lowest);
    }
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 x = _mm512_loadu_ps(source + i);
        if (counting) {
            __mmask16 inRange = _mm512_cmp_ps_mask(x, clipHigh, _CMP_LT_OQ) &
                                _mm512_cmp_ps_mask(x, clipLow, _CMP_GE_OQ);
            clipped += __builtin_popcount(~uint32_t(inRange) & 0xFFFF);
            highest = _mm512_max_ps(x, highest);
            lowest = _mm512_min_ps(x, lowest);
        }
        x = _mm512_min_ps(_mm512_max_ps(x, low), high);
        __m512i bits = _mm512_sub_epi32(_mm512_castps_si512(_mm512_add_ps(x, magic)), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm512_cvtepi32_epi16(bits));
    }
    _mm256_zeroupper();
    ClipCount tail;
    if (counting) {
        alignas(64) float h[16], l[16];
        _mm512_store_ps(h, highest);
        _mm512_store_ps(l, lowest);
        for (int32_t k = 0; k < 16; ++k) {
            tail.highest = h[k] > tail.highest ? h[k] : tail.highest;
            tail.lowest = l[k] < tail.lowest ? l[k] : tail.lowest;
        }
    }
    convertSamples<counting>(destination + i, source + i, count - i, &tail);
    if (counting) {
        clips->samples += count;
        clips->clipped += clipped + tail.clipped;
        clips->highest = tail.highest > clips->highest ? tail.highest : clips->highest;
        clips->lowest = tail.lowest < clips->lowest ? tail.lowest : clips->lowest;
    }
}
#pragma GCC diagnostic pop
#endif

} // namespace

void convertToPcm16(int16_t* destination, const float* source, int32_t frames, ClipCount* clips) {
    if (destination == nullptr || source == nullptr || frames <= 0) return;
#ifdef QUILLO_WIDE_MIXING
    // The mixer's choice, so that tests and benchmarks that narrow it narrow this too.
    if (activeMixPath() == MIX_AVX512) {
        if (clips != nullptr) {
            convertSamplesAvx512<true>(destination, source, frames * 2, clips);
        } else {
            convertSamplesAvx512<false>(destination, source, frames * 2, nullptr);
        }
        return;
    }
#endif
    if (clips != nullptr) {
        convertSamples<true>(destination, source, frames * 2, clips);
    } else {
        convertSamples<false>(destination, source, frames * 2, nullptr);
    }
}
