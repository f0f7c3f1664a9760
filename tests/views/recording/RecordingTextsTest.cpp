// The clock and timestamp texts, the speaker rule and the shortcut hint.
#include "views/recording/RecordingTexts.h"
#include "views/recording/PrivacyPulseStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace RecordingTexts;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ClockCase {
    double seconds;
    const char* timestamp;
    const char* toolbar;
    const char* panel;
};
}  // namespace

TEST(RecordingTexts, ClockTextsTruncateTowardZeroAndGuardImpossibleTimes)
{
    const ClockCase cases[] = {
        {0, "00:00", "00:00:00", "0:00"},
        {0.999, "00:00", "00:00:00", "0:00"},
        {59.9, "00:59", "00:00:59", "0:59"},
        {65, "01:05", "00:01:05", "1:05"},
        {3599.99, "59:59", "00:59:59", "59:59"},
        {3600, "60:00", "01:00:00", "1:00:00"},
        {3725, "62:05", "01:02:05", "1:02:05"},
        {360000, "6000:00", "100:00:00", "100:00:00"},
        // Not a time: never converted to an integer.
        {-0.5, "--:--", "--:--", "--:--"},
        {-3600, "--:--", "--:--", "--:--"},
        {kNaN, "--:--", "--:--", "--:--"},
        {kInf, "--:--", "--:--", "--:--"},
        {-kInf, "--:--", "--:--", "--:--"},
        {1e300, "--:--", "--:--", "--:--"},
        {std::numeric_limits<double>::max(), "--:--", "--:--", "--:--"},
    };
    for (const ClockCase& c : cases) {
        EXPECT_EQ(segmentTimestamp(c.seconds), QString::fromLatin1(c.timestamp)) << c.seconds;
        EXPECT_EQ(toolbarClock(c.seconds), QString::fromLatin1(c.toolbar)) << c.seconds;
        EXPECT_EQ(panelClock(c.seconds), QString::fromLatin1(c.panel)) << c.seconds;
    }
}

TEST(RecordingTexts, SpeakerLabelShowsAtTheStartOfEachSpeakersRun)
{
    // Speakers A, A, none, A, B label rows 1, 4 and 5.
    const std::optional<QString> A = QStringLiteral("Speaker 1");
    const std::optional<QString> B = QStringLiteral("Speaker 2");
    const std::optional<QString> none;
    const std::optional<QString> run[] = {A, A, none, A, B};
    const bool shown[] = {true, false, false, true, true};
    std::optional<QString> previous;
    for (size_t i = 0; i < std::size(run); ++i) {
        EXPECT_EQ(showSpeaker(run[i], previous), shown[i]) << i;
        previous = run[i];
    }
    // An empty label is no label, before or at the row.
    EXPECT_FALSE(showSpeaker(QString(), none));
    EXPECT_TRUE(showSpeaker(A, QString()));
}

TEST(RecordingTexts, StopHintIsThePlatformsShortcutText)
{
    const QString hint = stopShortcutHint();
    EXPECT_EQ(hint, QStringLiteral("Ctrl+Shift+R"));
    EXPECT_FALSE(hint.contains(QChar(0x2318)));  // never the Command sign
}

TEST(PrivacyPulseStyle, EachModeHasItsLabelColoursDotAndPulse)
{
    struct Case {
        const char* mode;
        const char* label;
        const char* dot;
        const char* background;
        double diameter;
        int pulse;
    };
    const Case cases[] = {
        {"recording", "Recording", "red", "redTint", 7, 1500},
        {"processing", "On-Device", "statusGreen", "greenTint", 6, 2000},
        {"idle", "100% Private", "statusGreen", "greenTint", 6, 0},
        {"something else", "100% Private", "statusGreen", "greenTint", 6, 0},
    };
    for (const Case& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        EXPECT_EQ(PrivacyPulseStyle::label(mode), QString::fromLatin1(c.label)) << c.mode;
        EXPECT_EQ(PrivacyPulseStyle::dotColorName(mode), QString::fromLatin1(c.dot)) << c.mode;
        EXPECT_EQ(PrivacyPulseStyle::backgroundColorName(mode), QString::fromLatin1(c.background)) << c.mode;
        EXPECT_EQ(PrivacyPulseStyle::dotDiameter(mode), c.diameter) << c.mode;
        EXPECT_EQ(PrivacyPulseStyle::pulseDuration(mode), c.pulse) << c.mode;
    }
}
