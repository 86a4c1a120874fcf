// The vector types and targets the mixer and the conversion share; inside music/ only.
#pragma once

#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Four lanes of floats or integers; plain vector types that every target compiles, with
// SIMD where it has them.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// The AVX2 and AVX-512 paths, chosen at run time. Not on Windows: MinGW-w64's compiler keeps
// the stack 16-byte aligned but spills 32-byte vectors with aligned moves.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define QUILLO_WIDE_MIXING 1
#define WIDEST_TARGET "avx2,avx512f,avx512vl,avx512bw"
#endif
