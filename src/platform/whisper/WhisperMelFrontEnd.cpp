#include "WhisperMelFrontEnd.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

WhisperMelFrontEnd::WhisperMelFrontEnd(std::vector<float> filters, int nMels)
    : m_filters(std::move(filters))
    , m_basis(size_t(kFftSize) * 2 * kBins)
    , m_nMels(nMels)
{
    // The DFT as one matrix product: 400-point frames are too short for an FFT to pay off
    // against a blocked sgemm, and this keeps the front end free of another library.
    for (int n = 0; n < kFftSize; ++n) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / kFftSize);
        for (int k = 0; k < kBins; ++k) {
            const double angle = 2.0 * M_PI * double((long(k) * n) % kFftSize) / kFftSize;
            m_basis[size_t(n) * 2 * kBins + 2 * k] = float(window * std::cos(angle));
            m_basis[size_t(n) * 2 * kBins + 2 * k + 1] = float(-window * std::sin(angle));
        }
    }
}

std::vector<float> WhisperMelFrontEnd::compute(std::span<const float> samples, int* frameCount) const
{
    const long length = long(samples.size()) + kWindowSamples;
    const int frames = int(length / kHop);
    if (frameCount)
        *frameCount = frames;
    auto sampleAt = [&](long i) -> float {
        if (i < 0)
            i = -i;  // reflect without repeating the edge
        else if (i >= length)
            i = 2 * (length - 1) - i;
        return i < long(samples.size()) ? samples[size_t(i)] : 0.0f;
    };

    std::vector<float> mel(size_t(m_nMels) * size_t(frames));
    constexpr int kBlock = 512;
    std::vector<float> frameBlock(size_t(kBlock) * kFftSize);
    std::vector<float> spectrum(size_t(kBlock) * 2 * kBins);
    std::vector<float> power(size_t(kBlock) * kBins);
    for (int f0 = 0; f0 < frames; f0 += kBlock) {
        const int count = std::min(kBlock, frames - f0);
        for (int f = 0; f < count; ++f) {
            const long start = long(f0 + f) * kHop - kFftSize / 2;
            float* row = frameBlock.data() + size_t(f) * kFftSize;
            if (start >= 0 && start + kFftSize <= long(samples.size())) {
                std::copy_n(samples.data() + start, kFftSize, row);
            } else {
                for (int n = 0; n < kFftSize; ++n)
                    row[n] = sampleAt(start + n);
            }
        }
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, count, 2 * kBins, kFftSize, 1.0f, frameBlock.data(),
                    kFftSize, m_basis.data(), 2 * kBins, 0.0f, spectrum.data(), 2 * kBins);
        for (size_t i = 0; i < size_t(count) * kBins; ++i) {
            const float re = spectrum[2 * i], im = spectrum[2 * i + 1];
            power[i] = re * re + im * im;
        }
        // mel[:, f0 .. f0+count) = filters · powerᵀ
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m_nMels, count, kBins, 1.0f, m_filters.data(), kBins,
                    power.data(), kBins, 0.0f, mel.data() + f0, frames);
    }

    float maxLog = -1e30f;
    for (float& v : mel) {
        v = std::log10(std::max(v, 1e-10f));
        maxLog = std::max(maxLog, v);
    }
    const float floor = maxLog - 8.0f;
    for (float& v : mel)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
    return mel;
}
