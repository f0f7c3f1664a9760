#include "platform/diarization/SpeakerClusterer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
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

// Two voices the BIC would take for one (a weight far above what they need), and short pieces,
// each too little to be a speaker.
struct FloorCase {
    const char* what;
    std::vector<double> shortPieces;  // their centres
    int fewestSpeakers;
    std::size_t expected;
};

TEST(SpeakerClustererTest, TheFloorKeepsApartOnlyClustersWithTheSpeechOfASpeaker)
{
    const FloorCase cases[] = {
        {"no floor: the BIC merges the two voices", {6}, 0, 1},
        {"a floor of two keeps the voices apart", {}, 2, 2},
        {"a short piece does not take a voice's place under the floor", {6}, 2, 2},
        {"a floor of one changes nothing", {6}, 1, 1},
        {"a short piece is never what the floor keeps apart", {6}, 3, 2},
        {"two short pieces of a voice join it rather than become one together", {0, 0}, 2, 2},
    };
    for (const FloorCase& c : cases) {
        std::vector<GaussianStats> pieces = {voice(0, 2000, 11), voice(0.6, 2000, 12)};
        for (const double centre : c.shortPieces)
            pieces.push_back(voice(centre, 150, 13 + std::uint32_t(pieces.size())));
        SpeakerClusterer::Parameters parameters = bicOnly();
        parameters.bicPenalty = 40;
        parameters.minSpeakerFrames = 200;
        parameters.fewestSpeakers = c.fewestSpeakers;
        std::vector<int> stage1(pieces.size());
        std::iota(stage1.begin(), stage1.end(), 0);
        const auto result = SpeakerClusterer::cluster(pieces, parameters, &stage1);
        EXPECT_EQ(result.clusters.size(), c.expected) << c.what;
        if (c.expected == 2)
            EXPECT_NE(result.unitCluster[0], result.unitCluster[1]) << c.what;
    }
}

// `perVoice` one-second units from each of `voices` voices.
std::vector<GaussianStats> unitsOf(int voices, int perVoice, std::uint32_t seed)
{
    std::vector<GaussianStats> units;
    for (int u = 0; u < perVoice; ++u)
        for (int v = 0; v < voices; ++v)
            units.push_back(voice(2.5 * v, 100, seed + std::uint32_t(u * voices + v)));
    return units;
}

TEST(SpeakerClustererTest, CountsTheVoicesFromTheUnitsStructure)
{
    for (const int voices : {1, 2, 3, 4})
        EXPECT_EQ(SpeakerClusterer::countVoices(SpeakerClusterer::voiceSpectrum(unitsOf(voices, 20, 100 * std::uint32_t(voices)), 300, 7), 6), voices)
            << voices << " voices";
    EXPECT_LE(SpeakerClusterer::countVoices(SpeakerClusterer::voiceSpectrum(unitsOf(3, 20, 7), 300, 7), 2), 2) << "no more than asked for";
    EXPECT_EQ(SpeakerClusterer::countVoices(SpeakerClusterer::voiceSpectrum(unitsOf(2, 1, 9), 300, 7), 6), 1) << "two units: nothing to read";
}

TEST(SpeakerClustererTest, CountsEveryVoiceWhoseEigenvalueStandsClear)
{
    // Four units each of voices at these centres, read at each unit's nearest neighbour, as a
    // short exchange's few turns are.
    const struct {
        const char* what;
        std::vector<double> centres;
        int most;
        int eigengap;  // without an eigenvalue floor
        int floored;   // with a floor of 0.54
    } cases[] = {
        {"two close voices: the largest gap reads three, the fourth eigenvalue four", {0, 2.5, 5, 5.5}, 6, 3, 4},
        {"one voice: no eigenvalue but the first stands clear", {0}, 6, 1, 1},
        {"the floor counts no more than asked for", {0, 2.5, 5, 5.5}, 2, 1, 2},
        {"four voices the gap already reads", {0, 2.5, 5, 6}, 6, 4, 4},
    };
    for (const auto& c : cases) {
        std::vector<GaussianStats> units;
        std::uint32_t seed = 5;
        for (int u = 0; u < 4; ++u)
            for (const double centre : c.centres)
                units.push_back(voice(centre, 40, seed++));
        const SpeakerClusterer::Eigen spectrum = SpeakerClusterer::voiceSpectrum(units, 300, 1);
        EXPECT_EQ(SpeakerClusterer::countVoices(spectrum, c.most), c.eigengap) << c.what;
        EXPECT_EQ(SpeakerClusterer::countVoices(spectrum, c.most, 0.54), c.floored) << c.what;
    }
}

TEST(SpeakerClustererTest, ReadsEachUnitBetweenItsNearestAndSecondNearest)
{
    // A short exchange's turns: voices 2.5 apart, some with only two turns. Scaled by the nearest
    // turn alone, a close pair of one voice's turns stands apart as a voice; by the second
    // nearest, a voice of two turns is scaled by another's and joins it. Between the two, by the
    // geometric mean of both distances, each case counts its voices.
    const struct {
        const char* what;
        std::vector<int> perVoice;
        std::uint32_t seed;
        bool nearestSplits;
        bool secondJoins;
    } cases[] = {
        {"two voices of four turns and two of two", {4, 4, 2, 2}, 5000, true, true},
        {"two voices of four turns and two of two, other turns", {4, 4, 2, 2}, 1000, false, true},
        {"voices of five, three and two turns", {5, 3, 2}, 6000, true, false},
        {"voices of six and two turns", {6, 2}, 6000, true, false},
    };
    for (const auto& c : cases) {
        std::vector<GaussianStats> units;
        std::uint32_t seed = c.seed;
        for (std::size_t v = 0; v < c.perVoice.size(); ++v)
            for (int u = 0; u < c.perVoice[v]; ++u)
                units.push_back(voice(2.5 * double(v), 100 + 15 * ((u * 7 + int(v) * 3) % 5), seed++));
        const int voices = int(c.perVoice.size());
        const auto count = [&](double neighbour) { return SpeakerClusterer::countVoices(SpeakerClusterer::voiceSpectrum(units, 300, neighbour), 6); };
        EXPECT_EQ(count(1.5), voices) << c.what;
        if (c.nearestSplits)
            EXPECT_GT(count(1), voices) << c.what << ": at the nearest alone";
        if (c.secondJoins)
            EXPECT_LT(count(2), voices) << c.what << ": at the second nearest";
    }
}

TEST(SpeakerClustererTest, GroupsTheUnitsByVoice)
{
    // Units per voice, voices 2.5 apart; some voices with very few units, as a voice with two
    // turns in a short exchange.
    const struct {
        std::vector<int> perVoice;
        std::uint32_t seed;
    } cases[] = {{{10, 10}, 11}, {{12, 2, 5}, 21}, {{12, 2, 5, 3}, 31}, {{3, 8, 2, 6}, 41}, {{2, 9, 3, 2}, 51}};
    for (const auto& c : cases) {
        std::vector<GaussianStats> units;
        std::vector<int> truth;
        std::uint32_t seed = c.seed;
        for (std::size_t v = 0; v < c.perVoice.size(); ++v)
            for (int u = 0; u < c.perVoice[v]; ++u) {
                // The longest unit of each case belongs to the last voice, so that the first seed
                // is not simply the first unit.
                const int frames = v + 1 == c.perVoice.size() && u == 0 ? 300 : 100 + 10 * u;
                units.push_back(voice(2.5 * double(v), frames, seed++));
                truth.push_back(int(v));
            }
        const int voices = int(c.perVoice.size());
        const std::vector<int> groups = SpeakerClusterer::voiceGroups(SpeakerClusterer::voiceSpectrum(units, 300, 2), units, voices);
        ASSERT_EQ(groups.size(), units.size());
        std::set<int> used;
        for (std::size_t i = 0; i < units.size(); ++i) {
            ASSERT_GE(groups[i], 0);
            ASSERT_LT(groups[i], voices);
            used.insert(groups[i]);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_EQ(groups[i] == groups[j], truth[i] == truth[j]) << voices << " voices (seed " << c.seed << "): units " << j << " and " << i;
        }
        EXPECT_EQ(int(used.size()), voices) << voices << " voices (seed " << c.seed << ")";
    }
    const std::vector<GaussianStats> two = unitsOf(2, 6, 61);
    EXPECT_EQ(SpeakerClusterer::voiceGroups(SpeakerClusterer::voiceSpectrum(two, 300, 2), two, 1), std::vector<int>(two.size(), 0))
        << "one voice: one group";
    const std::vector<GaussianStats> few = unitsOf(3, 1, 71);
    EXPECT_EQ(SpeakerClusterer::voiceGroups(SpeakerClusterer::voiceSpectrum(few, 300, 2), few, 3), (std::vector<int>{0, 1, 2}))
        << "as many groups as units: one each";
    EXPECT_TRUE(SpeakerClusterer::voiceGroups(SpeakerClusterer::voiceSpectrum(few, 300, 2), two, 2).empty()) << "a spectrum of other units: no groups";
}

TEST(SpeakerClustererTest, DecomposesASymmetricMatrix)
{
    // Q diag(values) Q' with Q a reflection: a full matrix whose spectrum is known.
    const std::vector<std::vector<double>> spectra = {{5, -1, 3, 0.5, 3, 2, -4, 1e-3}, {1, 1, 1, 1}, {2, 7, -3}, {4}};
    for (const auto& values : spectra) {
        const std::size_t n = values.size();
        std::vector<double> v(n);
        double vv = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = std::sin(1.0 + 1.7 * double(i));
            vv += v[i] * v[i];
        }
        std::vector<double> q(n * n), a(n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                q[i * n + j] = (i == j ? 1.0 : 0.0) - 2 * v[i] * v[j] / vv;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k)
                    a[i * n + j] += q[i * n + k] * values[k] * q[j * n + k];
        std::vector<double> expected = values;
        std::sort(expected.begin(), expected.end(), std::greater<>());
        const SpeakerClusterer::Eigen found = SpeakerClusterer::symmetricEigen(a, n);
        ASSERT_EQ(found.values.size(), n);
        ASSERT_EQ(found.vectors.size(), n * n);
        for (std::size_t r = 0; r < n; ++r) {
            EXPECT_NEAR(found.values[r], expected[r], 1e-9) << "n " << n << ", value " << r;
            // A x = value x, with x of unit length (repeated values: any vector of their space).
            double length = 0;
            for (std::size_t i = 0; i < n; ++i) {
                double ax = 0;
                for (std::size_t j = 0; j < n; ++j)
                    ax += a[i * n + j] * found.vectors[j * n + r];
                EXPECT_NEAR(ax, found.values[r] * found.vectors[i * n + r], 1e-9) << "n " << n << ", vector " << r << ", row " << i;
                length += found.vectors[i * n + r] * found.vectors[i * n + r];
            }
            EXPECT_NEAR(length, 1, 1e-9) << "n " << n << ", vector " << r;
        }
    }
}

}  // namespace
