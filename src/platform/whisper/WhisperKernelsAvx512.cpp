// The kernels for processors with AVX-512 (F, VL, BW, DQ): 16-float vectors in 32 registers.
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

#define LIRRA_PATH avx512
#define LIRRA_PATH_NAME "avx512"
#define LIRRA_PATH_VEC 16
#define LIRRA_PATH_WIDE 4
#define LIRRA_PATH_SCORE_ROWS 8
#define LIRRA_PATH_HALF 2
// Its tiles, in 32 registers, beat OpenBLAS's products on the encoder's shapes, its AVX-512
// kernels included (tiny's encoder on one Zen 5 core: 0.30 s of CPU, against 0.32 s with
// OpenBLAS's SkylakeX kernels and 0.42 s with its Haswell ones).
#define LIRRA_PATH_TILED true
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma,f16c"))), apply_to = function)
#include "WhisperKernelPath.inc"
#pragma clang attribute pop
