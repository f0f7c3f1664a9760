/*
 * Synthesizes rough speech at 16 kHz for the diarization benchmarks. `speak` appends one voice's
 * syllables: sometimes a burst of filtered noise, then a vowel made from a pulse train sent
 * through three cascaded resonators tuned to that vowel's formants, sometimes followed by silence.
 * `generate` strings such speech into turns of random length by changing speakers, with a silent
 * gap after each turn, and records where each turn starts and ends. Both append to the caller's
 * sample vector and trim it to the exact requested length. Both draw on the one generator seeded
 * in the constructor, so the same seed and calls yield the same audio.
 */
#include "MeetingSynthesizer.h"

#include <cmath>

namespace {

constexpr double kRate = 16000.0;

// Two-pole resonator at a centre frequency with a bandwidth, unity gain near its peak.
struct Resonator {
    // `y1` and `y2` hold the last two outputs and persist across `tune`, so a vowel's resonators
    // keep ringing from the previous one.
    double a1 = 0, a2 = 0, gain = 1, y1 = 0, y2 = 0;
    void tune(double hz, double bandwidth)
    {
        // The pole radius comes from the bandwidth: 90 Hz gives r = exp(−π·90/16000) ≈ 0.9825, so
        // the input gain 1 − r is about 0.0175.
        const double r = std::exp(-M_PI * bandwidth / kRate);
        a1 = 2 * r * std::cos(2 * M_PI * hz / kRate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double step(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// F1, F2, F3 of a few vowels of an adult male voice.
constexpr double kVowels[][3] = {
    {730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {660, 1720, 2410},
    {570, 840, 2410},  {300, 870, 2240},  {440, 1020, 2240}, {490, 1350, 1690},
};

}  // namespace

MeetingSynthesizer::MeetingSynthesizer(std::uint32_t seed)
    : m_random(seed)
{
}

void MeetingSynthesizer::speak(const Voice& voice, double seconds, std::vector<float>& samples)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    Resonator f1, f2, f3;
    // Measured from the current size, so speech is appended after whatever the vector already
    // holds.
    const std::size_t end = samples.size() + std::size_t(seconds * kRate);
    double phase = 0;
    while (samples.size() < end) {
        // A syllable: maybe a noisy consonant, then a vowel; sometimes a short gap after a word.
        if (unit(m_random) < 0.5) {
            Resonator fricative;
            fricative.tune(3500 + 2000 * unit(m_random), 1500);
            const std::size_t n = std::size_t((0.04 + 0.04 * unit(m_random)) * kRate);
            for (std::size_t i = 0; i < n && samples.size() < end; ++i)
                samples.push_back(float(0.6 * fricative.step(noise(m_random) * 0.3)));
        }
        // `unit` lies in [0, 1), so the index picks one of the eight rows.
        const double* vowel = kVowels[std::size_t(unit(m_random) * 8) % 8];
        f1.tune(vowel[0] * voice.formantScale, 90);
        f2.tune(vowel[1] * voice.formantScale, 110);
        f3.tune(vowel[2] * voice.formantScale, 170);
        // A vowel lasts 0.10 to 0.25 s, that is 1600 to 4000 samples.
        const std::size_t n = std::size_t((0.10 + 0.15 * unit(m_random)) * kRate);
        const double glide = 0.9 + 0.2 * unit(m_random);
        for (std::size_t i = 0; i < n && samples.size() < end; ++i) {
            const double progress = double(i) / double(n);
            // The pitch glides by 0.9 to 1.1, rises up to a tenth more mid-vowel and jitters by 1
            // %: 110 Hz with glide 1.0 peaks near 121 Hz.
            const double f0 = voice.pitchHz * (glide + 0.1 * std::sin(M_PI * progress)) * (1 + 0.01 * noise(m_random));
            // A unit pulse is emitted each time the phase wraps, about every 145 samples at 110
            // Hz.
            phase += f0 / kRate;
            double source = 0;
            if (phase >= 1) {
                phase -= 1;
                source = 1;
            }
            source += 0.02 * noise(m_random);
            const double envelope = std::sin(M_PI * progress);
            // The stages are scaled by 40, 4 and 4, since each resonator's input gain is only a
            // few hundredths for these bandwidths.
            const double v = f3.step(f2.step(f1.step(source * 40)) * 4) * 4;
            samples.push_back(float(0.15 * envelope * v));
        }
        if (unit(m_random) < 0.3)
            samples.insert(samples.end(), std::size_t((0.05 + 0.1 * unit(m_random)) * kRate), 0.0f);
    }
    // The gap insert can run past `end`; this trims the overshoot.
    samples.resize(end);
}

void MeetingSynthesizer::generate(const std::vector<Voice>& voices, double seconds, std::vector<float>& samples, std::vector<Turn>& turns,
                                  double minTurn, double maxTurn)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t end = samples.size() + std::size_t(seconds * kRate);
    int speaker = 0;
    while (samples.size() < end) {
        // Each turn lasts a uniform length in [minTurn, maxTurn).
        const double length = minTurn + (maxTurn - minTurn) * unit(m_random);
        const double start = double(samples.size()) / kRate;
        speak(voices[std::size_t(speaker)], length, samples);
        // The turn ends where its speech ends, before the gap that follows.
        turns.push_back({speaker, start, double(samples.size()) / kRate});
        samples.insert(samples.end(), std::size_t((0.2 + 0.8 * unit(m_random)) * kRate), 0.0f);
        // The next speaker is anyone but the current one.
        speaker = (speaker + 1 + int(unit(m_random) * double(voices.size() - 1))) % int(voices.size());
    }
    // Pads with silence or trims the last gap, so a recorded turn end can still lie past the end
    // of the samples.
    samples.resize(end, 0.0f);
}
