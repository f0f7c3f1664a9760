#pragma once

#include "RealFft.h"

#include <array>
#include <complex>
#include <vector>

// Short-time features of one 32 ms frame of 16 kHz audio, taken every 10 ms: the frame's level,
// mel-frequency cepstra (the spectral envelope: vocal tract) and the log pitch (voice height).
// The cepstra come twice: over the whole band, and over the telephone band alone (300-3400 Hz),
// for recordings that passed through a phone line, where the bands outside hold only the line's
// noise. How much of the frame's energy lies above the telephone band tells the two apart.
// The pitch of unvoiced frames is carried over from the last voiced frame, so that every frame
// has a full feature vector for the speaker models; this is why the analyzer has state and
// frames must be given in order.
class FrameAnalyzer {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kHop = 160;          // 10 ms
    static constexpr int kFrameLength = 512;  // 32 ms: two periods of a 70 Hz voice
    static constexpr int kCepstra = 12;       // c1..c12; c0 is loudness, not the speaker
    static constexpr int kFeatureDim = kCepstra + 1;
    // c13..c19 of the whole band: the finer detail of the envelope, which sets close voices apart
    // once a voice has a minute or so of speech to estimate them from.
    static constexpr int kFineCepstra = 7;

    struct Result {
        std::array<float, kFeatureDim> features{};
        std::array<float, kFeatureDim> phoneFeatures{};  // the cepstra of the telephone band, and the pitch
        std::array<float, kFineCepstra> fineCepstra{};    // the whole band's c13..c19
        float highBandDb = -120;  // energy above the telephone band relative to the energy in it
        float levelDb = -120;  // RMS level in dB relative to full scale
        bool voiced = false;
    };

    FrameAnalyzer();

    // frame: kFrameLength finite samples starting at a multiple of kHop.
    Result analyze(const float* frame);

    // Forget the carried pitch (start of a new recording).
    void reset();

private:
    static constexpr int kFftSize = 1024;  // zero-padded so the autocorrelation does not wrap
    static constexpr int kMelBands = 40;
    static constexpr int kMinLag = 40;   // 400 Hz
    static constexpr int kMaxLag = 228;  // 70 Hz

    struct MelBand {
        int firstBin = 0;
        std::vector<float> weights;
    };

    RealFft m_fft;
    std::vector<float> m_window;
    float m_windowPower = 0;
    std::vector<float> m_windowAutocorrelation;  // normalised to 1 at lag 0
    std::vector<MelBand> m_bands, m_phoneBands;
    std::vector<float> m_dct;  // (kCepstra + kFineCepstra) x kMelBands
    int m_phoneLowBin = 0, m_phoneHighBin = 0, m_highBin = 0;

    static std::vector<MelBand> melBands(double lowHz, double highHz);
    // c1..c12 into out, and c13..c19 into fineOut when given.
    void cepstra(const std::vector<MelBand>& bands, float* out, float* fineOut = nullptr) const;

    std::vector<float> m_buffer;
    std::vector<std::complex<float>> m_spectrum;
    std::vector<float> m_power;
    float m_lastLogPitch;
};
