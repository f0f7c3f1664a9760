// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include "LocalTestCalendar.h"

#include "llm/SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/CalendarTexts.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace std::chrono_literals;

namespace {

// The time limit of reads that test what a calendar holds, not how long it takes: one a loaded
// machine's calendar service meets (the reads' own waits allow 20 s).
constexpr std::chrono::seconds kPatient{15};

// The suite's calendar, named for this process: the test processes share the calendar service.
QString suiteCalendarName()
{
    return QStringLiteral("Lirra test calendar %1").arg(QCoreApplication::applicationPid());
}

QDateTime startOfToday()
{
    return QDate::currentDate().startOfDay();
}

// A local calendar of this process's own, seeded once for the suite.
class EdsCalendarStoreTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<LocalTestCalendar> calendar;
    static inline QString tag;  // this process's events: every test process seeds its own calendar
    static inline QDateTime standupToday;
    static inline QDateTime reviewToday;

    static void SetUpTestSuite()
    {
        calendar = std::make_unique<LocalTestCalendar>(QStringLiteral("test"), suiteCalendarName().toUtf8().constData());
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
    EdsCalendarStore store(QStringLiteral("ME@example.org"), kPatient);
    const auto granted = settle(store.requestFullAccessToEvents());
    ASSERT_TRUE(granted.value.has_value());
    EXPECT_EQ(*granted.value, std::optional<bool>(true));
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    const QDate today = QDate::currentDate();
    const auto events = settle(store.events(Instant::fromDateTime(today.startOfDay()), Instant::fromDateTime(today.addDays(1).startOfDay())));
    ASSERT_TRUE(events.value.has_value() && events.value->has_value());
    std::vector<CalendarEvent> ours;
    for (const CalendarEvent& e : (*events.value)->events)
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
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), kPatient));
    service.setClock(startOfToday);  // the whole day is still to come
    EXPECT_EQ(*settle(service.requestAccess()).value, true);
    EXPECT_TRUE(service.hasPermission());
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    ASSERT_TRUE(finish(service.fetchUpcomingMeetings(), 15000));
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
    EXPECT_FALSE(events.value->has_value()) << "a read that timed out must not pass for a day without events";
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(1500);
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
}

}  // namespace

// A real calendar with an event recurring every second for the last ten minutes of the day
// (600 occurrences) and a title holding terminal escapes: the event shows once, at its first
// occurrence, after the earlier events of the calendar, with its title shown without the escapes.
TEST_F(EdsCalendarStoreTest, AnEventRecurringEverySecondShowsOnceWithItsTitleCleaned)
{
    const QDate today = QDate::currentDate();
    const QDateTime first(today, QTime(23, 50));
    const QString uid = calendar->uid(QStringLiteral("flood"));
    const QString added = calendar->addEvent(QStringLiteral("flood"), first, first.addSecs(1),
                                             "RRULE:FREQ=SECONDLY;COUNT=600\r\nSUMMARY:Flood\x1b[2J\x07 alert\r\n");
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    auto removeFlood = qScopeGuard([&] { calendar->removeEvent(QStringLiteral("flood")); });

    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), kPatient));
    service.setClock(startOfToday);
    ASSERT_TRUE(finish(service.fetchUpcomingMeetings(), 30000));
    std::vector<CalendarEvent> flood;
    std::vector<QString> ours;
    for (const CalendarEvent& e : service.upcomingMeetings()) {
        if (e.identifier == uid)
            flood.push_back(e);
        if (e.identifier && e.identifier->startsWith(tag))
            ours.push_back(*e.identifier);
    }
    EXPECT_EQ(ours, (std::vector<QString>{tag + "review", tag + "standup", uid}));
    ASSERT_EQ(flood.size(), 1u);
    EXPECT_EQ(flood[0].startDate, Instant::fromDateTime(first));
    EXPECT_EQ(flood[0].title, QStringLiteral("Flood[2J alert"));
}

namespace {

// The process's time zone for one scope: the C library's local time, and Qt's with it, follow TZ.
class ZoneScope {
public:
    explicit ZoneScope(const QByteArray& zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// Hands every call to the store the test has made active: how a service meets a calendar service
// that answered before and stalls now.
class SwitchingStore : public CalendarStore {
public:
    SwitchingStore(std::unique_ptr<CalendarStore> first, std::unique_ptr<CalendarStore> second)
        : m_first(std::move(first)), m_second(std::move(second)), m_active(m_first.get())
    {
    }
    void useSecond() { m_active = m_second.get(); }

    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override { return m_active->requestFullAccessToEvents(); }
    CalendarAuthorizationStatus authorizationStatus() const override { return m_active->authorizationStatus(); }
    using CalendarStore::events;
    QCoro::Task<std::optional<CalendarRead>> events(Instant start, Instant end, ReadProgress progress) override
    {
        return m_active->events(start, end, std::move(progress));
    }

private:
    std::unique_ptr<CalendarStore> m_first;
    std::unique_ptr<CalendarStore> m_second;
    CalendarStore* m_active;
};

}  // namespace

// An all-day event belongs to its calendar date in the user's zone, and a timed event shows on
// every local day it overlaps: west and east of UTC, the far east, a half-hour zone, and both
// daylight-saving change days (a day of 23 hours and one of 25).
TEST_F(EdsCalendarStoreTest, EventsBelongToTheirLocalDayInEveryZone)
{
    struct Case {
        const char* zone;
        QDate day;
    };
    const Case cases[] = {
        {"America/Los_Angeles", QDate(2026, 1, 14)}, {"Asia/Tokyo", QDate(2026, 1, 14)},
        {"Pacific/Kiritimati", QDate(2026, 6, 3)},   {"America/St_Johns", QDate(2026, 6, 3)},
        {"America/New_York", QDate(2026, 3, 8)},     {"Europe/Berlin", QDate(2026, 10, 25)},
        {"UTC", QDate(2026, 2, 2)},
    };
    struct AllDay {
        const char* name;
        int first;  // days from the day shown
        int days;
        bool shown;
    };
    const AllDay allDay[] = {
        {"allday-yesterday", -1, 1, false}, {"allday-today", 0, 1, true},      {"allday-tomorrow", 1, 1, false},
        {"allday-in-two-days", 2, 1, false}, {"allday-three-days", -1, 3, true},
    };
    LocalTestCalendar zones(QStringLiteral("zones"), "Lirra zone test calendar");
    ASSERT_TRUE(zones.problem().isEmpty()) << zones.problem().toStdString();

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        const QDate d = c.day;
        const QString prefix = QStringLiteral("z%1-").arg(index++);
        auto at = [&](int dayOffset, int hour, int minute) { return QDateTime(d.addDays(dayOffset), QTime(hour, minute), zone); };
        QStringList expected;
        for (const AllDay& e : allDay) {
            const QString added = zones.addAllDayEvent(prefix + e.name, d.addDays(e.first), e.days, QByteArray("SUMMARY:") + e.name + "\r\n");
            ASSERT_TRUE(added.isEmpty()) << added.toStdString();
            if (e.shown)
                expected << QString::fromLatin1(e.name);
        }
        ASSERT_TRUE(zones.addAllDayEvent(prefix + "allday-daily", d.addDays(-3), 1, "RRULE:FREQ=DAILY;COUNT=7\r\nSUMMARY:Daily\r\n").isEmpty());
        expected << QStringLiteral("allday-daily");
        const struct {
            const char* name;
            QDateTime start;
            QDateTime end;
            bool shown;
        } timed[] = {
            {"into-today", at(-1, 23, 0), at(0, 1, 0), true},     {"ends-at-midnight", at(-1, 23, 0), at(0, 0, 0), false},
            {"at-midnight", at(0, 0, 0), at(0, 0, 30), true},     {"out-of-today", at(0, 23, 30), at(1, 0, 30), true},
            {"at-next-midnight", at(1, 0, 0), at(1, 0, 30), false},
        };
        for (const auto& e : timed) {
            ASSERT_TRUE(zones.addEvent(prefix + e.name, e.start, e.end, QByteArray("SUMMARY:") + e.name + "\r\n").isEmpty());
            if (e.shown)
                expected << QString::fromLatin1(e.name);
        }

        ZoneScope scope(c.zone);
        ASSERT_EQ(QDateTime(d, QTime(12, 0)).offsetFromUtc(), zone.offsetFromUtc(QDateTime(d, QTime(12, 0), zone)))
            << "the process's local time does not follow TZ";
        EdsCalendarStore store(qEnvironmentVariable("EMAIL"), kPatient);
        const Instant start = Instant::fromDateTime(d.startOfDay(zone));
        const Instant end = Instant::fromDateTime(d.addDays(1).startOfDay(zone));
        const auto events = settle(store.events(start, end));
        ASSERT_TRUE(events.value.has_value() && events.value->has_value());
        const auto& answer = (*events.value)->events;
        std::map<QString, CalendarEvent> ours;
        QStringList found;
        for (const CalendarEvent& e : answer) {
            const QString uid = e.identifier.value_or(QString());
            if (uid.startsWith(zones.tag() + prefix)) {
                found << uid.mid((zones.tag() + prefix).size());
                ours[found.back()] = e;
            }
        }
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected) << "found: " << found.join(", ").toStdString() << "; expected: " << expected.join(", ").toStdString();

        // All-day events run from the local midnight of their first date to that of the day after their last.
        const struct {
            const char* name;
            int first;
            int days;
        } spans[] = {{"allday-today", 0, 1}, {"allday-three-days", -1, 3}, {"allday-daily", 0, 1}};
        for (const auto& s : spans) {
            if (!ours.count(QString::fromLatin1(s.name)))
                continue;
            const CalendarEvent& e = ours[QString::fromLatin1(s.name)];
            EXPECT_EQ(e.startDate, Instant::fromDateTime(d.addDays(s.first).startOfDay(zone))) << s.name;
            EXPECT_EQ(e.endDate, Instant::fromDateTime(d.addDays(s.first + s.days).startOfDay(zone))) << s.name;
        }
        if (ours.count(QStringLiteral("into-today")))
            EXPECT_EQ(ours[QStringLiteral("into-today")].startDate, Instant::fromDateTime(at(-1, 23, 0)));

        // The rest of the day from eight in the evening, as the meeting list asks for it: the
        // day's all-day events are there too, also west of UTC, where their UTC day has ended.
        const auto evening = settle(store.events(Instant::fromDateTime(at(0, 20, 0)), end));
        ASSERT_TRUE(evening.value.has_value() && evening.value->has_value());
        QStringList late;
        for (const CalendarEvent& e : (*evening.value)->events) {
            const QString uid = e.identifier.value_or(QString());
            if (uid.startsWith(zones.tag() + prefix))
                late << uid.mid((zones.tag() + prefix).size());
        }
        late.sort();
        EXPECT_EQ(late, (QStringList{"allday-daily", "allday-three-days", "allday-today", "out-of-today"}))
            << late.join(", ").toStdString();
    }
}

// A read that times out leaves the day's events as the last answer gave them, and says so in the log.
TEST_F(EdsCalendarStoreTest, ATimedOutReadKeepsTheLastList)
{
    auto* store = new SwitchingStore(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), kPatient),
                                     std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), std::chrono::milliseconds(0)));
    CalendarService service{std::unique_ptr<CalendarStore>(store)};
    service.setClock(startOfToday);
    auto ours = [&] {
        int n = 0;
        for (const CalendarEvent& e : service.upcomingMeetings())
            n += e.identifier && e.identifier->startsWith(tag);
        return n;
    };
    ASSERT_TRUE(finish(service.fetchUpcomingMeetings()));
    ASSERT_EQ(ours(), 2);
    const std::vector<CalendarEvent> before = service.upcomingMeetings();

    store->useSecond();
    LogCapture log;
    ASSERT_TRUE(finish(service.fetchUpcomingMeetings()));
    EXPECT_EQ(service.upcomingMeetings(), before);
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString& w) { return w.contains(QStringLiteral("in time")); }))
        << warnings.join('\n').toStdString();
}

namespace {

// Days of the calendar far from today, their noon taken as now: events seeded on them meet no
// other test's reads (the test processes share the calendar service and read every calendar),
// each test its own day.
const QDate kMinuteFloodDay(2027, 3, 10);
const QDate kSecondFloodDay(2027, 3, 17);

QByteArray utcStamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// The list as the service publishes it at noon of `day`, read with `timeLimit`.
std::optional<std::vector<CalendarEvent>> listAtNoon(const QDate& day,
                                                     std::chrono::milliseconds timeLimit = std::chrono::seconds(20))
{
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org"), timeLimit));
    service.setClock([day] { return QDateTime(day, QTime(12, 0)); });
    bool published = false;
    QObject::connect(&service, &CalendarService::upcomingMeetingsChanged, [&] { published = true; });
    if (!finish(service.fetchUpcomingMeetings(), int(timeLimit.count()) + 10000) || !published)
        return std::nullopt;
    // The suite's calendar must have answered (another test process's may not have).
    const auto& silent = service.silentCalendars();
    if (std::find(silent.begin(), silent.end(), suiteCalendarName()) != silent.end())
        return std::nullopt;
    return service.upcomingMeetings();
}

}  // namespace

// An event repeating every minute since midnight, or every second until eleven, ahead of a
// meeting at three: the ended occurrences are not read, so they neither fill the list's cap
// nor keep the calendar service busy, and the meeting shows at noon with nothing that has ended.
TEST_F(EdsCalendarStoreTest, EventsRepeatingSinceMidnightLeaveTheLaterMeetingShown)
{
    const QDate day = kMinuteFloodDay;
    const QDateTime three(day, QTime(15, 0));
    const QString seeded = calendar->addEvent(QStringLiteral("budget"), three, three.addSecs(3600), "SUMMARY:Budget review\r\n");
    ASSERT_TRUE(seeded.isEmpty()) << seeded.toStdString();
    auto removeBudget = qScopeGuard([&] { calendar->removeEvent(QStringLiteral("budget")); });
    const QDateTime midnight = day.startOfDay();
    const struct {
        const char* name;
        qint64 length;
        QByteArray rule;
    } floods[] = {
        {"every minute all day", 60, "RRULE:FREQ=MINUTELY;UNTIL=" + utcStamp(day.addDays(1).startOfDay()) + "\r\n"},
        {"every second until eleven", 1, "RRULE:FREQ=SECONDLY;UNTIL=" + utcStamp(QDateTime(day, QTime(11, 0))) + "\r\n"},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        const QString added = calendar->addEvent(QStringLiteral("flood"), midnight, midnight.addSecs(flood.length),
                                                 flood.rule + "SUMMARY:Flood\r\n");
        ASSERT_TRUE(added.isEmpty()) << added.toStdString();
        auto removeFlood = qScopeGuard([&] { calendar->removeEvent(QStringLiteral("flood")); });

        const auto list = listAtNoon(day);
        ASSERT_TRUE(list.has_value()) << "the calendars were not read";
        EXPECT_LE(list->size(), CalendarStore::kMaxEventsPerRefresh);
        EXPECT_TRUE(std::any_of(list->begin(), list->end(), [&](const CalendarEvent& e) { return e.identifier == calendar->uid("budget"); }))
            << "the meeting at three is not in the list";
        for (const CalendarEvent& e : *list)
            ASSERT_GT(e.endDate.value_or(e.startDate), Instant::fromDateTime(QDateTime(day, QTime(12, 0)))) << "an ended occurrence was read";
    }
}

// An event repeating every second all day: the list still comes, with the event once, at its
// occurrence now.
TEST_F(EdsCalendarStoreTest, AnEventRepeatingEverySecondAllDayStillGivesAList)
{
    const QDate day = kSecondFloodDay;
    const QDateTime midnight = day.startOfDay();
    const QString added = calendar->addEvent(QStringLiteral("flood"), midnight, midnight.addSecs(1),
                                             "RRULE:FREQ=SECONDLY;UNTIL=" + utcStamp(day.addDays(1).startOfDay()) + "\r\nSUMMARY:Flood\r\n");
    ASSERT_TRUE(added.isEmpty()) << added.toStdString();
    auto removeFlood = qScopeGuard([&] { calendar->removeEvent(QStringLiteral("flood")); });

    // A generous limit: what counts is that the read ends at all, which a whole day never did.
    const auto list = listAtNoon(day, 60s);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    std::vector<CalendarEvent> flood;
    for (const CalendarEvent& e : *list)
        if (e.identifier == calendar->uid("flood"))
            flood.push_back(e);
    ASSERT_EQ(flood.size(), 1u);
    EXPECT_EQ(flood[0].startDate, Instant::fromDateTime(QDateTime(day, QTime(12, 0))));
}

namespace {

// Days of their own for the tests below (see kMinuteFloodDay).
const QDate kInvitationFloodDay(2027, 4, 14);
const QDate kOldRuleDay(2027, 4, 21);
const QDate kSeriesDay(2027, 4, 28);

// The entries of the list that belong to `uid`.
std::vector<CalendarEvent> entriesOf(const std::vector<CalendarEvent>& list, const QString& uid)
{
    std::vector<CalendarEvent> found;
    for (const CalendarEvent& e : list)
        if (e.identifier == uid)
            found.push_back(e);
    return found;
}

}  // namespace

// What anyone who can send an invitation may put in a calendar, each beside a real meeting an
// hour away: a 100-KB title repeating every 2 minutes, 2,000 attendees repeating as often, an
// event every 5 s from now on, one every minute since midnight lasting 24 hours, one every second
// of the day. The list holds the meeting and each of them once, at the occurrence that runs now
// or comes next, with the texts cut to what a card can show.
TEST_F(EdsCalendarStoreTest, EachFloodShowsOnceBesideTheMeetingWithItsTextsCapped)
{
    const QDate day = kInvitationFloodDay;
    const QDateTime midnight = day.startOfDay();
    const QDateTime noon(day, QTime(12, 0));
    const QByteArray untilMidnight = "UNTIL=" + utcStamp(day.addDays(1).startOfDay());
    QByteArray crowd;
    for (int i = 0; i < 2000; ++i)
        crowd += "ATTENDEE;CN=Guest " + QByteArray::number(i) + ":mailto:guest" + QByteArray::number(i) + "@example.org\r\n";
    const struct {
        const char* name;
        QDateTime first;
        qint64 length;
        QByteArray properties;
        QDateTime shownAt;
    } floods[] = {
        {"long-title", midnight, 60, "RRULE:FREQ=MINUTELY;INTERVAL=2\r\nSUMMARY:" + QByteArray(100000, 'x') + "\r\n", noon},
        {"crowd", midnight, 60, "RRULE:FREQ=MINUTELY;INTERVAL=2\r\nSUMMARY:All hands\r\n" + crowd, noon},
        {"every-5-s", noon, 1, "RRULE:FREQ=SECONDLY;INTERVAL=5\r\nSUMMARY:Every 5 s\r\n", noon},
        {"day-long", midnight, 86400, "RRULE:FREQ=MINUTELY;" + untilMidnight + "\r\nSUMMARY:Day-long\r\n", midnight},
        {"every-second", midnight, 1, "RRULE:FREQ=SECONDLY;" + untilMidnight + "\r\nSUMMARY:Every second\r\n", noon},
    };
    QStringList seeded;
    auto removeAll = qScopeGuard([&] {
        for (const QString& name : seeded)
            calendar->removeEvent(name);
    });
    const QDateTime meeting(day, QTime(13, 0));
    ASSERT_TRUE(calendar->addEvent(QStringLiteral("budget"), meeting, meeting.addSecs(1800), "SUMMARY:Budget review\r\n").isEmpty());
    seeded << QStringLiteral("budget");
    for (const auto& flood : floods) {
        const QString added = calendar->addEvent(QString::fromLatin1(flood.name), flood.first, flood.first.addSecs(flood.length),
                                                 flood.properties);
        ASSERT_TRUE(added.isEmpty()) << flood.name << ": " << added.toStdString();
        seeded << QString::fromLatin1(flood.name);
    }

    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    const auto budget = entriesOf(*list, calendar->uid("budget"));
    ASSERT_EQ(budget.size(), 1u) << "the meeting an hour away is not in the list";
    EXPECT_EQ(budget[0].startDate, Instant::fromDateTime(meeting));
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        const auto entries = entriesOf(*list, calendar->uid(QString::fromLatin1(flood.name)));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].startDate, Instant::fromDateTime(flood.shownAt));
        EXPECT_EQ(entries[0].endDate, Instant::fromDateTime(flood.shownAt.addSecs(flood.length)));
    }
    const CalendarEvent title = entriesOf(*list, calendar->uid("long-title")).front();
    ASSERT_TRUE(title.title.has_value());
    EXPECT_EQ(title.title->size(), CalendarTexts::kMaxTitleCharacters);
    EXPECT_EQ(*title.title, QString(CalendarTexts::kMaxTitleCharacters - 1, u'x') + QChar(0x2026));
    const CalendarEvent hands = entriesOf(*list, calendar->uid("crowd")).front();
    ASSERT_EQ(hands.attendees.size(), CalendarTexts::kMaxAttendees);
    EXPECT_EQ(hands.attendees.front(), (CalendarAttendee{"Guest 0", "mailto:guest0@example.org", false}));
    EXPECT_EQ(hands.attendees.back().name, QStringLiteral("Guest %1").arg(CalendarTexts::kMaxAttendees - 1));
}

// Rules whose first occurrence lies far back, every minute since 2000 and every second since
// 1970, beside a meeting an hour away: neither the calendar service nor the app counts off their
// past occurrences one by one, so the read ends within its time limit, with each rule once (at
// its occurrence now) and the meeting.
TEST_F(EdsCalendarStoreTest, RulesStartedLongAgoAreReadWithoutCountingOffTheirPast)
{
    const QDate day = kOldRuleDay;
    const QDateTime noon(day, QTime(12, 0));
    const QDateTime meeting(day, QTime(13, 0));
    const struct {
        const char* name;
        QDateTime first;
        qint64 length;
        QByteArray rule;
    } rules[] = {
        {"minutes-since-2000", QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()), 60, "RRULE:FREQ=MINUTELY\r\n"},
        {"seconds-since-1970", QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()), 1, "RRULE:FREQ=SECONDLY\r\n"},
    };
    QStringList seeded;
    auto removeAll = qScopeGuard([&] {
        for (const QString& name : seeded)
            calendar->removeEvent(name);
    });
    ASSERT_TRUE(calendar->addEvent(QStringLiteral("planning"), meeting, meeting.addSecs(3600), "SUMMARY:Planning\r\n").isEmpty());
    seeded << QStringLiteral("planning");
    for (const auto& rule : rules) {
        const QString added = calendar->addEvent(QString::fromLatin1(rule.name), rule.first, rule.first.addSecs(rule.length),
                                                 rule.rule + "SUMMARY:" + rule.name + "\r\n");
        ASSERT_TRUE(added.isEmpty()) << rule.name << ": " << added.toStdString();
        seeded << QString::fromLatin1(rule.name);
    }

    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the read was given up";
    EXPECT_EQ(entriesOf(*list, calendar->uid("planning")).size(), 1u) << "the meeting an hour away is not in the list";
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        const auto entries = entriesOf(*list, calendar->uid(QString::fromLatin1(rule.name)));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].startDate, Instant::fromDateTime(noon));
    }
}

// A recurring event shows once, at its occurrence that runs now or else the next one today. An
// occurrence moved to another time (detached, with its own title) belongs to its series, and one
// moved away leaves no trace of its original time; dates added to a rule count as occurrences.
TEST_F(EdsCalendarStoreTest, ASeriesShowsOnceAtItsCurrentOrNextOccurrence)
{
    const QDate day = kSeriesDay;
    auto at = [&](int dayOffset, int hour, int minute = 0) { return QDateTime(day.addDays(dayOffset), QTime(hour, minute)); };
    QStringList seeded;
    auto removeAll = qScopeGuard([&] {
        for (const QString& name : seeded)
            calendar->removeEvent(name);
    });
    auto seed = [&](const char* name, const QDateTime& start, qint64 length, const QByteArray& properties) {
        seeded << QString::fromLatin1(name);
        return calendar->addEvent(QString::fromLatin1(name), start, start.addSecs(length), properties + "SUMMARY:" + name + "\r\n");
    };
    ASSERT_EQ(seed("every-three-hours", at(-3, 0), 1800, "RRULE:FREQ=HOURLY;INTERVAL=3\r\n"), "");
    ASSERT_EQ(seed("moved-earlier", at(-3, 20), 3600, "RRULE:FREQ=DAILY\r\n"), "");
    ASSERT_EQ(calendar->moveOccurrence(QStringLiteral("moved-earlier"), at(0, 20), at(0, 14), at(0, 15), "SUMMARY:Moved sync\r\n"), "");
    ASSERT_EQ(seed("moved-away", at(-3, 16), 3600, "RRULE:FREQ=DAILY;COUNT=4\r\n"), "");
    ASSERT_EQ(calendar->moveOccurrence(QStringLiteral("moved-away"), at(0, 16), at(1, 10), at(1, 11), "SUMMARY:Tomorrow\r\n"), "");
    ASSERT_EQ(seed("extra-date", at(-3, 20), 3600, "RRULE:FREQ=DAILY\r\nRDATE:" + utcStamp(at(0, 17)) + "\r\n"), "");
    ASSERT_EQ(seed("ended-this-morning", at(0, 0), 1800, "RRULE:FREQ=HOURLY;COUNT=12\r\n"), "");
    // A rule in a zone of its own, since a year ago: its occurrence today (or tomorrow) at nine
    // in New York, whatever the local zone.
    ASSERT_EQ(calendar->addZone("America/New_York"), "");
    const QTimeZone newYork("America/New_York");
    const QString zoned = QStringLiteral("zoned-daily");
    seeded << zoned;
    ASSERT_EQ(calendar->addEventAt(zoned, "DTSTART;TZID=America/New_York:" + day.addYears(-1).toString(QStringLiteral("yyyyMMdd")).toLatin1()
                                              + "T090000\r\nDTEND;TZID=America/New_York:"
                                              + day.addYears(-1).toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T093000\r\n",
                                   "RRULE:FREQ=DAILY\r\nSUMMARY:zoned-daily\r\n"),
              "");
    std::optional<QDateTime> zonedShownAt;
    for (int offset = -1; offset <= 1 && !zonedShownAt; ++offset) {
        const QDateTime nine(day.addDays(offset), QTime(9, 0), newYork);
        if (nine.addSecs(1800) > at(0, 12) && nine < day.addDays(1).startOfDay())
            zonedShownAt = nine;
    }

    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    const struct {
        const char* name;
        std::optional<QDateTime> shownAt;
        QString title;
    } expected[] = {
        {"every-three-hours", at(0, 12), "every-three-hours"},
        {"moved-earlier", at(0, 14), "Moved sync"},
        {"moved-away", std::nullopt, {}},
        {"extra-date", at(0, 17), "extra-date"},
        {"ended-this-morning", std::nullopt, {}},
        {"zoned-daily", zonedShownAt, "zoned-daily"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto entries = entriesOf(*list, calendar->uid(QString::fromLatin1(e.name)));
        if (!e.shownAt) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].startDate, Instant::fromDateTime(*e.shownAt));
        EXPECT_EQ(entries[0].title, e.title);
    }
}

// Rules that would take the app's worker too long to expand are left out with a warning (every
// second but only in April; every day but only in some months, since 1400), and the rest of the
// calendar still shows.
TEST_F(EdsCalendarStoreTest, RulesTooCostlyToExpandAreLeftOutAndTheRestShows)
{
    const QDate day = kOldRuleDay.addDays(1);
    const QDateTime meeting(day, QTime(13, 0));
    QStringList seeded;
    auto removeAll = qScopeGuard([&] {
        for (const QString& name : seeded)
            calendar->removeEvent(name);
    });
    const struct {
        const char* name;
        QDateTime first;
        QByteArray rule;
    } rules[] = {
        {"seconds-in-april", day.startOfDay(), "RRULE:FREQ=SECONDLY;BYMONTH=4\r\n"},
        {"days-since-1400", QDateTime(QDate(1400, 1, 1), QTime(12, 0), QTimeZone::utc()),
         "RRULE:FREQ=DAILY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12\r\n"},
    };
    ASSERT_TRUE(calendar->addEvent(QStringLiteral("check-in"), meeting, meeting.addSecs(3600), "SUMMARY:Check-in\r\n").isEmpty());
    seeded << QStringLiteral("check-in");
    for (const auto& rule : rules) {
        const QString added = calendar->addEvent(QString::fromLatin1(rule.name), rule.first, rule.first.addSecs(60),
                                                 rule.rule + "SUMMARY:" + rule.name + "\r\n");
        ASSERT_TRUE(added.isEmpty()) << rule.name << ": " << added.toStdString();
        seeded << QString::fromLatin1(rule.name);
    }

    LogCapture log;
    // A generous limit: the rule since 1400 takes the worker its whole budget of steps.
    const auto list = listAtNoon(day, 60s);
    ASSERT_TRUE(list.has_value()) << "the read was given up";
    EXPECT_EQ(entriesOf(*list, calendar->uid("check-in")).size(), 1u);
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        EXPECT_TRUE(entriesOf(*list, calendar->uid(QString::fromLatin1(rule.name))).empty());
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) {
            return w.contains(calendar->uid(QString::fromLatin1(rule.name))) && w.contains(QStringLiteral("left out"));
        })) << warnings.join('\n').toStdString();
    }
}

// A request the service does not answer in time is cancelled, and the service is left alone for a
// while, longer after each further give-up: a request before the wait is over is not sent. (A
// limit of zero stands in for a stalled service; the clock is the test's.)
TEST_F(EdsCalendarStoreTest, AGivenUpRequestIsCancelledAndTheNextOneWaits)
{
    qint64 now = 1'000'000;
    EdsCalendarStore store(QStringLiteral("me@example.org"), std::chrono::milliseconds(0));
    store.setClock([&now] { return now; });
    const QDate today = QDate::currentDate();
    const Instant start = Instant::fromDateTime(today.startOfDay());
    const Instant end = Instant::fromDateTime(today.addDays(1).startOfDay());
    LogCapture log;
    // Reads once and says what the log said of it.
    auto read = [&] {
        log.clear();
        const auto answer = settle(store.events(start, end));
        EXPECT_TRUE(answer.value.has_value() && !answer.value->has_value());
        const QStringList warnings = log.messages("Calendar", QtWarningMsg);
        return warnings.isEmpty() ? QString() : warnings.back();
    };
    for (const qint64 wait : {60, 120, 240}) {
        SCOPED_TRACE(wait);
        // The cancelled request ends, and with it the worker's call.
        ASSERT_TRUE(waitUntil([&] { return !store.isBusy(); }, 10000));
        const QString sent = read();
        EXPECT_TRUE(sent.contains(QStringLiteral("request was cancelled")) && sent.contains(QStringLiteral("for %1 s").arg(wait)))
            << sent.toStdString();
        now += wait * 1000 - 1000;
        const QString held = read();
        // Said only where the request returns before the worker is asked.
        EXPECT_TRUE(held.contains(QStringLiteral("left alone for 1 s more"))) << held.toStdString();
        now += 1000;
    }
}

namespace {

const QDate kClashDay(2027, 5, 5);
const QDate kLargeDay(2027, 5, 12);
const QDate kZoneDay(2027, 5, 19);
const QDate kBudgetDay(2027, 5, 26);

}  // namespace

// Anyone an invitation reached knows its UID. An event in another calendar that carries the real
// meeting's UID, a minute before it, shows beside the meeting, not instead of it; the same
// meeting in two calendars (one organiser, one start) shows once.
TEST_F(EdsCalendarStoreTest, AnotherCalendarsEventWithTheMeetingsIdentifierShowsBesideIt)
{
    const QDate day = kClashDay;
    LocalTestCalendar work(QStringLiteral("clash-work"), "Lirra work calendar");
    LocalTestCalendar invitations(QStringLiteral("clash-invitations"), "Lirra invitations calendar");
    ASSERT_TRUE(work.problem().isEmpty()) << work.problem().toStdString();
    ASSERT_TRUE(invitations.problem().isEmpty()) << invitations.problem().toStdString();
    const QString meeting = work.tag() + QStringLiteral("board");
    const QString offsite = work.tag() + QStringLiteral("offsite");
    const QByteArray boss = "ORGANIZER;CN=Boss:mailto:boss@example.org\r\n";
    const QDateTime one(day, QTime(13, 0));
    ASSERT_EQ(work.addEventWithIdentifier(meeting, one, one.addSecs(3600), boss + "SUMMARY:Board meeting\r\n"), "");
    ASSERT_EQ(invitations.addEventWithIdentifier(meeting, one.addSecs(-60), one.addSecs(3540),
                                                 boss + "SUMMARY:Board meeting moved - see new invitation\r\n"),
              "");
    const QDateTime three(day, QTime(15, 0));
    ASSERT_EQ(work.addEventWithIdentifier(offsite, three, three.addSecs(3600), boss + "SUMMARY:Offsite\r\n"), "");
    ASSERT_EQ(invitations.addEventWithIdentifier(offsite, three, three.addSecs(3600), "ORGANIZER:MAILTO:BOSS@example.org\r\nSUMMARY:Offsite\r\n"),
              "");

    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    std::vector<std::pair<QString, QString>> board;  // title, calendar
    for (const CalendarEvent& e : entriesOf(*list, meeting))
        board.emplace_back(e.title.value_or(QString()), e.calendarName.value_or(QString()));
    EXPECT_EQ(board, (std::vector<std::pair<QString, QString>>{{"Board meeting moved - see new invitation", "Lirra invitations calendar"},
                                                               {"Board meeting", "Lirra work calendar"}}));
    EXPECT_EQ(entriesOf(*list, offsite).size(), 1u);
}

// Only the fields the list shows cross the bus: an event of today whose description, attachment,
// comment and a property of its own are each far larger than a calendar's whole answer may be
// shows at once. A calendar whose answer is still too large (a title of that size: the app reads
// titles) counts as one that did not answer, and the other calendars show.
TEST_F(EdsCalendarStoreTest, LargePropertiesStayInTheServiceAndAnAnswerTooLargeIsACalendarThatDidNotAnswer)
{
    const QDate day = kLargeDay;
    constexpr qint64 kLimit = 256 * 1024;
    LocalTestCalendar large(QStringLiteral("large"), "Lirra large calendar");
    LocalTestCalendar titles(QStringLiteral("titles"), "Lirra long titles calendar");
    ASSERT_TRUE(large.problem().isEmpty()) << large.problem().toStdString();
    ASSERT_TRUE(titles.problem().isEmpty()) << titles.problem().toStdString();
    const QByteArray half(512 * 1024, 'z');
    const QDateTime one(day, QTime(13, 0));
    ASSERT_EQ(large.addEvent(QStringLiteral("planning"), one, one.addSecs(3600),
                             "SUMMARY:Planning\r\nDESCRIPTION:" + half + "\r\nCOMMENT:" + half
                                 + "\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:" + half.toBase64() + "\r\nX-LIRRA-NOTES:" + half + "\r\n"),
              "");
    ASSERT_EQ(titles.addEvent(QStringLiteral("long"), one, one.addSecs(3600), "SUMMARY:" + half + "\r\n"), "");

    auto* store = new EdsCalendarStore(QStringLiteral("me@example.org"), std::chrono::seconds(20));
    store->setAnswerLimit(kLimit);
    CalendarService service{std::unique_ptr<CalendarStore>(store)};
    service.setClock([day] { return QDateTime(day, QTime(12, 0)); });
    ASSERT_TRUE(finish(service.fetchUpcomingMeetings(), 40000));
    const auto planning = entriesOf(service.upcomingMeetings(), large.uid(QStringLiteral("planning")));
    ASSERT_EQ(planning.size(), 1u);
    EXPECT_EQ(planning[0].title, QStringLiteral("Planning"));
    EXPECT_TRUE(entriesOf(service.upcomingMeetings(), titles.uid(QStringLiteral("long"))).empty());
    const auto& silent = service.silentCalendars();
    EXPECT_NE(std::find(silent.begin(), silent.end(), QStringLiteral("Lirra long titles calendar")), silent.end());
    EXPECT_EQ(std::find(silent.begin(), silent.end(), QStringLiteral("Lirra large calendar")), silent.end());
}

// A time zone of the calendar's own whose parts repeat every day (libical would list every one of
// its changes since its first, at each read) is not used: the event's times are read as local
// ones, the log says so, and the rest of the calendar shows as usual.
TEST_F(EdsCalendarStoreTest, AZoneWhoseChangesRepeatDailyIsNotUsed)
{
    const QDate day = kZoneDay;
    LocalTestCalendar zoned(QStringLiteral("daily-zone"), "Lirra daily zone calendar");
    ASSERT_TRUE(zoned.problem().isEmpty()) << zoned.problem().toStdString();
    ASSERT_EQ(zoned.addZoneDefinition("BEGIN:VTIMEZONE\r\nTZID:Lirra/Daily\r\n"
                                      "BEGIN:STANDARD\r\nDTSTART:20270101T030000\r\nRRULE:FREQ=DAILY\r\n"
                                      "TZOFFSETFROM:+0600\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
                                      "BEGIN:DAYLIGHT\r\nDTSTART:20270101T150000\r\nRRULE:FREQ=DAILY\r\n"
                                      "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0600\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"),
              "");
    const QByteArray date = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    ASSERT_EQ(zoned.addEventAt(QStringLiteral("zoned"), "DTSTART;TZID=Lirra/Daily:" + date + "T220000\r\nDTEND;TZID=Lirra/Daily:" + date + "T230000\r\n",
                               "SUMMARY:Zoned\r\n"),
              "");
    const QDateTime one(day, QTime(13, 0));
    ASSERT_EQ(zoned.addEvent(QStringLiteral("plain"), one, one.addSecs(1800), "SUMMARY:Plain\r\n"), "");

    LogCapture log;
    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    const auto events = entriesOf(*list, zoned.uid(QStringLiteral("zoned")));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].startDate, Instant::fromDateTime(QDateTime(day, QTime(22, 0))));
    EXPECT_EQ(entriesOf(*list, zoned.uid(QStringLiteral("plain"))).size(), 1u);
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString& w) {
        return w.contains(QStringLiteral("Lirra/Daily")) && w.contains(QStringLiteral("more often than every year"));
    })) << warnings.join('\n').toStdString();
}

// The app's own expansion has a budget for all of a calendar's rules together, each read: nine
// daily rules since 1800 that keep some days of the month (which RecurrenceShortcut cannot skip
// ahead) reach today after some 83,000 steps each; seven fit in the budget, the other two are left
// out, with one line in the log. The weekly meeting of the same calendar costs a few steps and is
// read first, however its rules are listed.
TEST_F(EdsCalendarStoreTest, OneCalendarsRulesTogetherHaveABudgetAndTheCheapestAreReadFirst)
{
    const QDate day = kBudgetDay;
    LocalTestCalendar costly(QStringLiteral("costly"), "Lirra costly calendar");
    ASSERT_TRUE(costly.problem().isEmpty()) << costly.problem().toStdString();
    QByteArray everyDay = "BYMONTHDAY=1";
    for (int d = 2; d <= 31; ++d)
        everyDay += "," + QByteArray::number(d);
    for (int i = 0; i < 9; ++i) {
        const QDateTime first(QDate(1800, 1, 1), QTime(13, i));
        ASSERT_EQ(costly.addEvent(QStringLiteral("daily-%1").arg(i), first, first.addSecs(60),
                                  "RRULE:FREQ=DAILY;" + everyDay + "\r\nSUMMARY:Daily\r\n"),
                  "");
    }
    const QDateTime weekly = QDateTime(day.addDays(-364), QTime(14, 0));
    ASSERT_EQ(costly.addEvent(QStringLiteral("weekly"), weekly, weekly.addSecs(1800), "RRULE:FREQ=WEEKLY\r\nSUMMARY:Weekly sync\r\n"),
              "");

    LogCapture log;
    const auto list = listAtNoon(day);
    ASSERT_TRUE(list.has_value()) << "the calendars were not read";
    const auto sync = entriesOf(*list, costly.uid(QStringLiteral("weekly")));
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].startDate, Instant::fromDateTime(QDateTime(day, QTime(14, 0))));
    int read = 0;
    for (int i = 0; i < 9; ++i)
        read += int(entriesOf(*list, costly.uid(QStringLiteral("daily-%1").arg(i))).size());
    EXPECT_EQ(read, 7);
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(), [](const QString& w) {
                  return w.startsWith(QStringLiteral("2 recurring events of the calendar \u201CLirra costly calendar\u201D were left out"));
              }),
              1)
        << warnings.join('\n').toStdString();
}
