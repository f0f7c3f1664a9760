// The speaker rule and the shortcut hint.
#include "views/recording/RecordingTexts.h"
#include "views/recording/PrivacyPulseStyle.h"

#include <gtest/gtest.h>

using namespace RecordingTexts;

TEST(RecordingTexts, SpeakerLabelShowsAtTheStartOfEachSpeakersRun)
{
    // Speakers A, A, none, A, B label rows 1, 4 and 5.
    const std::optional<QString> A = QStringLiteral("Speaker 1");
    const std::optional<QString> B = QStringLiteral("Speaker 2");
    const std::optional<QString> none;
    // previous starts empty, so row 0 is compared with no label at all; after the unlabelled row,
    // the next A opens a new run even though the last label seen was also A.
    const std::optional<QString> run[] = {A, A, none, A, B};
    const bool shown[] = {true, false, false, true, true};
    std::optional<QString> previous;
    for (size_t i = 0; i < std::size(run); ++i) {
        EXPECT_EQ(showSpeaker(run[i], previous), shown[i]) << i;
        previous = run[i];
    }
    // An empty label is no label, before or at the row.
    EXPECT_FALSE(showSpeaker(QString(), none));
    // An empty string before the row counts as no previous label, so A after it is shown as the
    // start of a run.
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
    // The idle row and an unknown mode expect identical values, so any mode not named takes the
    // idle look, with a pulse of zero; only recording has the red colours and the 7-wide dot.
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
        // Exact comparison of doubles holds here because both sides are small whole numbers.
        EXPECT_EQ(PrivacyPulseStyle::dotDiameter(mode), c.diameter) << c.mode;
        EXPECT_EQ(PrivacyPulseStyle::pulseDuration(mode), c.pulse) << c.mode;
    }
}
