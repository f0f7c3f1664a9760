// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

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

QByteArray utcStamp(const QDateTime& t)
{
    return t.toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toLatin1();
}

// Creates a local calendar in the running registry (it may already run, so the source is
// committed through the registry rather than written as a file) and seeds it.
class EdsCalendarStoreTest : public ::testing::Test {
protected:
    static inline ESourceRegistry* registry = nullptr;
    static inline ECalClient* calendar = nullptr;
    static inline QString skipReason;
    static inline QString tag;  // this process's events: every test process seeds its own calendar
    static inline ESource* ownSource = nullptr;
    static inline QDateTime standupToday;
    static inline QDateTime reviewToday;

    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            skipReason = "no session bus (run under scripts/test-env.sh)";
            return;
        }
        GError* error = nullptr;
        registry = e_source_registry_new_sync(nullptr, &error);
        if (!registry) {
            skipReason = QString("calendar registry unavailable: %1").arg(error ? error->message : "?");
            g_clear_error(&error);
            return;
        }
        const QString uid = "lirra-test-" + QString::number(QCoreApplication::applicationPid()) + "-"
            + QString::number(QDateTime::currentMSecsSinceEpoch());
        tag = "lirra-" + QString::number(QCoreApplication::applicationPid()) + "-";
        ESource* source = e_source_new_with_uid(uid.toUtf8().constData(), nullptr, &error);
        e_source_set_display_name(source, "Lirra test calendar");
        e_source_set_parent(source, "local-stub");
        auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(backend, "local");
        if (!e_source_registry_commit_source_sync(registry, source, nullptr, &error)) {
            skipReason = QString("cannot create a local calendar: %1").arg(error ? error->message : "?");
            g_clear_error(&error);
            g_object_unref(source);
            return;
        }
        g_object_unref(source);
        // Wait for the registry's own copy of the new source.
        ESource* registered = nullptr;
        QElapsedTimer clock;
        clock.start();
        while (!(registered = e_source_registry_ref_source(registry, uid.toUtf8().constData())) && clock.elapsed() < 5000)
            g_main_context_iteration(nullptr, FALSE);
        if (!registered) {
            skipReason = "the new calendar source never appeared";
            return;
        }
        ownSource = registered;
        calendar = E_CAL_CLIENT(e_cal_client_connect_sync(registered, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                          nullptr, &error));
        if (!calendar) {
            skipReason = QString("cannot open the local calendar: %1").arg(error ? error->message : "?");
            g_clear_error(&error);
            return;
        }

        // A daily standup that began three days ago (expanded to today's occurrence at local
        // noon), a single review this morning and an event tomorrow that must not show.
        const QDate today = QDate::currentDate();
        standupToday = QDateTime(today, QTime(12, 0));
        reviewToday = QDateTime(today, QTime(9, 30));
        const QDateTime firstStandup = standupToday.addDays(-3);
        seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "standup\r\nDTSTAMP:20260101T000000Z\r\n"
             "DTSTART:" + utcStamp(firstStandup) + "\r\nDTEND:" + utcStamp(firstStandup.addSecs(900)) + "\r\n"
             "RRULE:FREQ=DAILY;COUNT=30\r\nSUMMARY:Weekly Standup\r\n"
             "ORGANIZER;CN=Me:MAILTO:me@example.org\r\n"
             "ATTENDEE;CN=Me:MAILTO:me@example.org\r\n"
             "ATTENDEE:mailto:bob@example.org\r\n"
             "ATTENDEE;CN=Carol:mailto:carol@example.org\r\n"
             "END:VEVENT\r\n");
        seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "review\r\nDTSTAMP:20260101T000000Z\r\n"
             "DTSTART:" + utcStamp(reviewToday) + "\r\nDTEND:" + utcStamp(reviewToday.addSecs(3600)) + "\r\n"
             "SUMMARY:Design review\r\nEND:VEVENT\r\n");
        const QDateTime tomorrow(today.addDays(1), QTime(10, 0));
        seed("BEGIN:VEVENT\r\nUID:" + tag.toLatin1() + "tomorrow\r\nDTSTAMP:20260101T000000Z\r\n"
             "DTSTART:" + utcStamp(tomorrow) + "\r\nDTEND:" + utcStamp(tomorrow.addSecs(3600)) + "\r\n"
             "SUMMARY:Tomorrow's demo\r\nEND:VEVENT\r\n");
    }

    static void seed(const QByteArray& vevent)
    {
        if (!skipReason.isEmpty())
            return;
        ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
        GError* error = nullptr;
        gchar* uid = nullptr;
        if (!component || !e_cal_client_create_object_sync(calendar, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error))
            skipReason = QString("cannot seed the calendar: %1").arg(error ? error->message : "unparsable event");
        g_clear_error(&error);
        g_free(uid);
        if (component)
            g_object_unref(component);
    }

    static void TearDownTestSuite()
    {
        if (calendar)
            g_object_unref(calendar);
        if (ownSource) {
            e_source_remove_sync(ownSource, nullptr, nullptr);
            g_object_unref(ownSource);
        }
        if (registry)
            g_object_unref(registry);
    }

    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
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
    const QByteArray uid = tag.toLatin1() + "flood";
    seed("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n"
         "DTSTART:" + utcStamp(first) + "\r\nDTEND:" + utcStamp(first.addSecs(1)) + "\r\n"
         "RRULE:FREQ=SECONDLY;COUNT=600\r\nSUMMARY:Flood\x1b[2J\x07 alert\r\nEND:VEVENT\r\n");
    if (!skipReason.isEmpty()) {
        const QString why = std::exchange(skipReason, QString());  // the other tests still run
        FAIL() << why.toStdString();
    }
    auto removeFlood = qScopeGuard([&] {
        e_cal_client_remove_object_sync(calendar, uid.constData(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    });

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
        if (e.identifier == QString::fromLatin1(uid))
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
