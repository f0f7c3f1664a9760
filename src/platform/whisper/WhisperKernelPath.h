#pragma once

#include "WhisperModel.h"

#include <cstddef>
#include <cstdint>

// The kernels that WhisperKernelPath.inc compiles once per instruction set, as a table of
// functions per set. WhisperKernels.cpp picks the table for this processor once, at start, and
// calls through it; each table's code may use every instruction of its set, so no other code
// may call into a table the processor cannot run. The arguments are those of the functions of
// the same names in WhisperKernels.h.
namespace WhisperKernels {

struct KernelPath {
    const char* name;
    int vectorWidth;  // floats per vector register
    int keyTileWidth;
    bool tiledProductsPreferred;
    void (*gemvRows16)(const uint16_t* w, int rows, int cols, const float* x, const float* bias, float* y);
    void (*gemvRows32)(const float* w, int rows, int cols, const float* x, const float* bias, float* y);
    void (*gemvInputMajor16)(const uint16_t* wt, int inputs, int cols, const float* a, float* y);
    void (*gemvInputMajor32)(const float* wt, int inputs, int cols, const float* a, float* y);
    void (*layerNorm)(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y);
    void (*biasLayerNorm)(float* x, int rows, int n, const float* bias, const WhisperModel::Norm& norm, float* y);
    void (*gelu)(float* x, size_t n);
    void (*biasGelu)(float* x, int rows, int n, const float* bias, const float* add);
    void (*softmaxRows)(float* x, int rows, int n);
    float (*softmaxInPlace)(float* s, int n);
    void (*linearTransposed32)(const float* x, int rows, int in, const float* wt, int out, const float* bias, float* y,
                               bool accumulate);
    void (*linearTransposed16)(const float* x, int rows, int in, const uint16_t* wt, int out, const float* bias,
                               float* y, bool accumulate);
    size_t (*attentionKeyStride)(int T);
    void (*selfAttention)(const float* q, const float* qBias, const float* keysT, const float* v, const float* vBias,
                          int T, int S, int heads, float scale, float* out);
    void (*toHalf)(const float* x, size_t n, uint16_t* out);
    void (*packKeyTiles)(const float* keys, size_t ld, int count, int D, uint16_t* tiles);
    void (*tileScores)(const float* q, const uint16_t* tiles, int count, int D, float scale, float* scores);
    void (*rowScores)(const float* q, const float* keys, int count, int D, float scale, float* scores);
    void (*weightedValues16)(const float* p, const uint16_t* values, int count, int D, float* out);
    void (*weightedValues32)(const float* p, const float* values, int count, int D, float* out);
    // at[c][r] = widened a[r][c] (row stride of at: ldat), and out[i] = widened a[i].
    void (*transposeHalf)(const uint16_t* a, int rows, int cols, float* at, size_t ldat);
    void (*widen)(const uint16_t* a, size_t n, float* out);
};

// SSE2, the x86-64 baseline (and any other processor): what every processor runs.
namespace portable {
extern const KernelPath table;
}
#if defined(__x86_64__)
// AVX2 with FMA and F16C (Haswell, Zen and later).
namespace avx2 {
extern const KernelPath table;
}
// AVX-512 F, VL, BW and DQ (Skylake-SP, Ice Lake, Zen 4 and later).
namespace avx512 {
extern const KernelPath table;
}
#endif

}  // namespace WhisperKernels
