#pragma once

#include "WhisperModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The numeric building blocks of the encoder and decoder. Every result is the same on any
// number of threads: work is cut into blocks whose bounds depend on the shapes alone, each
// block is computed on one thread in one fixed order, and partial results are combined in a
// fixed order. OpenBLAS, which would cut its work by the thread count, runs single-threaded,
// one block per call. The element-wise parts are written so the compiler vectorises them.
//
// The library is built for the processors' common baseline; the kernels whose speed depends on
// the vector instructions are compiled once per instruction set (WhisperKernelPath.inc), and the
// widest one this processor runs is chosen once, at start. The paths differ in the order of
// their sums (and fused multiply-adds), not in what they compute: each stays within rounding of
// the exact result, and on one path every result is the same on any number of threads.
namespace WhisperKernels {

enum class InstructionSet {
    Portable,  // the x86-64 baseline (SSE2), or any other processor
    Avx2,  // AVX2 with FMA and F16C
    Avx512,  // AVX-512 F, VL, BW and DQ
};
// The set in use: the widest this processor runs, unless setInstructionSet() chose another.
InstructionSet instructionSet();
// Whether this processor (and its operating system) runs the set.
bool supports(InstructionSet set);
// Uses the set from now on, if this processor runs it (false, and nothing changes, if not): for
// tests and benchmarks that compare the paths on one machine. Only between transcriptions: the
// layouts of some buffers (attentionKeyStride, keyTileWidth) belong to the path.
bool setInstructionSet(InstructionSet set);
// Back to the widest set this processor runs.
void resetInstructionSet();
const char* instructionSetName(InstructionSet set);

// IEEE half-precision bits to float (subnormals, infinities and NaN included).
float halfToFloat(uint16_t h);
// Float to half, rounding to nearest even (as the published converter stores weights).
uint16_t floatToHalf(float value);
void toHalf(const float* x, size_t n, uint16_t* out);
// out[i] = halfToFloat(a[i]) for n halves, vectorised.
void widen(const uint16_t* a, size_t n, float* out);

// Threads for the engine's loops; the default (or 0) is every core.
void setThreadCount(int threads);
int threadCount();

// Runs fn over [0, n) in up to threadCount() contiguous ranges of at least minChunk items, the
// first on the calling thread. Blocks until all are done.
void parallelFor(size_t n, size_t minChunk, const std::function<void(size_t begin, size_t end)>& fn);

// Runs fn(task) for every task in [0, tasks), handed out one at a time to the calling thread
// and up to threadCount() − 1 workers. Returns once every task has finished; it waits only
// for tasks that have started, never for a worker that has not woken yet, so a loaded
// machine delays a short loop by little. Blocks until all are done.
void parallelTasks(size_t tasks, const std::function<void(size_t task)>& fn);

// y[rows × out] = x[rows × in]·Wᵀ + bias (y += … with accumulate) for a layer held in f32 or
// f16, in either layout; bias may be null. Blocks of fixed bounds on the workers: the tiled
// kernel where it is the faster, else OpenBLAS at one thread per block. scratch holds the
// widened weights between calls.
void product(const float* x, int rows, const WhisperModel::Linear& layer, const float* bias, float* y, bool accumulate,
             std::vector<float>& scratch);

// y[r] = W_r·x (+ bias[r]) for the rows of a row-major matrix, f16 (w16) or f32 (w32), on the
// calling thread.
void gemvRows(const uint16_t* w16, const float* w32, int rows, int cols, const float* x, const float* bias, float* y);
// y[c] += Σ_i a[i]·Wᵀ[i][c] over `inputs` rows of an input-major matrix (the weights of one
// input to every output in a row): a product split over its inputs, on the calling thread.
void gemvInputMajor(const uint16_t* w16, const float* w32, int inputs, int cols, const float* a, float* y);

// One matrix-vector product of a batch: y = W·x + bias, or y += W·x + bias with accumulate.
// W is row-major [rows × cols], either f16 (w16) or f32 (w32); bias may be null.
struct GemvJob {
    const uint16_t* w16 = nullptr;
    const float* w32 = nullptr;
    int rows = 0;
    int cols = 0;
    const float* x = nullptr;
    const float* bias = nullptr;
    float* y = nullptr;
    bool accumulate = false;
};
// Runs the jobs (independent of one another) in one pass over the workers: their rows are cut
// into fixed blocks handed out one at a time, so every core helps even with a few hundred
// rows and a core slowed by other work takes fewer. Each output is one row's dot product in a
// fixed order, so the results are bit-identical for every thread count.
void gemvBatch(std::span<const GemvJob> jobs);

// One query of one attention head, on the calling thread. Keys held for tileScores are packed
// by packKeyTiles in f16: tiles of keyTileWidth() keys, each [D × width], keys past the count 0.
int keyTileWidth();
void packKeyTiles(const float* keys, size_t ld, int count, int D, uint16_t* tiles);
// scores[j] = scale·q·k_j; scores has room for whole tiles (the values past count are junk).
void tileScores(const float* q, const uint16_t* tiles, int count, int D, float scale, float* scores);
// scores[j] = scale·q·k_j for f32 keys [count × D].
void rowScores(const float* q, const float* keys, int count, int D, float scale, float* scores);
// s[j] = exp(s[j] − max s); returns their sum.
float softmaxInPlace(float* s, int n);
// out[d] = Σ_j p[j]·v_j[d] for values [count × D], f16 or f32.
void weightedValues(const float* p, const uint16_t* values, int count, int D, float* out);
void weightedValues(const float* p, const float* values, int count, int D, float* out);

// Row-wise LayerNorm (eps 1e-5) with gain and bias.
void layerNorm(const float* x, int rows, int n, const WhisperModel::Norm& norm, float* y);

// GELU with the error function (not the tanh form), in place.
void gelu(float* x, size_t n);

// Numerically stable softmax of each row, in place.
void softmaxRows(float* x, int rows, int n);

// Whether linearTransposed beats OpenBLAS's sgemm on the path in use: with AVX-512 its tiles
// use the 32 vector registers; with AVX2 alone OpenBLAS's packed kernel is the faster.
bool tiledProductsPreferred();

// The kernel of product() over several rows: the faster one for the path in use (the default),
// or either of them whatever the CPU, so that both can be checked on any machine.
enum class ProductKernel { Automatic, Tiled, Blas };
void setProductKernel(ProductKernel kernel);

// at[c][r] = a[r][c] for a [rows × cols]; the rows of at are ldat apart (ldat ≥ rows).
void transpose(const float* a, int rows, int cols, float* at, size_t ldat);

// y[rows × out] = x[rows × in]·wt + bias (y += with accumulate), wt [in × out] being a layer's
// weights transposed, in f32 or f16; bias may be null. Runs on the worker pool in tiles handed out one at a
// time, which keeps all cores busy when some are slowed by other work.
void linearTransposed(const float* x, int rows, int in, const float* wt, int out, const float* bias, float* y,
                      bool accumulate = false);
void linearTransposed(const float* x, int rows, int in, const uint16_t* wt, int out, const float* bias, float* y,
                      bool accumulate = false);

// Row stride of the transposed keys selfAttention reads: T rounded up to its tile width.
size_t attentionKeyStride(int T);

// Multi-head self-attention of T positions over the state S = heads · D:
//   out[t][h·D + c] = Σ_j softmax_j(scale · q'_t · k_j) · (v[j][h·D + c] + vBias[h·D + c]),
// q'_t = q[t] + qBias over the head's D columns, k_j = column j of keysT. q, v and out are
// [T × S]; keysT is [S × attentionKeyStride(T)] (the columns past T are read, never used). The
// biases may be null; out may be q itself. Runs in parallel over (head, block of rows), each
// block's scores kept in cache from product through softmax to the weighted sum.
void selfAttention(const float* q, const float* qBias, const float* keysT, const float* v, const float* vBias, int T,
                   int S, int heads, float scale, float* out);

// x[r][i] = GELU(x[r][i] + bias[i]) (+ add[r][i] when add is given), in place; bias may be null.
void biasGelu(float* x, int rows, int n, const float* bias, const float* add = nullptr);

// x[r] += bias (when not null), then y[r] = LayerNorm(x[r]) as layerNorm does; y may be x.
void biasLayerNorm(float* x, int rows, int n, const float* bias, const WhisperModel::Norm& norm, float* y);

// exp(x) to about 2 ulp for the range a float can hold; branch-free and inline so loops
// vectorise.
inline float fastExp(float x)
{
    x = std::min(std::max(x, -87.0f), 88.0f);
    // x = n·ln2 + r with |r| ≤ ln2/2; e^r by a degree-6 polynomial, 2^n through the exponent bits.
    // n is rounded to the nearest integer (ties to even, as nearbyint) by adding and taking away
    // 1.5·2^23, which needs no SSE4.1 rounding instruction to vectorise: exact for |t| < 2^22.
    // Two statements: as one expression, the product could be fused into the sum and round
    // differently on processors with FMA.
    const float t = x * 1.44269504088896341f;
    const float shifted = t + 12582912.0f;
    const float n = shifted - 12582912.0f;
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
