#include "SpeechDialogue.h"
#include "platform/diarization/FrameAnalyzer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

// The analyzer's telephone-band view of a frame: it must tell audio that came through a phone
// line from full-band audio, and ignore what lies outside the band.
namespace {

std::vector<float> tones(const std::vector<double>& hz, std::size_t length)
{
    std::vector<float> out(length, 0.0f);
    for (double f : hz)
        for (std::size_t i = 0; i < length; ++i)
            out[i] += float(0.1 * std::sin(2 * M_PI * f * double(i) / FrameAnalyzer::kSampleRate));
    return out;
}

TEST(FrameAnalyzerTest, MeasuresTheEnergyAboveTheTelephoneBand)
{
    FrameAnalyzer analyzer;
    // White noise spreads its energy evenly: the band above 3.8 kHz holds about as much as the
    // telephone band.
    std::mt19937 random(7);
    std::normal_distribution<float> white(0.0f, 0.05f);
    std::vector<float> noise(FrameAnalyzer::kFrameLength);
    for (float& v : noise)
        v = white(random);
    EXPECT_GT(analyzer.analyze(noise.data()).highBandDb, -6.0f);

    // Voice-like harmonics inside the band only, as after a phone line.
    const auto phone = tones({200, 400, 600, 1000, 1800, 2600, 3200}, FrameAnalyzer::kFrameLength);
    EXPECT_LT(analyzer.analyze(phone.data()).highBandDb, -40.0f);
}

TEST(FrameAnalyzerTest, TelephoneBandFeaturesIgnoreWhatLiesOutsideTheBand)
{
    const std::vector<double> inBand = {250, 500, 750, 1250, 2100, 2900};
    auto plain = tones(inBand, FrameAnalyzer::kFrameLength);
    auto withHiss = inBand;
    withHiss.insert(withHiss.end(), {4800, 5600, 6400, 7200});
    const auto hissed = tones(withHiss, FrameAnalyzer::kFrameLength);

    FrameAnalyzer a, b;
    const auto r1 = a.analyze(plain.data());
    const auto r2 = b.analyze(hissed.data());
    double fullChange = 0, phoneChange = 0;
    for (int c = 0; c < FrameAnalyzer::kCepstra; ++c) {
        fullChange += std::fabs(r1.features[c] - r2.features[c]);
        phoneChange += std::fabs(r1.phoneFeatures[c] - r2.phoneFeatures[c]);
    }
    // The full-band cepstra see the added tones; the telephone band's barely move.
    EXPECT_GT(fullChange, 10 * phoneChange);
    EXPECT_LT(phoneChange, 0.5);
    EXPECT_EQ(r1.features[FrameAnalyzer::kCepstra], r1.phoneFeatures[FrameAnalyzer::kCepstra]);
}

TEST(FrameAnalyzerTest, FineCepstraCarryTheEnvelopeDetailTheFirstTwelveMiss)
{
    // The same noise with the ripple up and down: only the cepstrum of the ripple's own quefrency
    // should tell them apart, averaged over a second of frames.
    constexpr int quefrency = 15;
    constexpr int frames = 100;
    const std::size_t length = frames * FrameAnalyzer::kHop + FrameAnalyzer::kFrameLength;
    std::array<std::vector<float>, 2> audio = {noiseWithEnvelopeRipple(quefrency, 2.0, length, 11), noiseWithEnvelopeRipple(quefrency, -2.0, length, 11)};
    std::array<std::array<double, FrameAnalyzer::kCepstra + FrameAnalyzer::kFineCepstra>, 2> mean{};
    for (std::size_t v = 0; v < 2; ++v) {
        FrameAnalyzer analyzer;
        for (int f = 0; f < frames; ++f) {
            const auto r = analyzer.analyze(audio[v].data() + std::size_t(f) * FrameAnalyzer::kHop);
            for (int c = 0; c < FrameAnalyzer::kCepstra; ++c)
                mean[v][std::size_t(c)] += r.features[std::size_t(c)] / frames;
            for (int c = 0; c < FrameAnalyzer::kFineCepstra; ++c)
                mean[v][std::size_t(FrameAnalyzer::kCepstra + c)] += r.fineCepstra[std::size_t(c)] / frames;
        }
    }
    const auto apart = [&](int c) { return std::fabs(mean[0][std::size_t(c - 1)] - mean[1][std::size_t(c - 1)]); };
    double firstTwelve = 0;
    for (int c = 1; c <= FrameAnalyzer::kCepstra; ++c)
        firstTwelve = std::max(firstTwelve, apart(c));
    std::fprintf(stderr, "c%d apart by %.2f, c1..c12 by at most %.2f\n", quefrency, apart(quefrency), firstTwelve);
    EXPECT_GT(apart(quefrency), 2.0);
    EXPECT_GT(apart(quefrency), 5 * firstTwelve);
    for (int c = FrameAnalyzer::kCepstra + 1; c <= FrameAnalyzer::kCepstra + FrameAnalyzer::kFineCepstra; ++c)
        if (c != quefrency)
            EXPECT_LT(apart(c), apart(quefrency) / 3) << "c" << c;
}

}  // namespace
