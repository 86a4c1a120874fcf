/*
 * Computes the forward DFT in place with iterative radix-2 butterflies: after the bit-reversal
 * permutation, stages of length 2, 4, up to n each combine the two halves of every block, the odd
 * half multiplied by successive powers of e^(-2πi/length).
 */
#include "fft.h"

#include <cmath>
#include <utility>

bool fftInPlace(std::vector<std::complex<double>>& data) {
    size_t n = data.size();
    if (n == 0 || (n & (n - 1)) != 0) return false;
    // Bit-reversed order first, so that each pass combines neighbouring halves.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        // Bit-reversed increment of j: for n = 8, i = 1 gives j = 4 and i = 2 gives j = 2.
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    const double pi = std::acos(-1.0);
    for (size_t length = 2; length <= n; length <<= 1) {
        double angle = -2.0 * pi / double(length);
        std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> twiddle(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                std::complex<double> even = data[start + k];
                std::complex<double> odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
    return true;
}
