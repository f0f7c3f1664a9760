#pragma once

#include "WhisperModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>

// The numeric building blocks of the encoder and decoder. Matrix products go to OpenBLAS
// (sgemv for a single row); the element-wise parts are written so the compiler vectorises them.
namespace WhisperKernels {

// IEEE half-precision bits to float (subnormals, infinities and NaN included).
float halfToFloat(uint16_t h);

// Threads for the engine's own loops and for OpenBLAS; the default is every core.
void setThreadCount(int threads);
int threadCount();

// Runs fn over [0, n) in up to threadCount() contiguous ranges of at least minChunk items, the
// first on the calling thread. Blocks until all are done.
void parallelFor(size_t n, size_t minChunk, const std::function<void(size_t begin, size_t end)>& fn);

// y[rows × out] = x[rows × in]·Wᵀ + b; with accumulate, y += x·Wᵀ + b.
void linear(const float* x, int rows, const WhisperModel::Linear& layer, float* y, bool accumulate = false);

// y[rows] = W·x (or y += W·x) for a row-major f16 matrix W [rows × cols] (IEEE half bits).
void gemvHalf(const uint16_t* w, int rows, int cols, const float* x, float* y, bool accumulate = false);

// Row-wise LayerNorm (eps 1e-5) with gain and bias.
void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y);

// GELU with the error function (not the tanh form), in place.
void gelu(float* x, size_t n);

// Numerically stable softmax of each row, in place.
void softmaxRows(float* x, int rows, int n);

// exp(x) to about 2 ulp for the range a float can hold; branch-free and inline so loops
// vectorise.
inline float fastExp(float x)
{
    x = std::min(std::max(x, -87.0f), 88.0f);
    // x = n·ln2 + r with |r| ≤ ln2/2; e^r by a degree-6 polynomial, 2^n through the exponent bits.
    const float n = std::nearbyint(x * 1.44269504088896341f);
    const float r = (x - n * 0.693145751953125f) - n * 1.428606765330187045e-06f;
    float p = 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const int32_t bits = (static_cast<int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return p * scale;
}

// The error function to within 5e-7 absolute (Abramowitz & Stegun 7.1.26, evaluated in float).
inline float fastErf(float x)
{
    const float a = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.3275911f * a);
    float poly = 1.061405429f;
    poly = poly * t - 1.453152027f;
    poly = poly * t + 1.421413741f;
    poly = poly * t - 0.284496736f;
    poly = poly * t + 0.254829592f;
    const float y = 1.0f - poly * t * fastExp(-a * a);
    return std::copysign(y, x);
}

}  // namespace WhisperKernels
