#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Forward FFT of a real sequence whose length is a power of two, done as a half-length complex
// radix-2 FFT. Small and allocation-free per call: frame analysis runs it twice per 10 ms frame.
class RealFft {
public:
    explicit RealFft(std::size_t size);

    std::size_t size() const { return m_size; }

    // in: size() samples; out: size()/2 + 1 bins (DC to Nyquist).
    void forward(const float* in, std::complex<float>* out);

private:
    std::size_t m_size;
    std::size_t m_half;
    std::vector<std::size_t> m_bitReverse;
    std::vector<std::complex<float>> m_twiddles;      // for the half-length complex FFT
    std::vector<std::complex<float>> m_postTwiddles;  // exp(-2πik/N) for splitting the result
    std::vector<std::complex<float>> m_work;
};
