/*
 * Checks RealFft's forward transform of random real input against a direct Fourier sum for sizes
 * 4, 16 and 1024, and that sizes 1000 and 2 are refused.
 */
#include "platform/diarization/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

TEST(RealFftTest, MatchesAPlainFourierTransform)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1, 1);
    for (std::size_t n : {std::size_t(4), std::size_t(16), std::size_t(1024)}) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float& v : x)
            v = value(random);
        RealFft fft(n);
        // A real input's spectrum is conjugate-symmetric, so only bins 0 to n/2 are asked for.
        std::vector<std::complex<float>> out(n / 2 + 1);
        fft.forward(x.data(), out.data());
        for (std::size_t k = 0; k <= n / 2; ++k) {
            std::complex<double> expected = 0;
            for (std::size_t t = 0; t < n; ++t)
                expected += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(k * t) / double(n));
            // Error grows with n; for n 1024 the tolerance is 0.032.
            EXPECT_NEAR(out[k].real(), expected.real(), 1e-3 * std::sqrt(double(n)));
            EXPECT_NEAR(out[k].imag(), expected.imag(), 1e-3 * std::sqrt(double(n)));
        }
    }
    EXPECT_THROW(RealFft(1000), std::invalid_argument);
    EXPECT_THROW(RealFft(2), std::invalid_argument);
}
