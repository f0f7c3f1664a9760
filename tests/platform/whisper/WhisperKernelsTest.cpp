#include "WhisperKernels.h"

#include <gtest/gtest.h>

#include <cmath>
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
}
