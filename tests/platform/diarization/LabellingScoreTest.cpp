#include "platform/diarization/ClassicalDiarizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

// The weighing of two labellings of the same frames, which picks the start of the last labelling.
namespace {

constexpr int kDim = 2;

// A voice: a mean and a spread per dimension.
struct Voice {
    float mean[kDim];
    float spread[kDim];
};

// Frames drawn from the voices that a string of digits names ('.' a frame of no speech), by a
// fixed generator so that every run sees the same frames.
std::vector<float> framesOf(const std::string& truth, const std::vector<Voice>& voices)
{
    std::uint64_t state = 12345;
    const auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double(state >> 11) + 0.5) / double(1ULL << 53);
    };
    std::vector<float> out;
    for (char c : truth) {
        const Voice& v = voices[c == '.' ? 0 : std::size_t(c - '0')];
        for (int d = 0; d < kDim; ++d) {
            const double normal = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
            out.push_back(float(v.mean[d] + v.spread[d] * normal));
        }
    }
    return out;
}

std::vector<int> decode(const std::string& text)
{
    std::vector<int> labels;
    for (char c : text)
        labels.push_back(c == '.' ? -1 : c - '0');
    return labels;
}

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

using Score = double (*)(const std::vector<int>&, int, const std::function<const float*(std::size_t)>&, const ClassicalDiarizer::LabellingCosts&);

double score(const std::string& labels, const std::vector<float>& frames, const ClassicalDiarizer::LabellingCosts& costs,
             Score how = &ClassicalDiarizer::labellingScore)
{
    return how(decode(labels), kDim, [&](std::size_t i) { return &frames[i * kDim]; }, costs);
}

const std::vector<Voice> kVoices = {{{0, 0}, {1, 1}}, {{2.5f, -1}, {0.6f, 1.5f}}, {{-2, 2}, {1.2f, 0.5f}}};

// The joining by its definition: every pair relabelled and scored whole, the best taken while it
// raises the score.
std::vector<int> joinedByRelabelling(std::vector<int> labels, const std::vector<float>& frames, const ClassicalDiarizer::LabellingCosts& costs,
                                     Score how)
{
    const auto frame = [&](std::size_t i) { return &frames[i * kDim]; };
    for (;;) {
        std::vector<int> speakers;
        for (int l : labels)
            if (l >= 0 && std::find(speakers.begin(), speakers.end(), l) == speakers.end())
                speakers.push_back(l);
        double best = how(labels, kDim, frame, costs);
        std::vector<int> joined;
        for (std::size_t a = 0; a < speakers.size(); ++a)
            for (std::size_t b = a + 1; b < speakers.size(); ++b) {
                std::vector<int> candidate = labels;
                std::replace(candidate.begin(), candidate.end(), speakers[b], speakers[a]);
                const double score = how(candidate, kDim, frame, costs);
                if (score > best) {
                    best = score;
                    joined = std::move(candidate);
                }
            }
        if (joined.empty())
            return labels;
        labels = std::move(joined);
    }
}

TEST(LabellingScoreTest, TheLabellingThatFollowsTheVoicesExplainsTheFramesBetter)
{
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 1};
    struct Case {
        const char* what;
        std::string truth;   // also the better labelling
        std::string worse;
    } cases[] = {
        {"a turn given to the wrong voice", repeat("0", 300) + repeat("1", 300) + repeat("0", 300) + repeat("1", 300),
         repeat("0", 300) + repeat("1", 300) + repeat("1", 300) + repeat("1", 300)},
        {"two voices joined and a third cut in two", repeat("0", 300) + repeat("1", 300) + repeat("2", 300) + repeat("0", 300),
         repeat("0", 300) + repeat("0", 300) + repeat("1", 150) + repeat("2", 150) + repeat("0", 300)},
        // A voice kept apart pays for its Gaussian, and its frames gain more.
        {"two voices joined", repeat("0", 300) + repeat("1", 300) + repeat("2", 300) + repeat("0", 300),
         repeat("0", 300) + repeat("1", 300) + repeat("1", 300) + repeat("0", 300)},
        // A split pays for its switches and its extra Gaussian however much the fit gains.
        {"one voice split in two", repeat("0", 1200), repeat("0", 400) + repeat("1", 400) + repeat("0", 400)},
        {"a voice flickering between two labels", repeat("0", 400) + repeat("1", 400),
         repeat("0", 400) + repeat(repeat("1", 30) + repeat("0", 10), 10)},
    };
    for (const Case& c : cases) {
        const std::vector<float> frames = framesOf(c.truth, kVoices);
        EXPECT_GT(score(c.truth, frames, costs), score(c.worse, frames, costs)) << c.what;
    }
}

TEST(LabellingScoreTest, AChangeCostsTheSwitchPenaltyUnlessItFollowsALongPause)
{
    struct Case {
        const char* what;
        std::string labels;
        std::size_t freeGap;
        int charged;  // changes of speaker that cost
    } cases[] = {
        {"changes inside speech", repeat("0", 50) + repeat("1", 50) + repeat("0", 50) + repeat("1", 50), 5, 3},
        {"a change across a long pause", repeat("0", 50) + "....." + repeat("1", 50), 5, 0},
        {"a change across a short pause", repeat("0", 50) + "...." + repeat("1", 50), 5, 1},
        {"a pause within one speaker", repeat("0", 50) + ".." + repeat("0", 50) + repeat("1", 50), 5, 1},
    };
    for (const Score how : {&ClassicalDiarizer::labellingScore, &ClassicalDiarizer::sharedCovarianceScore})
        for (const Case& c : cases) {
            const std::vector<float> frames = framesOf(c.labels, kVoices);
            const double free = score(c.labels, frames, {0, c.freeGap, 1}, how);
            const double charged = score(c.labels, frames, {150, c.freeGap, 1}, how);
            EXPECT_NEAR(free - charged, 150.0 * c.charged, 1e-6) << c.what;
        }
}

TEST(LabellingScoreTest, UnderASharedCovarianceAVoiceOfAFewSecondsPaysForItsMeanAndASplitDoesNot)
{
    // The weighing of one voice more in a short exchange, at the weight it uses. Turns are apart
    // by pauses, so that no change of speaker costs and the frames alone decide.
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 2};
    const std::string pause(25, '.');
    const auto turns = [&](std::initializer_list<std::string> pieces) {
        std::string out;
        for (const std::string& piece : pieces)
            out += (out.empty() ? "" : pause) + piece;
        return out;
    };
    // Voices as alike in spread as voices are: only their means tell them apart.
    const std::vector<Voice> alike = {{{0, 0}, {1, 1}}, {{1.2f, -0.8f}, {1, 1}}, {{-2, 1.5f}, {1, 1}}};
    struct Case {
        const char* what;
        std::string truth;
        std::string more;   // a labelling of one voice more...
        std::string fewer;  // ...than this one
        bool morePays;
    } cases[] = {
        {"a voice of two short turns kept apart", turns({repeat("0", 500), repeat("1", 150), repeat("0", 500), repeat("1", 150), repeat("0", 200)}),
         turns({repeat("0", 500), repeat("1", 150), repeat("0", 500), repeat("1", 150), repeat("0", 200)}),
         turns({repeat("0", 500), repeat("0", 150), repeat("0", 500), repeat("0", 150), repeat("0", 200)}), true},
        {"a third voice of one turn kept apart", turns({repeat("0", 400), repeat("1", 400), repeat("2", 200), repeat("0", 400)}),
         turns({repeat("0", 400), repeat("1", 400), repeat("2", 200), repeat("0", 400)}),
         turns({repeat("0", 400), repeat("1", 400), repeat("0", 200), repeat("0", 400)}), true},
        {"one voice's turns given to two labels", turns({repeat("0", 400), repeat("0", 300), repeat("0", 400), repeat("0", 300)}),
         turns({repeat("0", 400), repeat("1", 300), repeat("0", 400), repeat("1", 300)}),
         turns({repeat("0", 400), repeat("0", 300), repeat("0", 400), repeat("0", 300)}), false},
        {"a second voice's turns given to two labels", turns({repeat("0", 400), repeat("1", 300), repeat("0", 400), repeat("1", 300)}),
         turns({repeat("0", 400), repeat("1", 300), repeat("0", 400), repeat("2", 300)}),
         turns({repeat("0", 400), repeat("1", 300), repeat("0", 400), repeat("1", 300)}), false},
    };
    for (const Case& c : cases) {
        const std::vector<float> frames = framesOf(c.truth, alike);
        const double more = score(c.more, frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
        const double fewer = score(c.fewer, frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
        EXPECT_EQ(more > fewer, c.morePays) << c.what;
    }
}

TEST(LabellingScoreTest, APooledCovarianceKeepsAVoiceApartOnANarrowDimensionThatEachVoicesOwnRidgeHides)
{
    // Two voices alike but on a dimension of narrow spread (as the pitch or the finer cepstra
    // are beside the first cepstra); the second speaks two short turns. Each voice's own ridge
    // grows as its frames shrink and swamps that dimension; the pool's single ridge does not.
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 0};
    const std::vector<Voice> narrow = {{{0, 0}, {2, 0.05f}}, {{0, 0.1f}, {2, 0.05f}}};
    const std::string pause(25, '.');
    const auto turns = [&](const std::string& second) {
        return repeat("0", 500) + pause + repeat(second, 100) + pause + repeat("0", 500) + pause + repeat(second, 100);
    };
    const std::vector<float> frames = framesOf(turns("1"), narrow);
    const auto gain = [&](const std::string& split, Score how) { return score(split, frames, costs, how) - score(turns("0"), frames, costs, how); };
    const double speech = 1200;

    EXPECT_LT(gain(turns("1"), &ClassicalDiarizer::sharedCovarianceScore), 0);
    EXPECT_GT(gain(turns("1"), &ClassicalDiarizer::pooledCovarianceScore), 0.05 * speech);
    // A split of one voice's turns gains next to nothing under the pool either.
    const std::vector<float> oneVoice = framesOf(turns("0"), narrow);
    const double falseSplit = score(turns("1"), oneVoice, costs, &ClassicalDiarizer::pooledCovarianceScore)
                              - score(turns("0"), oneVoice, costs, &ClassicalDiarizer::pooledCovarianceScore);
    EXPECT_LT(falseSplit, 0.01 * speech);
    // With one voice there is nothing to pool, and the two scores are one.
    EXPECT_NEAR(score(turns("0"), frames, costs, &ClassicalDiarizer::pooledCovarianceScore),
                score(turns("0"), frames, costs, &ClassicalDiarizer::sharedCovarianceScore), 1e-6);
}

TEST(LabellingScoreTest, UnderASharedCovarianceAtNoWeightAVoicePaysForTheChangesOfSpeakerItBrings)
{
    // The joining of voices that do not pay, in a meeting's second and third minute.
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 0};
    struct Case {
        const char* what;
        std::string truth;
        std::string apart;
        std::string joined;
        bool apartPays;
    } cases[] = {
        {"two voices taking turns", repeat(repeat("0", 300) + repeat("1", 300), 3), repeat(repeat("0", 300) + repeat("1", 300), 3),
         repeat("0", 1800), true},
        {"one voice's stretches given to a second label", repeat("0", 1200), repeat(repeat("0", 170) + repeat("1", 30), 6), repeat("0", 1200),
         false},
    };
    for (const Case& c : cases) {
        const std::vector<float> frames = framesOf(c.truth, kVoices);
        const double apart = score(c.apart, frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
        const double joined = score(c.joined, frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
        EXPECT_EQ(apart > joined, c.apartPays) << c.what;
    }
}

TEST(LabellingScoreTest, VoicesThatDoNotPayAreJoinedOneByOneAsRelabellingEveryPairWould)
{
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 0};
    const auto byRelabelling = [](std::vector<int> labels, const std::vector<float>& frames, const ClassicalDiarizer::LabellingCosts& costs) {
        return joinedByRelabelling(std::move(labels), frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
    };
    struct Case {
        const char* what;
        std::string truth;
        std::string labels;
        std::string expected;
    } cases[] = {
        {"one voice's stretches under a second label, with pauses", repeat(repeat("0", 170) + "..." + repeat("0", 30), 6),
         repeat(repeat("0", 170) + "..." + repeat("1", 30), 6), repeat(repeat("0", 170) + "..." + repeat("0", 30), 6)},
        {"three voices, two of them split, labels out of order",
         repeat(repeat("1", 200) + repeat("0", 200) + repeat("2", 200), 3),
         repeat(repeat("4", 100) + repeat("1", 100) + repeat("0", 200) + repeat("2", 120) + repeat("3", 80), 3),
         repeat(repeat("4", 200) + repeat("0", 200) + repeat("2", 200), 3)},
        {"voices that all pay", repeat(repeat("0", 300) + repeat("1", 300) + "....." + repeat("2", 300), 2),
         repeat(repeat("0", 300) + repeat("1", 300) + "....." + repeat("2", 300), 2),
         repeat(repeat("0", 300) + repeat("1", 300) + "....." + repeat("2", 300), 2)},
    };
    for (const Case& c : cases) {
        const std::vector<float> frames = framesOf(c.truth, kVoices);
        const std::vector<int> joined =
            ClassicalDiarizer::withUnpaidVoicesJoined(decode(c.labels), kDim, [&](std::size_t i) { return &frames[i * kDim]; }, costs);
        EXPECT_EQ(joined, decode(c.expected)) << c.what;
        EXPECT_EQ(joined, byRelabelling(decode(c.labels), frames, costs)) << c.what;
    }
    // Two voices close enough that the changes of speaker between them decide: at every switch
    // penalty the joining from statistics counts the changes it saves as relabelling does.
    const std::vector<Voice> close = {{{0, 0}, {1, 1}}, {{1.3f, 0.75f}, {1, 1}}};
    const std::string turns = repeat(repeat("0", 60) + repeat("1", 60), 12);
    const std::vector<float> frames = framesOf(turns, close);
    int joins = 0;
    for (double penalty = 0; penalty <= 60; penalty += 2) {
        const ClassicalDiarizer::LabellingCosts weighed{penalty, 20, 0};
        const std::vector<int> joined =
            ClassicalDiarizer::withUnpaidVoicesJoined(decode(turns), kDim, [&](std::size_t i) { return &frames[i * kDim]; }, weighed);
        EXPECT_EQ(joined, byRelabelling(decode(turns), frames, weighed)) << "switch penalty " << penalty;
        joins += joined != decode(turns);
    }
    // The sweep crosses the penalty at which the two voices stop paying.
    EXPECT_GT(joins, 0);
    EXPECT_LT(joins, 31);
}

TEST(LabellingScoreTest, AJoiningThatPaysLessThanItsMarginOrLeavesTooFewVoicesIsNotMade)
{
    // A short exchange's joining: only where it pays by a margin, and never below a floor of voices.
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 0};
    const std::string one = repeat(repeat("0", 170) + "..." + repeat("0", 30), 6);
    const std::string split = repeat(repeat("0", 170) + "..." + repeat("1", 30), 6);
    const std::vector<float> frames = framesOf(one, kVoices);
    const auto frame = [&](std::size_t i) { return &frames[i * kDim]; };
    const double gain = score(one, frames, costs, &ClassicalDiarizer::sharedCovarianceScore)
                        - score(split, frames, costs, &ClassicalDiarizer::sharedCovarianceScore);
    ASSERT_GT(gain, 0);
    EXPECT_EQ(ClassicalDiarizer::withUnpaidVoicesJoined(decode(split), kDim, frame, costs, 0.99 * gain), decode(one));
    EXPECT_EQ(ClassicalDiarizer::withUnpaidVoicesJoined(decode(split), kDim, frame, costs, 1.01 * gain), decode(split));
    EXPECT_EQ(ClassicalDiarizer::withUnpaidVoicesJoined(decode(split), kDim, frame, costs, 0, 2), decode(split));

    // Three voices under five labels: the joining stops at the floor, with the joins that pay most made.
    const std::string truth = repeat(repeat("1", 200) + repeat("0", 200) + repeat("2", 200), 3);
    const std::string five = repeat(repeat("4", 100) + repeat("1", 100) + repeat("0", 200) + repeat("2", 120) + repeat("3", 80), 3);
    const std::vector<float> three = framesOf(truth, kVoices);
    const auto threeFrame = [&](std::size_t i) { return &three[i * kDim]; };
    const std::vector<int> all = ClassicalDiarizer::withUnpaidVoicesJoined(decode(five), kDim, threeFrame, costs);
    const std::vector<int> four = ClassicalDiarizer::withUnpaidVoicesJoined(decode(five), kDim, threeFrame, costs, 0, 4);
    const auto voicesIn = [](std::vector<int> labels) {
        std::sort(labels.begin(), labels.end());
        return std::unique(labels.begin(), labels.end()) - labels.begin();
    };
    EXPECT_EQ(voicesIn(all), 3);
    EXPECT_EQ(voicesIn(four), 4);
    // The one join made is one of those the unbounded joining makes.
    for (std::size_t i = 0; i < four.size(); ++i)
        for (std::size_t j = i + 1; j < four.size(); j += 97)
            if (four[i] == four[j])
                EXPECT_EQ(all[i], all[j]) << i << " " << j;
}

TEST(LabellingScoreTest, AVoiceThatSpreadsUnlikeTheOthersIsJoinedUnderItsOwnGaussian)
{
    // Two tight voices and a wide one (a voice over a phone line, say) whose turns lie a little
    // apart, labelled as two. Under the covariance all share, dominated by the tight voices, its
    // parts look apart and are kept; each under its own Gaussian, they are one voice.
    const std::vector<Voice> voices = {{{0, 0}, {0.3f, 0.3f}}, {{3, -3}, {0.3f, 0.3f}}, {{5, 5}, {3, 3}}, {{6, 5}, {3, 3}}};
    const std::string labels = repeat(repeat("0", 250) + repeat("2", 25) + repeat("1", 250) + repeat("3", 25), 12);
    const std::string joined = repeat(repeat("0", 250) + repeat("2", 25) + repeat("1", 250) + repeat("2", 25), 12);
    const std::vector<float> frames = framesOf(labels, voices);
    const auto frame = [&](std::size_t i) { return &frames[i * kDim]; };
    const ClassicalDiarizer::LabellingCosts costs{150, 20, 1};
    EXPECT_EQ(ClassicalDiarizer::withUnpaidVoicesJoined(decode(labels), kDim, frame, costs), decode(labels));
    const std::vector<int> own = ClassicalDiarizer::withVoicesJoinedUnderOwnGaussians(decode(labels), kDim, frame, costs);
    EXPECT_EQ(own, decode(joined));
    EXPECT_EQ(own, joinedByRelabelling(decode(labels), frames, costs, &ClassicalDiarizer::labellingScore));
    // Voices that each fit their own Gaussian better than a joined one stay apart.
    const std::string three = repeat(repeat("0", 300) + repeat("1", 300) + "....." + repeat("2", 300), 2);
    const std::vector<float> threeFrames = framesOf(three, kVoices);
    EXPECT_EQ(ClassicalDiarizer::withVoicesJoinedUnderOwnGaussians(decode(three), kDim, [&](std::size_t i) { return &threeFrames[i * kDim]; }, costs),
              decode(three));
}

TEST(LabellingScoreTest, AVoiceMadeOfPiecesOfTheOthersGivesItsFramesBack)
{
    // Voice 2 of the first case is the first frames of every turn of voices 0 and 1: it fits
    // neither as a whole, but each of its frames fits the voice that spoke it. A real voice with
    // the fewest frames stays, and ends the dissolving. Both weighings (one covariance shared by
    // the voices, each voice its own Gaussian) agree on these two.
    const std::vector<Voice> apart = {{{0, 0}, {0.5f, 0.5f}}, {{6, -4}, {0.5f, 0.5f}}, {{-5, 5}, {0.5f, 0.5f}}};
    // The last case is where they differ: a wide voice (over a phone line, say) beside two tight
    // ones, two of its turns a little off its mean and labelled apart. The covariance the voices
    // share is dominated by the tight ones, so under it those turns look like a voice of their own;
    // under the wide voice's own Gaussian they are its turns, and not worth a model of their own.
    const std::vector<Voice> wideAndTight = {{{5, 5}, {3, 3}}, {{-20, 0}, {0.3f, 0.3f}}, {{6, 5}, {3, 3}}, {{-20, 10}, {0.3f, 0.3f}}};
    std::string wideTurnsApart;
    for (int t = 0; t < 8; ++t)
        wideTurnsApart += repeat(t % 4 == 1 ? "2" : "0", 200) + ".." + repeat("1", 300) + ".." + repeat("3", 300) + "..";
    std::string wideTurnsJoined = wideTurnsApart;
    std::replace(wideTurnsJoined.begin(), wideTurnsJoined.end(), '2', '0');
    struct Case {
        const char* what;
        std::vector<Voice> voices;
        std::string drawn;  // the voice each frame is drawn from
        std::string labels;
        std::string dissolvedLabels;
        ClassicalDiarizer::LabellingCosts costs;
        int dissolvedUnderSharedCovariance;
        int dissolvedUnderOwnGaussians;
    } cases[] = {
        {"a voice of the others' turn onsets", apart, repeat(repeat("0", 200) + ".." + repeat("1", 200) + "..", 8),
         repeat(repeat("2", 15) + repeat("0", 185) + ".." + repeat("2", 15) + repeat("1", 185) + "..", 8),
         repeat(repeat("0", 200) + ".." + repeat("1", 200) + "..", 8), {150, 20, 0}, 1, 1},
        {"a real voice with the fewest frames", apart, repeat(repeat("0", 200) + ".." + repeat("1", 200) + ".." + repeat("2", 60), 8),
         repeat(repeat("0", 200) + ".." + repeat("1", 200) + ".." + repeat("2", 60), 8),
         repeat(repeat("0", 200) + ".." + repeat("1", 200) + ".." + repeat("2", 60), 8), {150, 20, 0}, 0, 0},
        {"turns of a wide voice beside tight ones", wideAndTight, wideTurnsApart, wideTurnsApart, wideTurnsJoined, {150, 20, 3}, 0, 1},
    };
    using Dissolve = int (*)(std::vector<int>&, int, const std::function<const float*(std::size_t)>&, const ClassicalDiarizer::LabellingCosts&,
                             const std::function<void(std::vector<int>&, int)>&);
    const struct {
        const char* weighing;
        Dissolve dissolve;
        int Case::*dissolved;
    } weighings[] = {{"shared covariance", &ClassicalDiarizer::dissolveUnpaidVoices, &Case::dissolvedUnderSharedCovariance},
                     {"own Gaussians", &ClassicalDiarizer::dissolveVoicesUnpaidUnderOwnGaussians, &Case::dissolvedUnderOwnGaussians}};
    for (const auto& w : weighings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(w.weighing);
            const int dissolved = c.*w.dissolved;
            const std::vector<float> frames = framesOf(c.drawn, c.voices);
            const auto frame = [&](std::size_t i) { return &frames[i * kDim]; };
            // Each frame of the speaker goes to the other voice whose mean is nearest, as a labelling
            // over the others' models would give it.
            std::vector<int> asked;
            const auto toNearestMean = [&](std::vector<int>& labels, int speaker) {
                asked.push_back(speaker);
                std::vector<GaussianStats> others(c.voices.size(), GaussianStats(kDim));
                for (std::size_t i = 0; i < labels.size(); ++i)
                    if (labels[i] >= 0 && labels[i] != speaker)
                        others[std::size_t(labels[i])].add(frame(i));
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    if (labels[i] != speaker)
                        continue;
                    double nearest = 1e300;
                    for (std::size_t v = 0; v < others.size(); ++v) {
                        if (others[v].count() == 0)
                            continue;
                        const std::vector<double> mean = others[v].mean();
                        const double d = std::hypot(frame(i)[0] - mean[0], frame(i)[1] - mean[1]);
                        if (d < nearest) {
                            nearest = d;
                            labels[i] = int(v);
                        }
                    }
                }
            };
            std::vector<int> labels = decode(c.labels);
            EXPECT_EQ(w.dissolve(labels, kDim, frame, c.costs, toNearestMean), dissolved) << c.what;
            EXPECT_EQ(labels, decode(dissolved > 0 ? c.dissolvedLabels : c.labels)) << c.what;
            // The voice with the fewest frames is tried first, and the first that stays ends it.
            ASSERT_EQ(asked.size(), std::size_t(dissolved) + 1) << c.what;
            EXPECT_EQ(asked.front(), 2) << c.what;
            // No joining of whole voices mends the first case: the pieces belong to two voices.
            if (c.labels != c.dissolvedLabels && c.drawn == c.dissolvedLabels)
                EXPECT_NE(ClassicalDiarizer::withUnpaidVoicesJoined(decode(c.labels), kDim, frame, c.costs), decode(c.dissolvedLabels)) << c.what;
        }
    }
}

TEST(LabellingScoreTest, WithoutTheBicWeightASplitVoiceLooksBetter)
{
    // The weight is what keeps a labelling of more voices from winning on its extra parameters.
    const std::string one = repeat("0", 1200), split = repeat("0", 600) + repeat("1", 600);
    const std::vector<float> frames = framesOf(one, kVoices);
    EXPECT_GT(score(split, frames, {0, 20, 0}), score(one, frames, {0, 20, 0}));
    EXPECT_LT(score(split, frames, {0, 20, 1}), score(one, frames, {0, 20, 1}));
}

// A voice of the last labelling that holds two: its turns, one speaker's each, are cut along the
// two voices.
TEST(LabellingScoreTest, TheTightestCutOfAVoicesTurnsPartsTheVoicesInThem)
{
    // Seven turns, voices 1 and 2 taking them unevenly: voice 1 four of 40 frames, voice 2 three
    // of 30.
    const std::string order = "1211212";
    const auto length = [](char voice) { return voice == '1' ? std::size_t(40) : std::size_t(30); };
    std::string truth;
    for (char c : order)
        truth += std::string(length(c), c);
    const std::vector<float> frames = framesOf(truth, kVoices);
    std::vector<GaussianStats> turns;
    std::size_t at = 0;
    for (char c : order) {
        GaussianStats turn(kDim);
        for (std::size_t f = 0; f < length(c); ++f, ++at)
            turn.add(&frames[at * kDim]);
        turns.push_back(std::move(turn));
    }
    const auto framesIn = [&](const std::vector<char>& cut, char group) {
        double n = 0;
        for (std::size_t t = 0; t < cut.size(); ++t)
            if (cut[t] == group)
                n += turns[t].count();
        return n;
    };

    const std::vector<char> cut = ClassicalDiarizer::tightestSplitOfTurns(turns, 60, 16);
    ASSERT_EQ(cut.size(), order.size());
    for (std::size_t t = 1; t < order.size(); ++t)
        EXPECT_EQ(cut[t] == cut[0], order[t] == order[0]) << "turn " << t;

    // Voice 2 has 90 frames: with a floor above that, the cut cannot isolate it, and each group
    // keeps the floor.
    const std::vector<char> floored = ClassicalDiarizer::tightestSplitOfTurns(turns, 100, 16);
    ASSERT_EQ(floored.size(), order.size());
    EXPECT_GE(framesIn(floored, 0), 100);
    EXPECT_GE(framesIn(floored, 1), 100);

    // No cut: one turn, more turns than allowed, or a floor no two groups can both reach.
    EXPECT_TRUE(ClassicalDiarizer::tightestSplitOfTurns({turns[0]}, 0, 16).empty());
    EXPECT_TRUE(ClassicalDiarizer::tightestSplitOfTurns(turns, 60, 6).empty());
    EXPECT_TRUE(ClassicalDiarizer::tightestSplitOfTurns(turns, 126, 16).empty());
}

}  // namespace

