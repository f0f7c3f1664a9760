#include "WhisperCoreTypes.h"
#include "WhisperKernels.h"
#include "WhisperModelWriter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cblas.h>
#include <gtest/gtest.h>

// Each kernel is checked on every kernel path (instruction set) the test machine runs.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

TEST(WhisperKernelsTest, FastExpAndErfMatchTheLibrary)
{
    for (float x = -80.0f; x <= 80.0f; x += 0.37f) {
        const double want = std::exp(double(x));
        EXPECT_NEAR(WhisperKernels::fastExp(x) / want, 1.0, 1e-6) << x;
    }
    EXPECT_EQ(WhisperKernels::fastExp(-1e30f) < 1e-37f, true);
    EXPECT_TRUE(std::isfinite(WhisperKernels::fastExp(1e30f)));
    for (float x = -6.0f; x <= 6.0f; x += 0.013f)
        EXPECT_NEAR(WhisperKernels::fastErf(x), std::erf(double(x)), 5e-7) << x;
}

TEST(WhisperKernelsTest, GeluLayerNormAndSoftmaxMatchTheirDefinitions)
{
    // On every kernel path: each has its own vector code for these.
    forEachInstructionSet([](WhisperKernels::InstructionSet) {
        std::vector<float> x;
        for (int i = 0; i < 64; ++i)
            x.push_back(std::sin(i * 0.7f) * 5.0f);

        std::vector<float> g = x;
        WhisperKernels::gelu(g.data(), g.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(g[i], 0.5 * x[i] * (1.0 + std::erf(x[i] / std::sqrt(2.0))), 2e-6);

        // Two rows of 32 with gain and bias.
        std::vector<float> gain(32), bias(32), y(64);
        for (int i = 0; i < 32; ++i) {
            gain[size_t(i)] = 1.0f + 0.1f * i;
            bias[size_t(i)] = -0.5f + 0.01f * i;
        }
        WhisperKernels::layerNorm(x.data(), 2, 32, {gain.data(), bias.data()}, y.data());
        for (int r = 0; r < 2; ++r) {
            double mean = 0, var = 0;
            for (int i = 0; i < 32; ++i)
                mean += x[size_t(r * 32 + i)] / 32.0;
            for (int i = 0; i < 32; ++i)
                var += std::pow(x[size_t(r * 32 + i)] - mean, 2) / 32.0;
            for (int i = 0; i < 32; ++i) {
                const double want = (x[size_t(r * 32 + i)] - mean) / std::sqrt(var + 1e-5) * gain[size_t(i)] + bias[size_t(i)];
                EXPECT_NEAR(y[size_t(r * 32 + i)], want, 1e-5);
            }
        }

        std::vector<float> s = x;
        WhisperKernels::softmaxRows(s.data(), 2, 32);
        for (int r = 0; r < 2; ++r) {
            double z = 0;
            for (int i = 0; i < 32; ++i)
                z += std::exp(double(x[size_t(r * 32 + i)]));
            for (int i = 0; i < 32; ++i)
                EXPECT_NEAR(s[size_t(r * 32 + i)], std::exp(double(x[size_t(r * 32 + i)])) / z, 1e-6);
        }
    });
}

// The blocked attention against the plain formula, on shapes that reach every path: several
// row blocks with a partial last one, keys past a tile edge, heads of 64, 48 and 20 (whole
// tiles, single vectors, single columns), with and without biases.
TEST(WhisperKernelsTest, SelfAttentionMatchesThePlainFormula)
{
    forEachInstructionSet([](WhisperKernels::InstructionSet) {
        struct Shape {
            int T, S, heads;
            bool biases;
        };
        for (const Shape shape : {Shape{101, 128, 2, true}, Shape{50, 48, 1, false}, Shape{37, 40, 2, true}}) {
            const int T = shape.T, S = shape.S, H = shape.heads, D = S / H;
            const size_t ldk = WhisperKernels::attentionKeyStride(T);
            ASSERT_GE(ldk, size_t(T));
            const size_t n = size_t(T) * size_t(S), width = size_t(S);
            std::vector<float> q(n), k(n), v(n), qBias(width), vBias(width);
            for (size_t i = 0; i < q.size(); ++i) {
                q[i] = std::sin(float(i) * 0.37f) * 2.0f;
                k[i] = std::cos(float(i) * 0.11f) * 1.5f;
                v[i] = std::sin(float(i) * 0.05f + 1.0f);
            }
            for (int i = 0; i < S; ++i) {
                qBias[size_t(i)] = 0.3f * std::cos(float(i));
                vBias[size_t(i)] = 0.2f * std::sin(float(i));
            }
            // Padding columns hold NaN: the kernel may read them but must not let them through.
            std::vector<float> keysT(size_t(S) * ldk, NAN);
            for (int t = 0; t < T; ++t)
                for (int c = 0; c < S; ++c)
                    keysT[size_t(c) * ldk + size_t(t)] = k[size_t(t * S + c)];
            const float scale = 1.0f / std::sqrt(float(D));
            std::vector<float> out(n, NAN);
            WhisperKernels::selfAttention(q.data(), shape.biases ? qBias.data() : nullptr, keysT.data(), v.data(),
                                          shape.biases ? vBias.data() : nullptr, T, S, H, scale, out.data());

            double worst = 0;
            for (int h = 0; h < H; ++h) {
                for (int i = 0; i < T; ++i) {
                    std::vector<double> w(static_cast<size_t>(T));
                    double maxw = -INFINITY, z = 0;
                    for (int j = 0; j < T; ++j) {
                        double dot = 0;
                        for (int d = 0; d < D; ++d) {
                            const int c = h * D + d;
                            dot += (q[size_t(i * S + c)] + (shape.biases ? qBias[size_t(c)] : 0.0f)) * double(k[size_t(j * S + c)]);
                        }
                        w[size_t(j)] = dot * scale;
                        maxw = std::max(maxw, w[size_t(j)]);
                    }
                    for (double& x : w)
                        z += (x = std::exp(x - maxw));
                    for (int d = 0; d < D; ++d) {
                        const int c = h * D + d;
                        double want = shape.biases ? vBias[size_t(c)] : 0.0;
                        for (int j = 0; j < T; ++j)
                            want += w[size_t(j)] / z * v[size_t(j * S + c)];
                        const double diff = std::abs(double(out[size_t(i * S + c)]) - want);
                        worst = diff <= worst ? worst : diff;  // a NaN (an output never written) sticks
                    }
                }
            }
            EXPECT_LT(worst, 1e-5) << "T " << T << " S " << S << " heads " << H;
        }
    });
}

// The tiled product over transposed weights against the plain sum: a partial last row tile and
// row block, outputs as whole tiles, single vectors and single columns; with bias and
// accumulation, and without.
TEST(WhisperKernelsTest, TransposedProductMatchesThePlainSum)
{
    forEachInstructionSet([](WhisperKernels::InstructionSet) {
        struct Shape {
            int rows, in, out;
            bool bias, accumulate;
        };
        for (const Shape shape : {Shape{53, 37, 100, true, true}, Shape{13, 64, 40, false, false}}) {
            const int rows = shape.rows, in = shape.in, out = shape.out;
            std::vector<float> x(size_t(rows) * size_t(in)), w(size_t(out) * size_t(in)), bias(static_cast<size_t>(out));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin(float(i) * 0.13f);
            for (size_t i = 0; i < w.size(); ++i)
                w[i] = std::cos(float(i) * 0.29f) * 0.5f;
            for (size_t i = 0; i < bias.size(); ++i)
                bias[i] = 0.1f * float(i % 7);
            // Transposed with a row stride past the end of a row, as the attention keys are.
            const size_t ld = size_t(out) + 3;
            std::vector<float> wt(size_t(in) * ld, NAN);
            WhisperKernels::transpose(w.data(), out, in, wt.data(), ld);
            for (int o = 0; o < out; ++o)
                for (int i = 0; i < in; ++i)
                    ASSERT_EQ(wt[size_t(i) * ld + size_t(o)], w[size_t(o) * size_t(in) + size_t(i)]);
            std::vector<float> packed(size_t(in) * size_t(out));
            WhisperKernels::transpose(w.data(), out, in, packed.data(), size_t(out));

            std::vector<float> y(size_t(rows) * size_t(out));
            for (size_t i = 0; i < y.size(); ++i)
                y[i] = shape.accumulate ? float(i % 5) : NAN;
            const std::vector<float> before = y;
            WhisperKernels::linearTransposed(x.data(), rows, in, packed.data(), out, shape.bias ? bias.data() : nullptr,
                                             y.data(), shape.accumulate);
            double worst = 0;
            for (int r = 0; r < rows; ++r) {
                for (int o = 0; o < out; ++o) {
                    const size_t at = size_t(r) * size_t(out) + size_t(o);
                    double want = (shape.bias ? bias[size_t(o)] : 0.0) + (shape.accumulate ? before[at] : 0.0);
                    for (int i = 0; i < in; ++i)
                        want += double(x[size_t(r) * size_t(in) + size_t(i)]) * w[size_t(o) * size_t(in) + size_t(i)];
                    const double diff = std::abs(double(y[at]) - want);
                    worst = diff <= worst ? worst : diff;  // a NaN (an output never written) sticks
                }
            }
            EXPECT_LT(worst, 1e-5) << "rows " << rows << " in " << in << " out " << out;
        }
    });
}

TEST(WhisperKernelsTest, ParallelTasksRunEachTaskOnceAndReturnWhenAllAreDone)
{
    // Several callers at once (two transcriptions share the workers), at several thread
    // counts: every task runs exactly once and has finished when its call returns.
    for (int threads : {1, 2, 8}) {
        WhisperKernels::setThreadCount(threads);
        std::vector<std::thread> callers;
        std::atomic<int> failures{0};
        for (int c = 0; c < 4; ++c) {
            callers.emplace_back([&, c] {
                for (int round = 0; round < 200; ++round) {
                    const size_t tasks = size_t(1 + (round * 7 + c) % 40);
                    std::vector<std::atomic<int>> runs(tasks);
                    WhisperKernels::parallelTasks(tasks, [&](size_t t) { runs[t].fetch_add(1); });
                    for (auto& r : runs)
                        failures += r.load() != 1;
                }
            });
        }
        for (auto& t : callers)
            t.join();
        EXPECT_EQ(failures.load(), 0) << threads << " threads";
    }
    WhisperKernels::setThreadCount(0);
}

TEST(WhisperKernelsTest, BatchedMatrixVectorProductsMatchThePlainSum)
{
    forEachInstructionSet([](WhisperKernels::InstructionSet) {
        // f16 and f32 matrices in one batch, with bias and accumulation, on 1 and 8 threads.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        const int rows = 1000, cols = 72;
        std::vector<uint16_t> w16(size_t(rows) * cols);
        std::vector<float> w32(size_t(rows) * cols), x(cols), bias(rows), start(rows);
        for (auto& v : w16)
            v = WhisperModelWriter::floatToHalf(dist(rng));
        for (auto* vec : {&w32, &x, &bias, &start})
            for (float& v : *vec)
                v = dist(rng);
        std::vector<float> first;
        for (int threads : {1, 8}) {
            WhisperKernels::setThreadCount(threads);
            std::vector<float> a(rows), b = start;
            WhisperKernels::GemvJob jobs[2];
            jobs[0].w16 = w16.data();
            jobs[0].rows = rows;
            jobs[0].cols = cols;
            jobs[0].x = x.data();
            jobs[0].bias = bias.data();
            jobs[0].y = a.data();
            jobs[1].w32 = w32.data();
            jobs[1].rows = rows;
            jobs[1].cols = cols;
            jobs[1].x = x.data();
            jobs[1].y = b.data();
            jobs[1].accumulate = true;
            WhisperKernels::gemvBatch(jobs);
            for (int r = 0; r < rows; ++r) {
                double sa = bias[size_t(r)], sb = start[size_t(r)];
                for (int c = 0; c < cols; ++c) {
                    sa += double(WhisperKernels::halfToFloat(w16[size_t(r) * cols + size_t(c)])) * x[size_t(c)];
                    sb += double(w32[size_t(r) * cols + size_t(c)]) * x[size_t(c)];
                }
                ASSERT_NEAR(a[size_t(r)], sa, 1e-4) << "row " << r;
                ASSERT_NEAR(b[size_t(r)], sb, 1e-4) << "row " << r;
            }
            a.insert(a.end(), b.begin(), b.end());
            if (first.empty())
                first = a;
            else
                EXPECT_EQ(std::memcmp(first.data(), a.data(), a.size() * sizeof(float)), 0);
        }
        WhisperKernels::setThreadCount(0);
    });
}

namespace {

// A layer with random weights in f16 or f32, stored as W or as Wᵀ.
struct TestLayer {
    std::vector<float> w;  // W [out × in], the values the layer holds
    std::vector<float> stored32, bias;
    std::vector<uint16_t> stored16;
    WhisperModel::Linear layer;

    TestLayer(int in, int out, bool half, bool inputMajor, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        w.resize(size_t(in) * size_t(out));
        for (float& v : w)
            v = half ? WhisperKernels::halfToFloat(WhisperModelWriter::floatToHalf(dist(rng))) : dist(rng);
        bias.resize(size_t(out));
        for (float& v : bias)
            v = dist(rng);
        std::vector<float> stored(w.size());
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i)
                stored[inputMajor ? size_t(i) * size_t(out) + size_t(o) : size_t(o) * size_t(in) + size_t(i)] =
                    w[size_t(o) * size_t(in) + size_t(i)];
        layer.in = in;
        layer.out = out;
        layer.inputMajor = inputMajor;
        if (half) {
            for (float v : stored)
                stored16.push_back(WhisperModelWriter::floatToHalf(v));
            layer.weightF16 = stored16.data();
        } else {
            stored32 = stored;
            layer.weight = stored32.data();
        }
    }
};

}  // namespace

// product(), which the encoder and the decoder's cross-attention use: the plain sum for every
// shape, weight type and layout, with both kernels on every kernel path, and the same bits on
// 1, 2, 3 and 8 threads under every OpenBLAS core type (edges of blocks included: rows and
// outputs past a whole block). OpenBLAS's own core types are checked on the default path alone:
// what the paths add to its products (widening halves, the bias) is checked in the first run.
TEST(WhisperKernelsTest, ProductsMatchThePlainSumWithTheSameBitsOnAnyNumberOfThreads)
{
    const WhisperKernels::InstructionSet best = WhisperKernels::instructionSet();
    forEachOpenBlasCoreType([best](bool openBlasOnly) {
        forEachInstructionSet([&](WhisperKernels::InstructionSet set) {
            if (openBlasOnly && set != best)
                return;
            struct Shape {
                int rows, in, out;
                bool half, inputMajor, bias, accumulate;
            };
            const Shape shapes[] = {
                {400, 96, 200, true, false, true, false},  {1500, 48, 384, false, false, false, true},
                {37, 64, 100, true, true, true, true},     {5, 40, 30, false, true, false, false},
                {1, 72, 300, false, false, true, true},    {3000, 24, 40, true, false, true, false},
            };
            std::mt19937 rng(11);
            std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
            for (const Shape& shape : shapes) {
                const TestLayer t(shape.in, shape.out, shape.half, shape.inputMajor, rng);
                std::vector<float> x(static_cast<size_t>(shape.rows) * size_t(shape.in)), start(static_cast<size_t>(shape.rows) * size_t(shape.out));
                for (float& v : x)
                    v = dist(rng);
                for (float& v : start)
                    v = dist(rng);
                for (const auto kernel : {WhisperKernels::ProductKernel::Blas, WhisperKernels::ProductKernel::Tiled}) {
                    // OpenBLAS's products are the same on every path (but for the widening of halves,
                    // checked exactly on each): on the default path alone.
                    if ((openBlasOnly && kernel != WhisperKernels::ProductKernel::Blas)
                        || (kernel == WhisperKernels::ProductKernel::Blas && set != best))
                        continue;
                    WhisperKernels::setProductKernel(kernel);
                    const std::string what = "rows " + std::to_string(shape.rows) + " in " + std::to_string(shape.in) + " out "
                        + std::to_string(shape.out) + " kernel " + std::to_string(int(kernel));
                    std::vector<float> first;
                    for (int threads : {1, 2, 3, 8}) {
                        WhisperKernels::setThreadCount(threads);
                        std::vector<float> y = shape.accumulate ? start : std::vector<float>(start.size(), NAN);
                        std::vector<float> scratch;
                        WhisperKernels::product(x.data(), shape.rows, t.layer, shape.bias ? t.bias.data() : nullptr, y.data(),
                                                shape.accumulate, scratch);
                        if (first.empty()) {
                            double worst = 0;
                            for (int r = 0; r < shape.rows; ++r) {
                                for (int o = 0; o < shape.out; ++o) {
                                    const size_t at = size_t(r) * size_t(shape.out) + size_t(o);
                                    double want = (shape.bias ? t.bias[size_t(o)] : 0.0) + (shape.accumulate ? start[at] : 0.0);
                                    for (int i = 0; i < shape.in; ++i)
                                        want += double(x[size_t(r) * size_t(shape.in) + size_t(i)])
                                            * t.w[size_t(o) * size_t(shape.in) + size_t(i)];
                                    const double diff = std::abs(double(y[at]) - want);
                                    worst = diff <= worst ? worst : diff;  // a NaN (an output never written) sticks
                                }
                            }
                            EXPECT_LT(worst, 1e-4) << what;
                            first = y;
                        } else {
                            EXPECT_EQ(std::memcmp(first.data(), y.data(), y.size() * sizeof(float)), 0)
                                << what << ", " << threads << " threads";
                        }
                    }
                }
            }
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Automatic);
            WhisperKernels::setThreadCount(0);
        });
    });
}

// The decoder's per-head pieces against plain sums, for head sizes with and without a whole
// number of vectors: scores over packed f16 keys and over f32 rows, the softmax, the weighted
// values in f16 and f32, and the products over rows and over inputs.
TEST(WhisperKernelsTest, OneQueryKernelsMatchThePlainSums)
{
    forEachInstructionSet([](WhisperKernels::InstructionSet) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        auto half = [](float v) { return WhisperKernels::halfToFloat(WhisperModelWriter::floatToHalf(v)); };
        for (int D : {20, 64, 192}) {
            for (int count : {1, 7, 100, 1500}) {
                const std::string what = "D " + std::to_string(D) + " count " + std::to_string(count);
                std::vector<float> q(static_cast<size_t>(D)), keys(static_cast<size_t>(count) * size_t(D)), values(keys.size());
                for (auto* v : {&q, &keys, &values})
                    for (float& x : *v)
                        x = dist(rng);
                // Keys inside a wider matrix (row stride 3·D), as a head's columns of all keys.
                std::vector<float> wide(static_cast<size_t>(count) * size_t(3 * D));
                for (int j = 0; j < count; ++j)
                    for (int d = 0; d < D; ++d)
                        wide[size_t(j) * size_t(3 * D) + size_t(D + d)] = keys[size_t(j) * size_t(D) + size_t(d)];
                const int w = WhisperKernels::keyTileWidth();
                const int tiles = (count + w - 1) / w;
                std::vector<uint16_t> packed(static_cast<size_t>(tiles) * size_t(w) * size_t(D));
                WhisperKernels::packKeyTiles(wide.data() + D, size_t(3 * D), count, D, packed.data());
                std::vector<float> tileScores(static_cast<size_t>(tiles) * size_t(w)), rowScores(static_cast<size_t>(count));
                WhisperKernels::tileScores(q.data(), packed.data(), count, D, 0.125f, tileScores.data());
                WhisperKernels::rowScores(q.data(), keys.data(), count, D, 0.125f, rowScores.data());
                for (int j = 0; j < count; ++j) {
                    double exact = 0, rounded = 0;
                    for (int d = 0; d < D; ++d) {
                        exact += double(q[size_t(d)]) * keys[size_t(j) * size_t(D) + size_t(d)];
                        rounded += double(q[size_t(d)]) * half(keys[size_t(j) * size_t(D) + size_t(d)]);
                    }
                    ASSERT_NEAR(rowScores[size_t(j)], 0.125 * exact, 1e-5) << what;
                    ASSERT_NEAR(tileScores[size_t(j)], 0.125 * rounded, 1e-5) << what;
                }

                std::vector<float> p = rowScores;
                const float sum = WhisperKernels::softmaxInPlace(p.data(), count);
                double top = -1e30, z = 0;
                for (float s : rowScores)
                    top = std::max(top, double(s));
                for (int j = 0; j < count; ++j) {
                    ASSERT_NEAR(p[size_t(j)], std::exp(rowScores[size_t(j)] - top), 1e-6) << what;
                    z += std::exp(rowScores[size_t(j)] - top);
                }
                EXPECT_NEAR(sum, z, 1e-4 * z) << what;

                std::vector<uint16_t> values16;
                for (float v : values)
                    values16.push_back(WhisperModelWriter::floatToHalf(v));
                std::vector<float> o32(static_cast<size_t>(D)), o16(static_cast<size_t>(D));
                WhisperKernels::weightedValues(p.data(), values.data(), count, D, o32.data());
                WhisperKernels::weightedValues(p.data(), values16.data(), count, D, o16.data());
                for (int d = 0; d < D; ++d) {
                    double exact = 0, rounded = 0;
                    for (int j = 0; j < count; ++j) {
                        exact += double(p[size_t(j)]) * values[size_t(j) * size_t(D) + size_t(d)];
                        rounded += double(p[size_t(j)]) * half(values[size_t(j) * size_t(D) + size_t(d)]);
                    }
                    ASSERT_NEAR(o32[size_t(d)], exact, 1e-4) << what;
                    ASSERT_NEAR(o16[size_t(d)], rounded, 1e-4) << what;
                }
            }

            // Rows and inputs of one head: y = W·x over D rows of S, and y += Wᵀ-slice·a.
            const int S = 3 * D + 5;
            for (bool halfWeights : {false, true}) {
                const TestLayer rows(S, D, halfWeights, false, rng), inputs(D, S, halfWeights, true, rng);
                std::vector<float> x(static_cast<size_t>(S)), a(static_cast<size_t>(D)), y(static_cast<size_t>(D)), acc(static_cast<size_t>(S));
                for (auto* v : {&x, &a, &acc})
                    for (float& e : *v)
                        e = dist(rng);
                const std::vector<float> accStart = acc;
                WhisperKernels::gemvRows(rows.layer.weightF16, rows.layer.weight, D, S, x.data(), rows.bias.data(), y.data());
                WhisperKernels::gemvInputMajor(inputs.layer.weightF16, inputs.layer.weight, D, S, a.data(), acc.data());
                for (int r = 0; r < D; ++r) {
                    double want = rows.bias[size_t(r)];
                    for (int c = 0; c < S; ++c)
                        want += double(rows.w[size_t(r) * size_t(S) + size_t(c)]) * x[size_t(c)];
                    ASSERT_NEAR(y[size_t(r)], want, 1e-4) << "rows, D " << D;
                }
                for (int c = 0; c < S; ++c) {
                    double want = accStart[size_t(c)];
                    for (int i = 0; i < D; ++i)
                        want += double(inputs.w[size_t(c) * size_t(D) + size_t(i)]) * a[size_t(i)];
                    ASSERT_NEAR(acc[size_t(c)], want, 1e-4) << "inputs, D " << D;
                }
            }
        }
    });
}

// The widest path the processor runs is the one in use, and a test can choose another only if
// the processor runs it. (Which one that is depends on the machine; that the choice follows
// the processor does not.)
TEST(WhisperKernelsTest, TheWidestPathTheProcessorRunsIsChosen)
{
    using WhisperKernels::InstructionSet;
    EXPECT_TRUE(WhisperKernels::supports(InstructionSet::Portable));
    if (WhisperKernels::supports(InstructionSet::Avx512))
        EXPECT_TRUE(WhisperKernels::supports(InstructionSet::Avx2));
    const InstructionSet widest = WhisperKernels::supports(InstructionSet::Avx512) ? InstructionSet::Avx512
        : WhisperKernels::supports(InstructionSet::Avx2)                           ? InstructionSet::Avx2
                                                                                   : InstructionSet::Portable;
    EXPECT_EQ(WhisperKernels::instructionSet(), widest);
    // Products over many rows: the tiled kernel with 32 vector registers, OpenBLAS with fewer.
    EXPECT_EQ(WhisperKernels::tiledProductsPreferred(), widest == InstructionSet::Avx512);
    for (const InstructionSet set : {InstructionSet::Portable, InstructionSet::Avx2, InstructionSet::Avx512}) {
        EXPECT_EQ(WhisperKernels::setInstructionSet(set), WhisperKernels::supports(set));
        EXPECT_EQ(WhisperKernels::instructionSet(), WhisperKernels::supports(set) ? set : InstructionSet::Portable)
            << WhisperKernels::instructionSetName(set);
        WhisperKernels::setInstructionSet(InstructionSet::Portable);
    }
    WhisperKernels::resetInstructionSet();
    EXPECT_EQ(WhisperKernels::instructionSet(), widest);
}

// Weights are widened from half precision by each path's own instructions (F16C, AVX-512) or
// code, and attention keys and values narrowed to it: every one of the 65536 halves, and
// floats of every kind (ties, subnormals, overflow), convert exactly as the scalar converters.
TEST(WhisperKernelsTest, EveryPathConvertsHalvesExactly)
{
    std::vector<uint16_t> halves(65536 + 5);  // a tail past whole vectors
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = uint16_t(i);
    std::vector<float> floats;
    std::mt19937 rng(8);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, 4);
        floats.push_back(f);
    }
    for (uint32_t h = 0; h < 0x7c00; h += 7) {
        // Halfway between two neighbouring halves, and just either side: the rounding cases.
        const float lo = WhisperKernels::halfToFloat(uint16_t(h)), hi = WhisperKernels::halfToFloat(uint16_t(h + 1));
        const float mid = lo + (hi - lo) / 2;
        floats.insert(floats.end(), {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f), -mid});
    }
    floats.insert(floats.end(), {65504.0f, 65520.0f, 65519.99f, 1e-8f, 3e-8f, 5.96e-8f, 0.0f, -0.0f, INFINITY, -INFINITY, NAN});
    auto sameFloat = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0;
    };
    auto sameHalf = [](uint16_t a, uint16_t b) {
        const bool nanA = (a & 0x7c00) == 0x7c00 && (a & 0x3ff), nanB = (b & 0x7c00) == 0x7c00 && (b & 0x3ff);
        return (nanA && nanB) || a == b;
    };
    forEachInstructionSet([&](WhisperKernels::InstructionSet) {
        std::vector<float> widened(halves.size());
        WhisperKernels::widen(halves.data(), halves.size(), widened.data());
        for (size_t i = 0; i < halves.size(); ++i)
            ASSERT_TRUE(sameFloat(widened[i], WhisperKernels::halfToFloat(halves[i]))) << "half " << std::hex << halves[i];
        std::vector<uint16_t> narrowed(floats.size());
        WhisperKernels::toHalf(floats.data(), floats.size(), narrowed.data());
        for (size_t i = 0; i < floats.size(); ++i)
            ASSERT_TRUE(sameHalf(narrowed[i], WhisperKernels::floatToHalf(floats[i])))
                << "float " << floats[i] << ": " << narrowed[i] << " for " << WhisperKernels::floatToHalf(floats[i]);
    });
}

// OpenBLAS is opened on the engine's first product and picks its kernels by the processor then;
// Debian's version takes its AVX2 ones on processors with AVX-512 newer than it knows, so the
// engine asks for its AVX-512 kernels there, before the first product, unless the user chose a
// core type. Each case is a process of its own, as OpenBLAS chooses once.
TEST(WhisperKernelsTest, OpenBlasIsAskedForItsAvx512KernelsUnlessTheUserChose)
{
    const char* kChild = "LIRRA_WHISPER_OPENBLAS_CHILD";
    if (qEnvironmentVariableIsSet(kChild)) {
        // The child: what OpenBLAS took, once it is open.
        const QByteArray asked = qgetenv("OPENBLAS_CORETYPE");
        std::vector<float> a(16, 1.0f), b(16, 1.0f), c(16);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 4, 4, 4, 1.0f, a.data(), 4, b.data(), 4, 0.0f, c.data(), 4);
        std::printf("asked <%s> core <%s>\n", asked.constData(), openblas_get_corename());
        return;
    }
    auto run = [&](const char* userChoice) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OPENBLAS_CORETYPE"));
        if (userChoice)
            env.insert(QStringLiteral("OPENBLAS_CORETYPE"), QString::fromLatin1(userChoice));
        env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WhisperKernelsTest.OpenBlasIsAskedForItsAvx512KernelsUnlessTheUserChose")});
        EXPECT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QRegularExpression line(QStringLiteral("asked <([^>]*)> core <([^>]*)>"));
        const auto match = line.match(out);
        EXPECT_TRUE(match.hasMatch()) << out.toStdString();
        return std::pair{match.captured(1), match.captured(2)};
    };
    const bool avx512 = WhisperKernels::supports(WhisperKernels::InstructionSet::Avx512)
        && __builtin_cpu_supports("avx512cd");
    const auto [asked, core] = run(nullptr);
    if (avx512) {
        EXPECT_EQ(asked, QStringLiteral("SkylakeX"));
        EXPECT_EQ(core, QStringLiteral("SkylakeX"));
    } else {
        EXPECT_EQ(asked, QString()) << "the variable is set only where there are AVX-512 kernels to ask for";
    }
    // A core type the user set is theirs (one every x86-64 processor runs).
    const auto [userAsked, userCore] = run("Prescott");
    EXPECT_EQ(userAsked, QStringLiteral("Prescott"));
    EXPECT_EQ(userCore, QStringLiteral("Prescott"));
}
