#pragma once

#include <span>
#include <vector>

// Whisper's log-mel front end: 16 kHz mono, periodic Hann window of 400 samples, hop 160,
// power spectrum of the 201 bins through the model's mel filters, log10 with the floor at
// (maximum − 8), then (x + 4) / 4. Like the reference, the input gets 30 s of silence
// appended and is reflected at both ends, and the last frame is dropped.
class WhisperMelFrontEnd {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFftSize = 400;
    static constexpr int kHop = 160;
    static constexpr int kBins = 201;
    static constexpr int kWindowFrames = 3000;  // 30 s
    static constexpr int kWindowSamples = kWindowFrames * kHop;

    // filters: [nMels × 201] row-major, as stored in the model file.
    WhisperMelFrontEnd(std::vector<float> filters, int nMels);

    int melCount() const { return m_nMels; }

    // The buffers of one computation, kept by a caller that computes again and again (one per
    // thread: the front end itself is shared).
    struct Scratch {
        std::vector<float> frames, spectrum, power, mel;
    };

    // Log-mel of the samples followed by 30 s of zeros: [nMels × frames] row-major, where
    // frames = (samples + 480000) / 160. The first samples/160 frames hold the audio.
    std::vector<float> compute(std::span<const float> samples, int* frameCount) const;
    // The same into out (resized, never shrunk; every value written), with the scratch's buffers.
    // Returns the frame count.
    int compute(std::span<const float> samples, std::vector<float>& out, Scratch& scratch) const;

private:
    std::vector<float> m_filters;
    std::vector<float> m_basis;  // [400 × 402]: windowed cos, −sin per bin
    std::vector<float> m_filtersT;  // [201 × nMels]
    int m_nMels;
};
