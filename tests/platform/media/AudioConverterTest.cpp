#include "../../audio/AudioTestSupport.h"
#include "platform/media/AudioConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using AudioTest::sine;

// However long a recording runs, the converter holds back no more than its filter's delay: every
// buffer gives all the output it can, instead of its truncated share (which left a fraction of
// a frame behind each time, close to a second after an hour at 48 kHz). The drain at the end of
// a stretch gives back the rest.
TEST(AudioConverter, HoldsBackOnlyItsFilterDelayHoweverLongItRuns)
{
    struct Case {
        double inRate;
        int channels;
        std::uint32_t frames;
        double seconds;
    };
    for (const Case& c : {Case{44100, 1, 4096, 3600}, Case{48000, 2, 4096, 3600}, Case{48000, 1, 1024, 600},
                          Case{44100, 2, 441, 600}, Case{32000, 1, 4000, 600}}) {
        SCOPED_TRACE(testing::Message() << c.inRate << " Hz, " << c.channels << " channels, " << c.frames << " frames");
        auto conv = AudioConverter::create(AudioFormat::standardFloat(c.inRate, c.channels), AudioFormat::standardFloat(16000, 1));
        ASSERT_TRUE(conv);
        const auto in = sine(c.inRate, c.channels, c.frames, 440, 0.3f);
        const std::uint64_t buffers = std::uint64_t(std::ceil(c.seconds * c.inRate / c.frames));
        std::uint64_t out = 0;
        double worstHeldMs = 0;
        for (std::uint64_t i = 0; i < buffers; ++i) {
            auto o = conv->convert(*in);
            ASSERT_TRUE(o);
            out += o->frameLength();
            const double expected = double((i + 1) * c.frames) * 16000.0 / c.inRate;
            worstHeldMs = std::max(worstHeldMs, (expected - double(out)) / 16.0);
        }
        EXPECT_LT(worstHeldMs, 20.0);
        const double expected = double(buffers * c.frames) * 16000.0 / c.inRate;
        EXPECT_LE(double(out), expected + 1.0);  // nothing invented
        auto rest = conv->drain();
        out += rest ? rest->frameLength() : 0;
        EXPECT_NEAR(double(out), expected, 2.0);
    }
}

// A drained converter begins anew: the next stretch comes out whole and in order.
TEST(AudioConverter, AfterADrainTheNextStretchStartsAfresh)
{
    auto conv = AudioConverter::create(AudioFormat::standardFloat(48000, 1), AudioFormat::standardFloat(16000, 1));
    ASSERT_TRUE(conv);
    for (int stretch = 0; stretch < 2; ++stretch) {
        std::uint64_t out = 0;
        for (int i = 0; i < 20; ++i)
            out += conv->convert(*sine(48000, 1, 4800, 300, 0.5f, std::uint64_t(i) * 4800))->frameLength();
        if (auto rest = conv->drain())
            out += rest->frameLength();
        EXPECT_NEAR(double(out), 20 * 1600.0, 2.0) << "stretch " << stretch;
        EXPECT_FALSE(conv->drain());  // nothing left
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
        EXPECT_LE(o->frameLength(), 1366u);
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
    EXPECT_NEAR(double(out->frameLength()), 1600.0, 20.0);
    const std::int16_t* p = out->int16Data();
    const auto peak = *std::max_element(p, p + out->frameLength());
    EXPECT_NEAR(peak, 16384, 400);

    auto other = sine(44100, 1, 1024, 100, 0.5f);
    EXPECT_FALSE(conv->convert(*other));
    EXPECT_FALSE(AudioConverter::create(AudioFormat{}, speech));
    // The library counts whole hertz: a fractional rate is refused rather than resampled wrongly.
    EXPECT_FALSE(AudioConverter::create(AudioFormat::standardFloat(22050.5, 1), speech));
}
