#include "WhisperMelFrontEnd.h"

#include "WhisperKernels.h"

#include <algorithm>
#include <cmath>

WhisperMelFrontEnd::WhisperMelFrontEnd(std::vector<float> filters, int nMels)
    : m_filters(std::move(filters))
    , m_basis(size_t(kFftSize) * 2 * kBins)
    , m_filtersT(size_t(kBins) * size_t(nMels))
    , m_nMels(nMels)
{
    for (int m = 0; m < nMels; ++m)
        for (int k = 0; k < kBins; ++k)
            m_filtersT[size_t(k) * size_t(nMels) + size_t(m)] = m_filters[size_t(m) * kBins + size_t(k)];
    // The DFT as one matrix product: 400-point frames are too short for an FFT to pay off
    // against a blocked product, and this keeps the front end free of another library. The
    // products are the engine's own tiled ones, not sgemm: each value is summed in a fixed
    // order whatever the number of threads, so the front end gives the same bits on any
    // machine (sgemm splits its sums by thread count).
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
    std::vector<float> mel;
    Scratch scratch;
    const int frames = compute(samples, mel, scratch);
    if (frameCount)
        *frameCount = frames;
    return mel;
}

int WhisperMelFrontEnd::compute(std::span<const float> samples, std::vector<float>& mel, Scratch& scratch) const
{
    const long length = long(samples.size()) + kWindowSamples;
    const int frames = int(length / kHop);
    auto sampleAt = [&](long i) -> float {
        if (i < 0)
            i = -i;  // reflect without repeating the edge
        else if (i >= length)
            i = 2 * (length - 1) - i;
        return i < long(samples.size()) ? samples[size_t(i)] : 0.0f;
    };

    const size_t count = size_t(m_nMels) * size_t(frames);
    if (mel.size() < count)
        mel.resize(count);
    // Frames that start past the audio see only the appended silence: their power is 0, its
    // logarithm that of the floor.
    const int audioFrames = std::min(frames, int((long(samples.size()) + kFftSize / 2 + kHop - 1) / kHop));
    const float silence = std::log10(1e-10f);
    for (int m = 0; m < m_nMels; ++m)
        std::fill(mel.begin() + long(m) * frames + audioFrames, mel.begin() + long(m + 1) * frames, silence);
    constexpr int kBlock = 512;
    const size_t blockFrames = size_t(std::min(kBlock, std::max(audioFrames, 1)));
    scratch.frames.resize(std::max(scratch.frames.size(), blockFrames * kFftSize));
    scratch.spectrum.resize(std::max(scratch.spectrum.size(), blockFrames * 2 * kBins));
    scratch.power.resize(std::max(scratch.power.size(), blockFrames * kBins));
    scratch.mel.resize(std::max(scratch.mel.size(), blockFrames * size_t(m_nMels)));
    float* frameBlock = scratch.frames.data();
    float* spectrum = scratch.spectrum.data();
    float* power = scratch.power.data();
    float* melBlock = scratch.mel.data();
    for (int f0 = 0; f0 < audioFrames; f0 += kBlock) {
        const int count = std::min(kBlock, audioFrames - f0);
        for (int f = 0; f < count; ++f) {
            const long start = long(f0 + f) * kHop - kFftSize / 2;
            float* row = frameBlock + size_t(f) * kFftSize;
            if (start >= 0 && start + kFftSize <= long(samples.size())) {
                std::copy_n(samples.data() + start, kFftSize, row);
            } else {
                for (int n = 0; n < kFftSize; ++n)
                    row[n] = sampleAt(start + n);
            }
        }
        WhisperKernels::linearTransposed(frameBlock, count, kFftSize, m_basis.data(), 2 * kBins, nullptr, spectrum);
        for (size_t i = 0; i < size_t(count) * kBins; ++i) {
            const float re = spectrum[2 * i], im = spectrum[2 * i + 1];
            power[i] = re * re + im * im;
        }
        // mel[:, f0 .. f0+count) = log10(filters · powerᵀ)
        WhisperKernels::linearTransposed(power, count, kBins, m_filtersT.data(), m_nMels, nullptr, melBlock);
        for (int f = 0; f < count; ++f)
            for (int m = 0; m < m_nMels; ++m)
                mel[size_t(m) * size_t(frames) + size_t(f0 + f)] =
                    std::log10(std::max(melBlock[size_t(f) * size_t(m_nMels) + size_t(m)], 1e-10f));
    }

    float maxLog = -1e30f;
    for (size_t i = 0; i < count; ++i)
        maxLog = std::max(maxLog, mel[i]);
    const float floor = maxLog - 8.0f;
    for (size_t i = 0; i < count; ++i)
        mel[i] = (std::max(mel[i], floor) + 4.0f) / 4.0f;
    return frames;
}
