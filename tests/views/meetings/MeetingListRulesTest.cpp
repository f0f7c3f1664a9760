// The meeting list's rules as pure functions, on a fixed clock and zone.
#include "views/meetings/MeetingListRules.h"

#include <gtest/gtest.h>

using namespace meetinglist;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime local(const char* iso, const QTimeZone& zone = kBerlin)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return QDateTime(parsed.date(), parsed.time(), zone);
}

} // namespace

TEST(MeetingListRules, DateGroupsAtTheirBoundaries)
{
    // 14:00 on 2026-03-31 in Berlin; the clocks moved forward on 2026-03-29, inside the week.
    const QDateTime now = local("2026-03-31T14:00:00");
    const struct {
        const char* start;
        DateGroup group;
    } cases[] = {
        {"2026-03-31T00:00:00", DateGroup::today},
        {"2026-03-31T23:59:59", DateGroup::today},
        {"2026-03-30T23:59:59", DateGroup::yesterday},
        {"2026-03-30T00:00:00", DateGroup::yesterday},
        {"2026-03-29T23:59:59", DateGroup::lastSevenDays},
        {"2026-03-24T00:00:00", DateGroup::lastSevenDays},  // exactly the bound
        {"2026-03-23T23:59:59", DateGroup::older},          // one second before
        {"2025-12-01T09:00:00", DateGroup::older},
        // The future is never among the past days: later today is today, a later day scheduled.
        {"2026-03-31T20:00:00", DateGroup::today},
        {"2026-04-01T00:00:00", DateGroup::scheduled},  // tomorrow
        {"2026-04-07T10:00:00", DateGroup::scheduled},  // next week
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateGroup(Instant::fromDateTime(local(c.start)), now, kBerlin), c.group) << c.start;

    // The same instant is "today" or "yesterday" depending on the zone the user is in.
    const Instant halfPastMidnight = Instant::fromDateTime(local("2026-03-31T00:30:00"));
    EXPECT_EQ(dateGroup(halfPastMidnight, now, kBerlin), DateGroup::today);
    EXPECT_EQ(dateGroup(halfPastMidnight, now, QTimeZone("Europe/Lisbon")), DateGroup::yesterday);
}

TEST(MeetingListRules, NextMidnightIsTheStartOfTheNextLocalDay)
{
    EXPECT_EQ(nextMidnight(local("2026-03-31T23:59:59"), kBerlin), local("2026-04-01T00:00:00"));
    EXPECT_EQ(nextMidnight(local("2026-03-28T10:00:00"), kBerlin).toMSecsSinceEpoch(),
              local("2026-03-29T00:00:00").toMSecsSinceEpoch());
    EXPECT_EQ(groupKey(DateGroup::lastSevenDays), QStringLiteral("lastSevenDays"));
    EXPECT_EQ(groupTitle(DateGroup::lastSevenDays), QStringLiteral("Last 7 Days"));
    EXPECT_EQ(groupKey(DateGroup::scheduled), QStringLiteral("scheduled"));
    EXPECT_EQ(groupTitle(DateGroup::scheduled), QStringLiteral("Scheduled"));
}

TEST(MeetingListRules, RowIdentifierKeepsEightUpperCaseCharacters)
{
    const QUuid a = QUuid::fromString(QStringLiteral("{3f2a9c1e-0000-4000-8000-000000000001}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{3f2a9c1e-ffff-4fff-bfff-ffffffffffff}"));
    EXPECT_EQ(rowIdentifier(a), QStringLiteral("meetingCard_3F2A9C1E"));
    EXPECT_EQ(rowIdentifier(a), rowIdentifier(b));
}

// A meeting of 20 seconds lasted "20s", never "0m"; one stored ending before it began has no
// length to show (never "0s").
TEST(MeetingListRules, DurationText)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const Instant start = Instant::fromSecondsSince1970(1'700'000'000);
    const struct {
        double seconds;
        std::optional<QString> text;
    } cases[] = {
        {0, "0s"},     {20, "20s"},       {59.9, "59s"},    {60, "1m"},         {2700, "45m"},
        {3599, "59m"}, {3600, "1h 0m"},   {5400, "1h 30m"}, {7325, "2h 2m"},    {36000, "10h 0m"},
        // Stored by an earlier version for a meeting recorded before its event's planned start.
        {-0.5, std::nullopt}, {-7138.6, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationText(start, start.addingSeconds(c.seconds), us), c.text) << c.seconds;
    EXPECT_FALSE(durationText(start, std::nullopt, us).has_value());
    // The units are the locale's.
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(durationText(start, start.addingSeconds(5400), german), QStringLiteral("1 Std., 30 Min."));
}

TEST(MeetingListRules, ParticipantsText)
{
    EXPECT_EQ(participantsText({}), QString());
    EXPECT_EQ(participantsText({"A"}), QStringLiteral("A"));
    EXPECT_EQ(participantsText({"A", "B", "C"}), QStringLiteral("A, B, C"));
    EXPECT_EQ(participantsText({"A", "B", "C", "D"}), QStringLiteral("A, B +2 more"));
    EXPECT_EQ(participantsText({"A", "B", "C", "D", "E"}), QStringLiteral("A, B +3 more"));
}

TEST(MeetingListRules, EventParticipantsCountUnnamedAttendeesOnlyWhenNoneHasAName)
{
    auto named = [](const char* name) { return CalendarAttendee{QString::fromLatin1(name), QStringLiteral("mailto:x@example.org")}; };
    const CalendarAttendee unnamed{std::nullopt, QStringLiteral("mailto:y@example.org")};
    EXPECT_EQ(eventParticipantsText({}), QString());
    EXPECT_EQ(eventParticipantsText({unnamed}), QStringLiteral("1 participant"));
    EXPECT_EQ(eventParticipantsText({unnamed, unnamed}), QStringLiteral("2 participants"));
    EXPECT_EQ(eventParticipantsText({named("A"), unnamed, named("B")}), QStringLiteral("A, B"));
    EXPECT_EQ(eventParticipantsText({named("A"), named("B"), named("C")}), QStringLiteral("A, B, C"));
    EXPECT_EQ(eventParticipantsText({named("A"), unnamed, named("B"), named("C"), named("D")}), QStringLiteral("A, B +2 more"));
    EXPECT_EQ(eventParticipantsText({named("A"), named("B"), named("C"), named("D"), named("E"), named("F")}),
              QStringLiteral("A, B +4 more"));
}

TEST(MeetingListRules, EventTimeTextUsesTheLocaleShortTimeAndAnEnDash)
{
    const QTimeZone ny("America/New_York");
    const Instant start = Instant::fromDateTime(local("2026-06-03T09:30:00", ny));
    const Instant end = Instant::fromDateTime(local("2026-06-03T09:45:00", ny));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // ICU sets a narrow no-break space before the day period.
    EXPECT_EQ(eventTimeText(start, end, us, ny), QString::fromUtf8("9:30\u202fAM \u2013 9:45\u202fAM"));
    EXPECT_EQ(eventTimeText(start, std::nullopt, us, ny), QString::fromUtf8("9:30\u202fAM"));
    // The C locale (no LANG) writes times as US English does, never with seconds.
    EXPECT_EQ(eventTimeText(start, std::nullopt, QLocale::c(), ny), QString::fromUtf8("9:30\u202fAM"));
    const QLocale de(QLocale::German, QLocale::Germany);
    // An event past midnight shows two times of day and no date.
    EXPECT_EQ(eventTimeText(Instant::fromDateTime(local("2026-06-03T23:00:00", ny)),
                            Instant::fromDateTime(local("2026-06-04T01:15:00", ny)), de, ny),
              QString::fromUtf8("23:00 \u2013 01:15"));
}

TEST(MeetingListRules, CardDateIsTheLongDateAloneInTheUsersZone)
{
    const QTimeZone ny("America/New_York");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // 02:00 UTC on June 4th is still June 3rd in New York.
    const Instant t = Instant::fromDateTime(QDateTime(QDate(2025, 6, 4), QTime(2, 0), QTimeZone::utc()));
    EXPECT_EQ(meetingDateText(t, us, ny), QStringLiteral("June 3, 2025"));
    EXPECT_EQ(meetingDateText(t, us, QTimeZone::utc()), QStringLiteral("June 4, 2025"));
    EXPECT_EQ(meetingDateText(t, QLocale(QLocale::German, QLocale::Germany), ny), QStringLiteral("3. Juni 2025"));
}

TEST(MeetingListRules, TheDateLineIsOneTextWithOrWithoutADuration)
{
    // One text, so the card can elide it as a whole instead of cutting its last part.
    EXPECT_EQ(dateLine(QStringLiteral("December 12, 2026"), QStringLiteral("Discovery Call"), QStringLiteral("1h 30m")),
              QString::fromUtf8("December 12, 2026 \u00b7 Discovery Call \u00b7 1h 30m"));
    EXPECT_EQ(dateLine(QStringLiteral("June 3, 2025"), QStringLiteral("1:1"), std::nullopt),
              QString::fromUtf8("June 3, 2025 \u00b7 1:1"));
}

TEST(MeetingListRules, LabelsColoursAndSearch)
{
    EXPECT_EQ(meetingAccessibilityLabel(QStringLiteral("Weekly sync"), MeetingType::standup, MeetingStatus::completed),
              QStringLiteral("Weekly sync, Standup, completed"));
    EXPECT_EQ(deleteMessage(QStringLiteral("Q3 %1 review")),
              QStringLiteral("Are you sure you want to delete \"Q3 %1 review\"? This will also remove its transcript and notes."));

    EXPECT_EQ(statusBarColor(MeetingStatus::paused, true), QStringLiteral("amber"));
    EXPECT_EQ(statusBarColor(MeetingStatus::recording, true), QStringLiteral("red"));
    EXPECT_EQ(statusBarColor(MeetingStatus::recording, false), QStringLiteral("red"));
    EXPECT_EQ(statusBarColor(MeetingStatus::completed, true), QStringLiteral("green"));
    EXPECT_EQ(statusBarColor(MeetingStatus::draft, false), QString());
    EXPECT_EQ(cardBackground(true, true), QStringLiteral("selected"));
    EXPECT_EQ(cardBackground(false, true), QStringLiteral("hovered"));
    EXPECT_EQ(cardBackground(false, false), QString());

    EXPECT_TRUE(titleMatches(QStringLiteral("Weekly sync"), QStringLiteral("weekly")));
    EXPECT_TRUE(titleMatches(QStringLiteral("BI-WEEKLY review"), QStringLiteral("weekly")));
    EXPECT_TRUE(titleMatches(QStringLiteral("anything"), QString()));
    EXPECT_FALSE(titleMatches(QStringLiteral("Standup"), QStringLiteral(" ")));
    EXPECT_TRUE(titleMatches(QStringLiteral("Team standup"), QStringLiteral(" ")));
    EXPECT_FALSE(titleMatches(QStringLiteral("Weekly sync"), QStringLiteral(" weekly")));
}
