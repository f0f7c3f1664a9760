/*
 * Checks AudioBuffer's planar, interleaved and 16-bit layouts, frame-length clamping, deep copies,
 * and the null results for an empty format or zero capacity.
 */
#include "platform/audio/AudioBuffer.h"

#include <gtest/gtest.h>

TEST(AudioBuffer, PlanesAndChannelSamples)
{
    auto b = AudioBuffer::fromPlanes(48000, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->format(), AudioFormat::standardFloat(48000, 2));
    EXPECT_EQ(b->frameLength(), 3u);
    EXPECT_EQ(b->channelSamples(1), (std::vector<float>{4, 5, 6}));
    // Shortening the length trims what channelSamples returns; the capacity of 3 stays.
    b->setFrameLength(2);
    EXPECT_EQ(b->channelSamples(0), (std::vector<float>{1, 2}));
    b->setFrameLength(99);
    EXPECT_EQ(b->frameLength(), 3u);  // clamped to capacity

    auto c = b->copy();
    c->floatPlane(0)[0] = 9;
    EXPECT_EQ(b->floatPlane(0)[0], 1);
}

TEST(AudioBuffer, InterleavedAndInt16Layouts)
{
    // Interleaved two-channel float keeps one plane with samples alternating by channel, so
    // channel 1 reads positions 1 and 3: {2, 4}.
    auto f = AudioBuffer::create(AudioFormat{16000, 2, AudioFormat::SampleType::Float32, true}, 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->planeCount(), 1);
    float* p = f->floatPlane(0);
    p[0] = 1; p[1] = 2; p[2] = 3; p[3] = 4;
    f->setFrameLength(2);
    EXPECT_EQ(f->channelSamples(1), (std::vector<float>{2, 4}));

    auto s = AudioBuffer::create(AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true}, 2);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->hasFloatChannelData());
    EXPECT_EQ(s->floatPlane(0), nullptr);
    // Int16 samples come back as floats: the most negative one reads as exactly -1.
    s->int16Data()[0] = -32768;
    s->setFrameLength(1);
    EXPECT_EQ(s->channelSamples(0), (std::vector<float>{-1.0f}));

    EXPECT_EQ(AudioBuffer::create(AudioFormat{}, 10), nullptr);
    EXPECT_EQ(AudioBuffer::create(AudioFormat::standardFloat(16000, 1), 0), nullptr);
}
