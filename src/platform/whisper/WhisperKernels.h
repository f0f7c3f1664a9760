#pragma once

#include "WhisperModel.h"

#include <cstddef>

// The numeric building blocks of the encoder and decoder. Matrix products go to OpenBLAS
// (sgemv for a single row); the element-wise parts are written so the compiler vectorises them.
namespace WhisperKernels {

// y[rows × out] = x[rows × in]·Wᵀ + b; with accumulate, y += x·Wᵀ + b.
void linear(const float* x, int rows, const WhisperModel::Linear& layer, float* y, bool accumulate = false);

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
