#include "platform/diarization/FrameStore.h"

#include <gtest/gtest.h>

#include <algorithm>

// The finer cepstra are kept for a recording's first frames only, beside the frame's features.
namespace {

FrameAnalyzer::Result frameNumber(std::size_t i)
{
    FrameAnalyzer::Result r;
    for (int k = 0; k < FrameAnalyzer::kFeatureDim; ++k)
        r.features[std::size_t(k)] = float(i) + 0.01f * float(k);
    for (int k = 0; k < FrameAnalyzer::kFineCepstra; ++k)
        r.fineCepstra[std::size_t(k)] = -float(i) - 0.01f * float(k);
    r.levelDb = -float(i % 50);
    return r;
}

TEST(FrameStoreTest, KeepsTheFineFeaturesOfTheFirstFramesOnly)
{
    const std::size_t limit = FrameStore::kBlockFrames + 123;  // past the first block
    FrameStore store;
    store.keepFineFeatures(limit);
    for (std::size_t i = 0; i < limit; ++i)
        store.push(frameNumber(i));
    ASSERT_TRUE(store.hasFineFeatures());
    for (const std::size_t i : {std::size_t(0), FrameStore::kBlockFrames - 1, FrameStore::kBlockFrames, limit - 1}) {
        SCOPED_TRACE(i);
        const FrameAnalyzer::Result r = frameNumber(i);
        const float* fine = store.fineFeatures(i);
        // The features themselves come first, so a model of them reads the same values.
        EXPECT_TRUE(std::equal(r.features.begin(), r.features.end(), fine));
        EXPECT_TRUE(std::equal(r.fineCepstra.begin(), r.fineCepstra.end(), fine + FrameAnalyzer::kFeatureDim));
        EXPECT_TRUE(std::equal(r.features.begin(), r.features.end(), store.features(i)));
        EXPECT_EQ(store.level(i), r.levelDb);
    }

    // One frame more and the recording is past its first minutes: the fine features are given up,
    // while every frame keeps its features.
    store.push(frameNumber(limit));
    EXPECT_FALSE(store.hasFineFeatures());
    EXPECT_EQ(store.size(), limit + 1);
    EXPECT_EQ(store.features(limit)[0], float(limit));
    EXPECT_EQ(store.features(3)[0], 3.0f);

    // A new recording keeps them again.
    store.clear();
    store.push(frameNumber(7));
    EXPECT_TRUE(store.hasFineFeatures());
    EXPECT_EQ(store.fineFeatures(0)[FrameAnalyzer::kFeatureDim], -7.0f);

    // Without a limit, none are kept.
    FrameStore plain;
    plain.push(frameNumber(0));
    EXPECT_FALSE(plain.hasFineFeatures());
}

}  // namespace
