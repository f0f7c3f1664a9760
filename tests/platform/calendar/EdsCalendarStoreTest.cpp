// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include "LocalTestCalendar.h"

#include "llm/SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A local calendar of this process's own, seeded once for the suite.
class EdsCalendarStoreTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<LocalTestCalendar> calendar;
    static inline QString tag;  // this process's events: every test process seeds its own calendar
    static inline QDateTime standupToday;
    static inline QDateTime reviewToday;

    static void SetUpTestSuite()
    {
        calendar = std::make_unique<LocalTestCalendar>(QStringLiteral("test"), "Lirra test calendar");
        tag = calendar->tag();

        // A daily standup that began three days ago (expanded to today's occurrence at local
        // noon), a single review this morning and an event tomorrow that must not show.
        const QDate today = QDate::currentDate();
        standupToday = QDateTime(today, QTime(12, 0));
        reviewToday = QDateTime(today, QTime(9, 30));
        const QDateTime firstStandup = standupToday.addDays(-3);
        calendar->seed(QStringLiteral("standup"), firstStandup, firstStandup.addSecs(900),
                       "RRULE:FREQ=DAILY;COUNT=30\r\nSUMMARY:Weekly Standup\r\n"
                       "ORGANIZER;CN=Me:MAILTO:me@example.org\r\n"
                       "ATTENDEE;CN=Me:MAILTO:me@example.org\r\n"
                       "ATTENDEE:mailto:bob@example.org\r\n"
                       "ATTENDEE;CN=Carol:mailto:carol@example.org\r\n");
        calendar->seed(QStringLiteral("review"), reviewToday, reviewToday.addSecs(3600), "SUMMARY:Design review\r\n");
        const QDateTime tomorrow(today.addDays(1), QTime(10, 0));
        calendar->seed(QStringLiteral("tomorrow"), tomorrow, tomorrow.addSecs(3600), "SUMMARY:Tomorrow's demo\r\n");
    }

    static void TearDownTestSuite() { calendar.reset(); }

    void SetUp() override
    {
        if (!calendar->problem().isEmpty())
            GTEST_SKIP() << calendar->problem().toStdString();
    }
};

TEST_F(EdsCalendarStoreTest, TodaysOccurrencesWithAttendeesAndTheCurrentUser)
{
    EdsCalendarStore store(QStringLiteral("ME@example.org"));
    const auto granted = settle(store.requestFullAccessToEvents());
    ASSERT_TRUE(granted.value.has_value());
    EXPECT_EQ(*granted.value, std::optional<bool>(true));
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    const QDate today = QDate::currentDate();
    const auto events = settle(store.events(Instant::fromDateTime(today.startOfDay()), Instant::fromDateTime(today.addDays(1).startOfDay())));
    ASSERT_TRUE(events.value.has_value());
    std::vector<CalendarEvent> ours;
    for (const CalendarEvent& e : *events.value)
        if (e.identifier && e.identifier->startsWith(tag))
            ours.push_back(e);
    ASSERT_EQ(ours.size(), 2u);  // one standup occurrence and the review; tomorrow's demo is not today

    auto standup = std::find_if(ours.begin(), ours.end(), [](const CalendarEvent& e) { return e.identifier == tag + "standup"; });
    ASSERT_NE(standup, ours.end());
    EXPECT_EQ(standup->title, "Weekly Standup");
    EXPECT_EQ(standup->startDate, Instant::fromDateTime(standupToday));
    EXPECT_EQ(standup->endDate, Instant::fromDateTime(standupToday.addSecs(900)));
    EXPECT_EQ(standup->organizerURL, "mailto:me@example.org");
    ASSERT_EQ(standup->attendees.size(), 3u);
    EXPECT_EQ(standup->attendees[0], (CalendarAttendee{"Me", "mailto:me@example.org", true}));
    EXPECT_EQ(standup->attendees[1], (CalendarAttendee{std::nullopt, "mailto:bob@example.org", false}));
    EXPECT_EQ(standup->attendees[2], (CalendarAttendee{"Carol", "mailto:carol@example.org", false}));
}

TEST_F(EdsCalendarStoreTest, ServiceListsTodaySortedAndMakesTheMeeting)
{
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
    EXPECT_EQ(*settle(service.requestAccess()).value, true);
    EXPECT_TRUE(service.hasPermission());
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    bool fetched = false;
    QObject::connect(&service, &CalendarService::upcomingMeetingsChanged, [&] { fetched = true; });
    auto fetch = service.fetchUpcomingMeetings();
    ASSERT_TRUE(waitUntil([&] { return fetched; }, 15000));
    std::vector<CalendarEvent> ours;
    for (const CalendarEvent& e : service.upcomingMeetings())
        if (e.identifier && e.identifier->startsWith(tag))
            ours.push_back(e);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].title, "Design review");
    EXPECT_EQ(ours[1].title, "Weekly Standup");

    const Meeting meeting = service.makeMeeting(ours[1]);
    EXPECT_EQ(meeting.meetingType, MeetingType::standup);
    EXPECT_EQ(meeting.status, MeetingStatus::recording);
    EXPECT_EQ(meeting.calendarEventID, tag + "standup");
    ASSERT_EQ(meeting.participants.size(), 3u);
    EXPECT_EQ(meeting.participants[0].name, "Me");
    EXPECT_TRUE(meeting.participants[0].isOrganizer);
    EXPECT_EQ(meeting.participants[1].name, "bob@example.org");
    EXPECT_EQ(meeting.participants[1].email, "bob@example.org");
    EXPECT_FALSE(meeting.participants[1].isOrganizer);
    EXPECT_EQ(meeting.participants[2].name, "Carol");
}

TEST_F(EdsCalendarStoreTest, AnAnswerLaterThanTheTimeLimitIsIgnored)
{
    // A limit of zero stands in for a stalled service (the local bus is too quick to stall
    // reliably): the store gives up at once and the answer that comes later changes nothing.
    EdsCalendarStore store(QStringLiteral("me@example.org"), std::chrono::milliseconds(0));
    QElapsedTimer clock;
    clock.start();
    const auto granted = settle(store.requestFullAccessToEvents());
    ASSERT_TRUE(granted.value.has_value());
    EXPECT_FALSE(granted.value->has_value());
    const QDate today = QDate::currentDate();
    const auto events = settle(store.events(Instant::fromDateTime(today.startOfDay()), Instant::fromDateTime(today.addDays(1).startOfDay())));
    ASSERT_TRUE(events.value.has_value());
    EXPECT_TRUE(events.value->empty());
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(1500);
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
}

}  // namespace

// A real calendar with an event recurring every second for the last ten minutes of the day
// (600 occurrences) and a title holding terminal escapes: the soonest 500 of the day are read,
// the earlier events of the calendar among them, and the title is shown without the escapes.
TEST_F(EdsCalendarStoreTest, AnEventRecurringEverySecondIsCappedAndItsTitleCleaned)
{
    const QDate today = QDate::currentDate();
    const QDateTime first(today, QTime(23, 50));
    const QString uid = calendar->uid(QStringLiteral("flood"));
    const QString added = calendar->addEvent(QStringLiteral("flood"), first, first.addSecs(1),
                                             "RRULE:FREQ=SECONDLY;COUNT=600\r\nSUMMARY:Flood\x1b[2J\x07 alert\r\n");
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    auto removeFlood = qScopeGuard([&] { calendar->removeEvent(QStringLiteral("flood")); });

    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
    LogCapture log;
    bool fetched = false;
    QObject::connect(&service, &CalendarService::upcomingMeetingsChanged, [&] { fetched = true; });
    auto fetch = service.fetchUpcomingMeetings();
    ASSERT_TRUE(waitUntil([&] { return fetched; }, 30000));
    EXPECT_LE(service.upcomingMeetings().size(), CalendarStore::kMaxEventsPerRefresh);
    std::vector<CalendarEvent> flood;
    int earlier = 0;
    for (const CalendarEvent& e : service.upcomingMeetings()) {
        if (e.identifier == uid)
            flood.push_back(e);
        else if (e.identifier && e.identifier->startsWith(tag))
            ++earlier;
    }
    EXPECT_EQ(earlier, 2);  // the review and the standup come first
    ASSERT_FALSE(flood.empty());
    EXPECT_LE(flood.size(), CalendarStore::kMaxEventsPerRefresh - 2);
    for (std::size_t i = 0; i < flood.size(); ++i)
        ASSERT_EQ(flood[i].startDate, Instant::fromDateTime(first.addSecs(qint64(i)))) << i;
    EXPECT_EQ(flood[0].title, QStringLiteral("Flood[2J alert"));
    EXPECT_FALSE(log.messages("Calendar", QtWarningMsg).isEmpty());
}
