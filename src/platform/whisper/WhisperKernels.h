#pragma once

#include "WhisperModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The numeric building blocks of the encoder and decoder. Matrix products go to OpenBLAS
// (sgemv for a single row); the element-wise parts are written so the compiler vectorises them.
namespace WhisperKernels {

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

// exp(x) to about 2 ulp for the range a float can hold; branch-free so loops vectorise.
float fastExp(float x);

// The error function to within 5e-7 absolute (Abramowitz & Stegun 7.1.26, evaluated in float).
float fastErf(float x);

}  // namespace WhisperKernels
