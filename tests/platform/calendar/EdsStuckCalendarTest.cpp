// A calendar the desktop's calendar service cannot answer for, beside the real meeting in another
// one. Each case runs on a session bus of its own (run-on-own-calendar-bus.sh): the service keeps
// working out the stuck calendar long after the test has moved on, and ends with the bus.
// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include "LocalTestCalendar.h"

#include "llm/SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The day the tests read, its noon taken as now; the meeting is an hour away.
const QDate kDay(2027, 6, 9);
// The time each calendar is given: short, for the tests' sake (the app gives a few seconds).
constexpr auto kTimeLimit = 3s;

QByteArray utcStamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray calendarFile(const QByteArray& components)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lirra//Tests//EN\r\n" + components + "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray& uid, const QByteArray& times, const QByteArray& properties)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + times + properties + "END:VEVENT\r\n";
}

class EdsStuckCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus";
        work = std::make_unique<LocalTestCalendar>(QStringLiteral("work"), "Work");
        ASSERT_TRUE(work->problem().isEmpty()) << work->problem().toStdString();
        const QDateTime meeting(kDay, QTime(13, 0));
        ASSERT_EQ(work->addEvent(QStringLiteral("budget"), meeting, meeting.addSecs(1800), "SUMMARY:Budget review\r\n"), "");
    }

    // With a calendar "Family" that starts out as `components`: the meeting in "Work" shows
    // within one refresh, with "Family" named as a calendar that did not answer; so again at
    // the next refresh, which leaves "Family" alone; and the log says so once.
    void expectTheMeetingShownAndFamilyNamed(const QByteArray& components)
    {
        LocalTestCalendar family(QStringLiteral("family"), "Family", calendarFile(components));
        ASSERT_TRUE(family.problem().isEmpty()) << family.problem().toStdString();

        CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), kTimeLimit));
        service.setClock([] { return QDateTime(kDay, QTime(12, 0)); });
        LogCapture log;
        for (int refresh = 1; refresh <= 2; ++refresh) {
            SCOPED_TRACE(refresh);
            ASSERT_TRUE(finish(service.fetchUpcomingMeetings(), 60000));
            std::vector<QString> titles;
            for (const CalendarEvent& e : service.upcomingMeetings())
                titles.push_back(e.title.value_or(QString()));
            EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Budget review")});
            ASSERT_FALSE(service.upcomingMeetings().empty());
            EXPECT_EQ(service.upcomingMeetings().front().calendarName, QStringLiteral("Work"));
            // ("Personal" and "Birthdays & Anniversaries", the service's own, may be slow to start.)
            const auto& silent = service.silentCalendars();
            EXPECT_NE(std::find(silent.begin(), silent.end(), QStringLiteral("Family")), silent.end());
            EXPECT_EQ(std::find(silent.begin(), silent.end(), QStringLiteral("Work")), silent.end());
        }
        QStringList aboutFamily;
        for (const QString& w : log.messages("Calendar", QtWarningMsg))
            if (w.contains(QStringLiteral("“Family”")))
                aboutFamily << w;
        EXPECT_EQ(aboutFamily.size(), 1) << aboutFamily.join('\n').toStdString();
    }

    std::unique_ptr<LocalTestCalendar> work;
};

}  // namespace

// One 150-byte event repeating every second 2,147,483,647 times since 1970: the service works out
// its last occurrence before it answers for the calendar at all.
TEST_F(EdsStuckCalendarTest, ACountRuleFrom1970)
{
    expectTheMeetingShownAndFamilyNamed(event("count-1970", "DTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\n",
                                                "RRULE:FREQ=SECONDLY;COUNT=2147483647\r\nSUMMARY:Ping\r\n"));
}

// A 2-KB time zone whose parts repeat daily since 1601, and an event of today in it.
TEST_F(EdsStuckCalendarTest, ATimeZoneWhosePartsRepeatDailySince1601)
{
    QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Lirra/Daily\r\n";
    for (int part = 0; part < 12; ++part) {
        const QByteArray kind = part % 2 ? "DAYLIGHT" : "STANDARD";
        zone += "BEGIN:" + kind + "\r\nDTSTART:16010101T" + QByteArray::number(10 + part) + "0000\r\nRRULE:FREQ=DAILY\r\n"
            + "TZOFFSETFROM:+0" + QByteArray::number(part % 2) + "00\r\nTZOFFSETTO:+0" + QByteArray::number((part + 1) % 2) + "00\r\nEND:"
            + kind + "\r\n";
    }
    zone += "END:VTIMEZONE\r\n";
    const QByteArray day = kDay.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    expectTheMeetingShownAndFamilyNamed(zone + event("zoned", "DTSTART;TZID=Lirra/Daily:" + day + "T150000\r\nDTEND;TZID=Lirra/Daily:" + day + "T160000\r\n",
                                                       "SUMMARY:Zoned\r\n"));
}

// Thirty series that ended years ago, each every minute 199,990 times (4 KB in all).
TEST_F(EdsStuckCalendarTest, ThirtyPastSeriesEveryMinute)
{
    QByteArray series;
    for (int i = 0; i < 30; ++i) {
        const QDateTime first(QDate(2020, 1, 1 + i), QTime(9, 0), QTimeZone::utc());
        series += event("minutely-" + QByteArray::number(i), "DTSTART:" + utcStamp(first) + "\r\nDTEND:" + utcStamp(first.addSecs(60)) + "\r\n",
                        "RRULE:FREQ=MINUTELY;COUNT=199990\r\nSUMMARY:Tick\r\n");
    }
    expectTheMeetingShownAndFamilyNamed(series);
}
