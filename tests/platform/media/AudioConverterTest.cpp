#include "../../audio/AudioTestSupport.h"
#include "platform/media/AudioConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using AudioTest::sine;

TEST(AudioConverter, CapacityIsTheRatioOfFramesTruncated)
{
    struct Case { double inRate, outRate; std::uint32_t frames, capacity; };
    for (const Case& c : {Case{48000, 16000, 4096, 1365}, Case{44100, 16000, 4096, 1486}, Case{16000, 16000, 4096, 4096},
                          Case{16000, 48000, 4096, 12288}, Case{48000, 16000, 2, 0}}) {
        auto conv = AudioConverter::create(AudioFormat::standardFloat(c.inRate, 1), AudioFormat::standardFloat(c.outRate, 1));
        ASSERT_TRUE(conv);
        EXPECT_EQ(conv->outputCapacity(c.frames), c.capacity) << c.inRate << " -> " << c.outRate;
    }
}

// Each source buffer goes in exactly once: over many buffers the output is the input's length
// at the new rate (nothing repeated, nothing lost beyond what the filter still holds) and a
// continuous sine stays a sine.
TEST(AudioConverter, FeedsEachBufferOnceAndKeepsTheSignalContinuous)
{
    auto conv = AudioConverter::create(AudioFormat::standardFloat(48000, 2), AudioFormat::standardFloat(16000, 1));
    ASSERT_TRUE(conv);
    std::vector<float> out;
    const int buffers = 30;
    for (int i = 0; i < buffers; ++i) {
        auto in = sine(48000, 2, 4096, 300, 0.5f, std::uint64_t(i) * 4096);
        auto o = conv->convert(*in);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->frameCapacity(), 1365u);
        EXPECT_LE(o->frameLength(), 1365u);
        EXPECT_EQ(o->format(), AudioFormat::standardFloat(16000, 1));
        const auto s = o->channelSamples(0);
        out.insert(out.end(), s.begin(), s.end());
    }
    if (auto rest = conv->drain()) {
        const auto s = rest->channelSamples(0);
        out.insert(out.end(), s.begin(), s.end());
    }
    EXPECT_NEAR(double(out.size()), buffers * 4096 / 3.0, 3.0);
    // Fit the expected sine at the filter's delay and check every sample after the start-up.
    const double w = 2 * M_PI * 300 / 16000;
    double bestErr = 1e9;
    for (int delay = 0; delay < 64; ++delay) {
        double err = 0;
        for (std::size_t i = 200; i + 200 < out.size(); ++i)
            err = std::max(err, std::abs(double(out[i]) - 0.5 * std::sin(w * double(int(i) - delay))));
        bestErr = std::min(bestErr, err);
    }
    EXPECT_LT(bestErr, 0.02);
}

TEST(AudioConverter, DownmixDoesNotAmplifyOrClip)
{
    auto conv = AudioConverter::create(AudioFormat::standardFloat(16000, 2), AudioFormat::standardFloat(16000, 1));
    ASSERT_TRUE(conv);
    auto in = sine(16000, 2, 4096, 200, 0.9f);
    auto out = conv->convert(*in);
    ASSERT_TRUE(out);
    const auto s = out->channelSamples(0);
    const float peak = *std::max_element(s.begin(), s.end());
    EXPECT_NEAR(peak, 0.9f, 0.02f);  // the library's default matrix would give 1.27 and clip
}

TEST(AudioConverter, ConvertsToInterleavedInt16AndRejectsOtherFormats)
{
    const AudioFormat speech{16000, 1, AudioFormat::SampleType::Int16, true};
    auto conv = AudioConverter::create(AudioFormat::standardFloat(48000, 1), speech);
    ASSERT_TRUE(conv);
    auto in = sine(48000, 1, 4800, 100, 0.5f);
    auto out = conv->convert(*in);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->hasFloatChannelData());
    EXPECT_EQ(out->frameCapacity(), 1600u);
    const std::int16_t* p = out->int16Data();
    const auto peak = *std::max_element(p, p + out->frameLength());
    EXPECT_NEAR(peak, 16384, 400);

    auto other = sine(44100, 1, 1024, 100, 0.5f);
    EXPECT_FALSE(conv->convert(*other));
    EXPECT_FALSE(AudioConverter::create(AudioFormat{}, speech));
    // The library counts whole hertz: a fractional rate is refused rather than resampled wrongly.
    EXPECT_FALSE(AudioConverter::create(AudioFormat::standardFloat(22050.5, 1), speech));
}
