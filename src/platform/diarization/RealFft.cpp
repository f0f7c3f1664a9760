/*
 * Computes the spectrum of size real samples by treating even and odd samples as the real and
 * imaginary parts of a half-length complex sequence, transforming that with an iterative radix-2
 * FFT, and then separating the two halves. The constructor precomputes the bit-reversal order and
 * both twiddle tables. forward writes the member buffer m_work, so two calls on one instance must
 * not overlap.
 */
#include "RealFft.h"

#include <cmath>
#include <stdexcept>

RealFft::RealFft(std::size_t size)
    : m_size(size)
    , m_half(size / 2)
{
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument("RealFft size must be a power of two of at least 4");
    m_bitReverse.resize(m_half);
    std::size_t bits = 0;
    // bits is log2 of the half length. For size 16 the half is 8 and bits is 3, so index 1 (001)
    // maps to 4 (100).
    while ((std::size_t(1) << bits) < m_half)
        ++bits;
    for (std::size_t i = 0; i < m_half; ++i) {
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            if (i & (std::size_t(1) << b))
                r |= std::size_t(1) << (bits - 1 - b);
        m_bitReverse[i] = r;
    }
    // Butterflies only read j·step below half/2, so half/2 + 1 entries cover them.
    m_twiddles.resize(m_half / 2 + 1);
    for (std::size_t k = 0; k < m_twiddles.size(); ++k)
        m_twiddles[k] = std::polar(1.0f, float(-2.0 * M_PI * double(k) / double(m_half)));
    m_postTwiddles.resize(m_half + 1);
    for (std::size_t k = 0; k <= m_half; ++k)
        m_postTwiddles[k] = std::polar(1.0f, float(-2.0 * M_PI * double(k) / double(m_size)));
    m_work.resize(m_half);
}

void RealFft::forward(const float* in, std::complex<float>* out)
{
    // Pack even samples as real and odd samples as imaginary parts, in bit-reversed order.
    for (std::size_t i = 0; i < m_half; ++i)
        m_work[m_bitReverse[i]] = {in[2 * i], in[2 * i + 1]};

    for (std::size_t len = 2; len <= m_half; len <<= 1) {
        const std::size_t step = m_half / len;
        const std::size_t halfLen = len / 2;
        for (std::size_t start = 0; start < m_half; start += len) {
            for (std::size_t j = 0; j < halfLen; ++j) {
                const std::complex<float> w = m_twiddles[j * step];
                const std::complex<float> a = m_work[start + j];
                const std::complex<float> b = m_work[start + j + halfLen] * w;
                m_work[start + j] = a + b;
                m_work[start + j + halfLen] = a - b;
            }
        }
    }

    // Split the packed transform into the spectrum of the real sequence.
    for (std::size_t k = 0; k <= m_half; ++k) {
        // Z[half] wraps round to Z[0]. For k = 0 the output is Re Z0 + Im Z0, the sum of all
        // samples; for k = half the twiddle is -1, which gives the even sum minus the odd sum.
        const std::complex<float> zk = m_work[k == m_half ? 0 : k];
        const std::complex<float> zn = std::conj(m_work[k == 0 ? 0 : m_half - k]);
        const std::complex<float> even = 0.5f * (zk + zn);
        const std::complex<float> odd = std::complex<float>(0, -0.5f) * (zk - zn);
        out[k] = even + m_postTwiddles[k] * odd;
    }
}
