#include "platform/diarization/GaussianStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

// The frame scorer keeps the inverse Cholesky factor in padded float columns for speed; at every
// size it supports, and on both sides of the padding's step, it must give the Gaussian's own
// log density.
namespace {

// The log density worked out plainly in double: solve L y = x - mean, then the usual formula.
double plainLogDensity(const GaussianStats& stats, const std::vector<float>& x)
{
    const int n = stats.dim();
    std::vector<double> lower = stats.covariance();
    double logDet = 0;
    EXPECT_TRUE(choleskyInPlace(lower, n, &logDet));
    const std::vector<double> mean = stats.mean();
    std::vector<double> y(static_cast<std::size_t>(n));
    double quad = 0;
    for (int i = 0; i < n; ++i) {
        double s = x[std::size_t(i)] - mean[std::size_t(i)];
        for (int k = 0; k < i; ++k)
            s -= lower[std::size_t(i) * n + k] * y[std::size_t(k)];
        y[std::size_t(i)] = s / lower[std::size_t(i) * n + i];
        quad += y[std::size_t(i)] * y[std::size_t(i)];
    }
    return -0.5 * (n * std::log(2 * M_PI) + logDet + quad);
}

TEST(GaussianScorerTest, ScoresFramesAsTheGaussianDoesAtEverySupportedSize)
{
    for (const int dim : {1, 13, 16, 17, 20, 32}) {
        SCOPED_TRACE(dim);
        // Correlated dimensions of unequal spread, as cepstra and a log pitch are.
        std::mt19937 random(std::uint32_t(dim) * 7919u);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        GaussianStats stats(dim);
        std::vector<float> frame(static_cast<std::size_t>(dim));
        const auto draw = [&] {
            float shared = normal(random);
            for (int i = 0; i < dim; ++i)
                frame[std::size_t(i)] = float(i + 1) * (normal(random) + 0.6f * shared) + float(i);
        };
        for (int f = 0; f < 400; ++f) {
            draw();
            stats.add(frame.data());
        }
        const GaussianScorer scorer(stats);
        for (int f = 0; f < 20; ++f) {
            draw();
            const double expected = plainLogDensity(stats, frame);
            EXPECT_NEAR(scorer.logLikelihood(frame.data()), expected, 1e-4 * std::fabs(expected) + 1e-3);
        }
    }
    EXPECT_THROW(GaussianScorer{GaussianStats(GaussianScorer::kMostDims + 1)}, std::invalid_argument);
}

}  // namespace
