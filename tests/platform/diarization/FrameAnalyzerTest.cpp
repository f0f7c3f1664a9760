#include "platform/diarization/FrameAnalyzer.h"

#include <gtest/gtest.h>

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

}  // namespace
