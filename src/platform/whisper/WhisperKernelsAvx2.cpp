// The kernels for processors with AVX2, FMA and F16C: 8-float vectors, halves widened by F16C.
// Only these functions are compiled for those instructions (the attribute below); the rest of
// the program keeps to the baseline, and WhisperKernels.cpp calls in here only on a processor
// that has them.
#include "WhisperKernelPath.h"
#include "WhisperKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#define LIRRA_PATH avx2
#define LIRRA_PATH_NAME "avx2"
#define LIRRA_PATH_VEC 8
#define LIRRA_PATH_WIDE 2
#define LIRRA_PATH_SCORE_ROWS 4
#define LIRRA_PATH_HALF 1
// OpenBLAS's packed AVX2 kernel beats the tiled one with 16 vector registers.
#define LIRRA_PATH_TILED false
#pragma clang attribute push(__attribute__((target("avx2,fma,f16c"))), apply_to = function)
#include "WhisperKernelPath.inc"
#pragma clang attribute pop
