// A plain in-place radix-2 FFT, enough for the fidelity comparison's short windows.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Transforms data (its size a power of two) in place: X[k] = sum x[n] e^(-2 pi i k n / N).
// False, data untouched, when the size is not a power of two.
bool fftInPlace(std::vector<std::complex<double>>& data);
