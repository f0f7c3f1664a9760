#include "WhisperKernels.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace WhisperKernels {

float fastExp(float x)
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

float fastErf(float x)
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

void linear(const float* x, int rows, const WhisperModel::Linear& layer, float* y, bool accumulate)
{
    const int in = layer.in, out = layer.out;
    const float beta = accumulate ? 1.0f : 0.0f;
    if (rows == 1) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, out, in, 1.0f, layer.weight, in, x, 1, beta, y, 1);
    } else {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, out, in, 1.0f, x, in, layer.weight, in, beta, y, out);
    }
    if (layer.bias) {
        for (int r = 0; r < rows; ++r) {
            float* row = y + size_t(r) * size_t(out);
            for (int i = 0; i < out; ++i)
                row[i] += layer.bias[i];
        }
    }
}

void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y)
{
    for (int r = 0; r < rows; ++r) {
        const float* in = x + size_t(r) * size_t(n);
        float* out = y + size_t(r) * size_t(n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += in[i];
        const float mean = float(sum / n);
        double var = 0.0;
        for (int i = 0; i < n; ++i) {
            const float d = in[i] - mean;
            var += double(d) * d;
        }
        const float inv = float(1.0 / std::sqrt(var / n + 1e-5));
        for (int i = 0; i < n; ++i)
            out[i] = (in[i] - mean) * inv * norm.weight[i] + norm.bias[i];
    }
}

void gelu(float* x, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const float v = x[i];
        x[i] = 0.5f * v * (1.0f + fastErf(v * 0.70710678118654752f));
    }
}

void softmaxRows(float* x, int rows, int n)
{
    for (int r = 0; r < rows; ++r) {
        float* row = x + size_t(r) * size_t(n);
        float maxv = row[0];
        for (int i = 1; i < n; ++i)
            maxv = std::max(maxv, row[i]);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            row[i] = fastExp(row[i] - maxv);
            sum += row[i];
        }
        const float inv = 1.0f / sum;
        for (int i = 0; i < n; ++i)
            row[i] *= inv;
    }
}

}  // namespace WhisperKernels
