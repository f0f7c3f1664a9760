#include "platform/diarization/SpeakerClusterer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// Frame statistics of `frames` draws from a Gaussian around `centre` in every dimension.
GaussianStats voice(double centre, int frames, std::uint32_t seed, int dim = 4)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    GaussianStats stats(dim);
    std::vector<float> x(static_cast<std::size_t>(dim));
    for (int f = 0; f < frames; ++f) {
        for (int d = 0; d < dim; ++d)
            x[std::size_t(d)] = float(centre) + spread(random) * (d == 0 ? 1.0f : 0.5f);
        stats.add(x.data());
    }
    return stats;
}

SpeakerClusterer::Parameters bicOnly()
{
    SpeakerClusterer::Parameters parameters;
    parameters.bicPenalty = 1;
    parameters.minSpeakerFrames = 0;
    return parameters;
}

// Two pieces of one voice and one of another: the BIC merges the first two.
std::vector<GaussianStats> twoVoicesInThreePieces()
{
    return {voice(0, 400, 1), voice(0, 400, 2), voice(3, 400, 3)};
}

const std::vector<int> kIdentity = {0, 1, 2};

TEST(SpeakerClustererTest, TheBicMergesOnlyWhatTheCheckAllows)
{
    const auto pieces = twoVoicesInThreePieces();
    EXPECT_EQ(SpeakerClusterer::cluster(pieces, bicOnly(), &kIdentity).clusters.size(), 2u) << "the BIC alone";

    std::vector<std::pair<std::vector<int>, std::vector<int>>> asked;
    const SpeakerClusterer::MergeCheck forbidAll = [&](const std::vector<int>& a, const std::vector<int>& b, double margin) {
        asked.emplace_back(a, b);
        EXPECT_GT(margin, 0.0) << "only merges the BIC wants are put to the check";
        return false;
    };
    const auto kept = SpeakerClusterer::cluster(pieces, bicOnly(), &kIdentity, forbidAll);
    EXPECT_EQ(kept.clusters.size(), 3u);
    // Asked about the one pair of the same voice, once: a refused pair is not asked again, and
    // the pairs of different voices the BIC keeps apart by itself.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::set<int>({asked[0].first.at(0), asked[0].second.at(0)}), std::set<int>({0, 1}));
}

TEST(SpeakerClustererTest, TheCheckSeesTheStageOneClustersOfEachSide)
{
    // Three pieces of one voice: after the first merge the check is asked about a cluster of two
    // pieces and the third.
    const std::vector<GaussianStats> pieces = {voice(0, 400, 4), voice(0, 400, 5), voice(0, 400, 6)};
    std::vector<std::size_t> sizes;
    const SpeakerClusterer::MergeCheck allow = [&](const std::vector<int>& a, const std::vector<int>& b, double) {
        sizes.push_back(a.size() + b.size());
        return true;
    };
    const auto merged = SpeakerClusterer::cluster(pieces, bicOnly(), &kIdentity, allow);
    EXPECT_EQ(merged.clusters.size(), 1u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(merged.unitCluster, (std::vector<int>{0, 0, 0}));
}

}  // namespace
