/*
 * Turns one frame into speaker features. The frame is windowed and zero-padded to 1024 points, and
 * one FFT gives the power spectrum. From that spectrum come the mel cepstra over two band sets and
 * the high-band ratio. A second FFT of the mirrored power spectrum gives the autocorrelation, from
 * which the pitch is found. The constructor precomputes the window, its autocorrelation, the band
 * weights and the DCT rows. analyze() reuses the member scratch buffers and updates
 * m_lastLogPitch, so calls on one analyzer must not overlap.
 */
#include "FrameAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace {

// Natural log of Hz, as written at the end of analyze(); it is used until the first voiced frame
// and again after reset().
constexpr float kDefaultLogPitch = 5.0f;  // about 150 Hz, between typical low and high voices
// The best normalised autocorrelation in the pitch range must exceed this for the frame to count
// as voiced.
constexpr float kVoicingThreshold = 0.45f;
// Frames at or below this level skip the pitch search and keep the carried pitch.
constexpr float kVoicedMinLevelDb = -50.0f;

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

FrameAnalyzer::FrameAnalyzer()
    : m_fft(kFftSize)
    , m_buffer(kFftSize, 0.0f)
    , m_spectrum(kFftSize / 2 + 1)
    , m_power(kFftSize, 0.0f)
    , m_lastLogPitch(kDefaultLogPitch)
{
    // A Hann window sampled at half-sample offsets, so no tap is zero. Its mean square (about
    // 0.375) lets analyze() report the level of the unwindowed signal.
    m_window.resize(kFrameLength);
    for (int i = 0; i < kFrameLength; ++i) {
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / kFrameLength));
        m_windowPower += m_window[i] * m_window[i];
    }
    m_windowPower /= kFrameLength;

    // The window's own autocorrelation: dividing by it undoes the taper's fall-off with lag.
    m_windowAutocorrelation.resize(kMaxLag + 2);
    double r0 = 0;
    for (int i = 0; i < kFrameLength; ++i)
        r0 += double(m_window[i]) * m_window[i];
    // This runs to kMaxLag + 1 because the peak interpolation reads the lag after kMaxLag.
    for (int lag = 0; lag < int(m_windowAutocorrelation.size()); ++lag) {
        double r = 0;
        for (int i = 0; i + lag < kFrameLength; ++i)
            r += double(m_window[i]) * m_window[i + lag];
        m_windowAutocorrelation[lag] = float(r / r0);
    }

    m_bands = melBands(40.0, 7800.0);
    m_phoneBands = melBands(300.0, 3400.0);
    // Bin indexes at 15.625 Hz per bin: 300 Hz gives 19, 3400 Hz gives 218 and 3800 Hz gives 243.
    m_phoneLowBin = int(std::lround(300.0 * kFftSize / kSampleRate));
    m_phoneHighBin = int(std::lround(3400.0 * kFftSize / kSampleRate));
    m_highBin = int(std::lround(3800.0 * kFftSize / kSampleRate));

    // Row c holds cosine index c + 1, so c0 (loudness) is never computed. Rows 0..11 give c1..c12
    // and rows 12..18 give c13..c19.
    m_dct.resize((kCepstra + kFineCepstra) * kMelBands);
    for (int c = 0; c < kCepstra + kFineCepstra; ++c)
        for (int m = 0; m < kMelBands; ++m)
            m_dct[c * kMelBands + m] = float(std::sqrt(2.0 / kMelBands) * std::cos(M_PI * (c + 1) * (m + 0.5) / kMelBands));
}

std::vector<FrameAnalyzer::MelBand> FrameAnalyzer::melBands(double lowHz, double highHz)
{
    // Triangular mel bands on the FFT bins.
    std::vector<MelBand> bands;
    const double lowMel = hzToMel(lowHz), highMel = hzToMel(highHz);
    std::vector<double> edges(kMelBands + 2);
    for (int i = 0; i < kMelBands + 2; ++i)
        edges[i] = melToHz(lowMel + (highMel - lowMel) * i / (kMelBands + 1)) * kFftSize / kSampleRate;
    for (int b = 0; b < kMelBands; ++b) {
        MelBand band;
        const double lo = edges[b], mid = edges[b + 1], hi = edges[b + 2];
        band.firstBin = int(std::ceil(lo));
        for (int k = band.firstBin; k <= int(std::floor(hi)) && k <= kFftSize / 2; ++k) {
            // The 1e-9 floor avoids dividing by zero when two edges meet.
            const double w = k <= mid ? (k - lo) / std::max(mid - lo, 1e-9) : (hi - k) / std::max(hi - mid, 1e-9);
            band.weights.push_back(float(std::max(0.0, w)));
        }
        if (band.weights.empty()) {  // a band narrower than a bin takes the nearest bin
            band.firstBin = int(std::lround(mid));
            band.weights.push_back(1.0f);
        }
        bands.push_back(std::move(band));
    }
    return bands;
}

void FrameAnalyzer::cepstra(const std::vector<MelBand>& bands, float* out, float* fineOut) const
{
    std::array<float, kMelBands> logMel{};
    for (int b = 0; b < kMelBands; ++b) {
        const MelBand& band = bands[b];
        double e = 0;
        for (std::size_t j = 0; j < band.weights.size(); ++j)
            e += double(band.weights[j]) * m_power[band.firstBin + int(j)];
        // The 1e-10 keeps the log finite for a band with no energy.
        logMel[b] = float(std::log(e + 1e-10));
    }
    // Only the whole-band call passes fineOut, so only it computes rows 12..18.
    for (int c = 0; c < (fineOut ? kCepstra + kFineCepstra : kCepstra); ++c) {
        float s = 0;
        const float* row = &m_dct[c * kMelBands];
        for (int m = 0; m < kMelBands; ++m)
            s += row[m] * logMel[m];
        (c < kCepstra ? out[c] : fineOut[c - kCepstra]) = s;
    }
}

void FrameAnalyzer::reset()
{
    m_lastLogPitch = kDefaultLogPitch;
}

FrameAnalyzer::Result FrameAnalyzer::analyze(const float* frame)
{
    Result result;

    double energy = 0;
    for (int i = 0; i < kFrameLength; ++i) {
        const float v = frame[i] * m_window[i];
        m_buffer[i] = v;
        energy += double(v) * v;
    }
    std::fill(m_buffer.begin() + kFrameLength, m_buffer.end(), 0.0f);
    // Dividing by the window's mean square undoes the window's attenuation; the result is floored
    // at -120 dB.
    const double meanSquare = energy / kFrameLength / m_windowPower;
    result.levelDb = float(std::max(-120.0, 10.0 * std::log10(meanSquare + 1e-14)));

    m_fft.forward(m_buffer.data(), m_spectrum.data());
    for (int k = 0; k <= kFftSize / 2; ++k)
        m_power[k] = std::norm(m_spectrum[k]);

    // Cepstra of the log mel energies.
    cepstra(m_bands, result.features.data(), result.fineCepstra.data());
    cepstra(m_phoneBands, result.phoneFeatures.data());
    double inBand = 0, above = 0;
    for (int k = m_phoneLowBin; k <= m_phoneHighBin; ++k)
        inBand += m_power[k];
    for (int k = m_highBin; k <= kFftSize / 2; ++k)
        above += m_power[k];
    // A silent frame gives (1e-12)/(1e-12), which is 0 dB.
    result.highBandDb = float(std::clamp(10.0 * std::log10((above + 1e-12) / (inBand + 1e-12)), -120.0, 120.0));

    // Pitch from the autocorrelation, which is the transform of the (even) power spectrum.
    if (result.levelDb > kVoicedMinLevelDb) {
        // Mirroring bins 1..511 into 1023..513 makes the spectrum real and even, so its forward
        // transform is the circular autocorrelation. Because of the zero padding, this does not
        // wrap up to kMaxLag.
        for (int k = 1; k < kFftSize / 2; ++k)
            m_power[kFftSize - k] = m_power[k];
        m_fft.forward(m_power.data(), m_spectrum.data());
        const float r0 = m_spectrum[0].real();
        if (r0 > 0) {
            std::array<float, kMaxLag + 2> rho{};
            float best = 0;
            // Each value is divided by lag 0 and by the window's own autocorrelation, so a
            // steadily periodic frame scores near 1 at its period.
            for (int lag = kMinLag - 1; lag <= kMaxLag + 1; ++lag) {
                rho[lag] = m_spectrum[lag].real() / r0 / m_windowAutocorrelation[lag];
                if (lag >= kMinLag && lag <= kMaxLag)
                    best = std::max(best, rho[lag]);
            }
            if (best > kVoicingThreshold) {
                // The shortest lag with a peak close to the best one: multiples of the period
                // score about as high and would halve the pitch.
                for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
                    if (rho[lag] >= 0.85f * best && rho[lag] >= rho[lag - 1] && rho[lag] >= rho[lag + 1]) {
                        const float a = rho[lag - 1], b = rho[lag], c = rho[lag + 1];
                        const float denom = a - 2 * b + c;
                        // Parabolic peak offset: a=0.6, b=0.9, c=0.8 give denom=-0.4 and
                        // shift=0.25. At lag 100 that is 16000/100.25, about 159.6 Hz.
                        const float shift = std::fabs(denom) > 1e-9f ? std::clamp(0.5f * (a - c) / denom, -0.5f, 0.5f) : 0.0f;
                        m_lastLogPitch = float(std::log(double(kSampleRate) / (lag + shift)));
                        result.voiced = true;
                        break;
                    }
                }
            }
        }
    }
    // An unvoiced frame gets the last voiced pitch.
    result.features[kCepstra] = m_lastLogPitch;
    result.phoneFeatures[kCepstra] = m_lastLogPitch;
    return result;
}
