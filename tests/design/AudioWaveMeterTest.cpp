/*
 * Checks AudioWaveMeter's static barHeights over a table of levels with the default Shape, how a
 * Shape's bar count and phase offsets limit the bars, and that a meter object recomputes its
 * heights from its level and shape, emitting each change signal only when its value changes. At
 * rest every bar is 2.4, 15 % of the 16 max height.
 */
#include "design/AudioWaveMeter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Compares bar by bar within 1e-9, naming the bar in any failure.
void expectHeights(const QList<double>& actual, const QList<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bar " << i;
}

struct LevelCase {
    float level;
    std::array<double, 4> heights;
    double tolerance;
};

// Gives gtest a short readable name for each parameter in failure output.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class AudioWaveHeights : public testing::TestWithParam<LevelCase> {};

TEST_P(AudioWaveHeights, StandardMeter)
{
    const LevelCase& c = GetParam();
    const QList<double> h = AudioWaveMeter::barHeights(c.level, AudioWaveMeter::Shape{});
    // The default shape always yields four bars.
    ASSERT_EQ(h.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(h[i], c.heights[i], c.tolerance) << "bar " << i;
}

// Exact cases are checked to 1e-9; the case just past the threshold uses 0.05.
constexpr double kExact = 1e-9;
INSTANTIATE_TEST_SUITE_P(Levels, AudioWaveHeights,
    testing::Values(
        // At rest (up to and including 0.01) every bar is 15 % of 16.
        LevelCase{0.0f, {2.4, 2.4, 2.4, 2.4}, kExact},
        LevelCase{0.005f, {2.4, 2.4, 2.4, 2.4}, kExact},
        LevelCase{0.01f, {2.4, 2.4, 2.4, 2.4}, kExact},
        LevelCase{-3.0f, {2.4, 2.4, 2.4, 2.4}, kExact},
        LevelCase{std::numeric_limits<float>::quiet_NaN(), {2.4, 2.4, 2.4, 2.4}, kExact},
        LevelCase{1.0f, {11.92, 16, 15.048, 13.552}, kExact},
        LevelCase{2.0f, {11.92, 16, 15.048, 13.552}, kExact},  // clamped to 1
        LevelCase{std::numeric_limits<float>::infinity(), {11.92, 16, 15.048, 13.552}, kExact},
        LevelCase{0.5f, {7.16, 11.24, 9.268, 9.472}, kExact},
        // Just past the threshold the offsets jump in.
        LevelCase{0.011f, {2.5, 4.6, 3.6, 5.5}, 0.05}),
    [](const testing::TestParamInfo<LevelCase>& info) { return "level" + std::to_string(info.index); });

TEST(AudioWaveMeter, DrawsOnlyTheBarsItHasEntriesFor)
{
    AudioWaveMeter::Shape shape;
    shape.barCount = 6;
    // Six bars are asked for but the default shape has entries for four, so four are drawn.
    EXPECT_EQ(AudioWaveMeter::barHeights(1.0f, shape).size(), 4);
    shape.barCount = 4;
    shape.phaseOffsets = {0.0, 0.15};
    // Two phase offsets give two bars, matching the first two of the full-level table.
    expectHeights(AudioWaveMeter::barHeights(1.0f, shape), {11.92, 16});
    shape.barCount = -1;
    // A negative count yields no bars rather than failing.
    EXPECT_TRUE(AudioWaveMeter::barHeights(1.0f, shape).isEmpty());
}

TEST(AudioWaveMeter, FollowsTheLevelAndItsShape)
{
    AudioWaveMeter meter;
    QSignalSpy heights(&meter, &AudioWaveMeter::barHeightsChanged);
    QSignalSpy level(&meter, &AudioWaveMeter::audioLevelChanged);
    expectHeights(meter.barHeights(), {2.4, 2.4, 2.4, 2.4});
    EXPECT_FALSE(meter.isActive());

    // The level signal fires, but 0.005 is still at rest, so the heights and their signal stay
    // unchanged.
    meter.setAudioLevel(0.005f);  // still at rest: same heights, no redraw
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(heights.count(), 0);

    meter.setAudioLevel(0.5f);
    EXPECT_TRUE(meter.isActive());
    EXPECT_EQ(heights.count(), 1);
    EXPECT_NEAR(meter.barHeights()[1], 11.24, 1e-9);

    // Doubling the max height from 16 to 32 doubles bar 1 at level 0.5, from 11.24 to 22.48.
    meter.setMaxHeight(32);
    EXPECT_NEAR(meter.barHeights()[1], 22.48, 1e-9);
    meter.setBarCount(2);
    EXPECT_EQ(meter.barHeights().size(), 2);
    meter.setMultipliers({1.0, 1.0});
    meter.setPhaseOffsets({0.0, 0.0});
    meter.setMinHeightFraction(0);
    // With equal multipliers, no phase offset and no minimum, both bars come out equal, 16 with
    // max height 32 at level 0.5.
    expectHeights(meter.barHeights(), {16, 16});
}

TEST(AudioWaveMeter, ANaNLevelRestsAndIsAnnouncedOnce)
{
    AudioWaveMeter meter;
    meter.setAudioLevel(1.0f);
    QSignalSpy level(&meter, &AudioWaveMeter::audioLevelChanged);
    // NaN never equals itself, so a plain comparison would announce every NaN; the second set must
    // emit nothing.
    meter.setAudioLevel(std::numeric_limits<float>::quiet_NaN());
    meter.setAudioLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(level.count(), 1);
    EXPECT_FALSE(meter.isActive());
    for (qreal h : meter.barHeights())
        EXPECT_NEAR(h, 2.4, 1e-9);
}

}  // namespace
