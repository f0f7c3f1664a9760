#include "SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/async/OnWorker.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/calendar/CalendarTexts.h"

#include <QDate>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A calendar store that answers from memory and records the window it was asked for.
class FakeCalendarStore : public CalendarStore {
public:
    std::optional<bool> accessAnswer = true;
    CalendarAuthorizationStatus status = CalendarAuthorizationStatus::fullAccess;
    std::vector<CalendarEvent> stored;
    std::vector<QString> silent;  // calendars that do not answer
    bool answers = true;  // false: the calendars could not be listed in time
    std::optional<std::pair<Instant, Instant>> askedWindow;
    // When set: told as the read so far first, and the read ends only once `release` is set.
    std::optional<CalendarRead> partial;
    bool release = true;

    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override { co_return accessAnswer; }
    CalendarAuthorizationStatus authorizationStatus() const override { return status; }
    using CalendarStore::events;
    QCoro::Task<std::optional<CalendarRead>> events(Instant start, Instant end, ReadProgress progress) override
    {
        askedWindow = {start, end};
        if (!answers)
            co_return std::nullopt;
        if (partial && progress)
            progress(*partial);
        while (!release)
            co_await async::sleepFor(std::chrono::milliseconds(5));
        co_return CalendarRead{stored, silent};
    }
};

CalendarEvent event(std::optional<QString> title, double start, std::optional<QString> id = std::nullopt,
                    std::optional<QString> calendar = std::nullopt)
{
    CalendarEvent e;
    e.identifier = std::move(id);
    e.calendarIdentifier = std::move(calendar);
    e.title = std::move(title);
    e.startDate = Instant::fromSecondsSince1970(start);
    e.endDate = Instant::fromSecondsSince1970(start + 1800);
    return e;
}

struct Fixture {
    FakeCalendarStore* store = new FakeCalendarStore;
    CalendarService service{std::unique_ptr<CalendarStore>(store)};
};

TEST(CalendarServiceType, KeywordsInOrder)
{
    const QList<QPair<std::optional<QString>, MeetingType>> cases{
        {"Weekly Standup", MeetingType::standup},       {"Standup review", MeetingType::standup},
        {"Weekly 1:1", MeetingType::oneOnOne},          {"One on One", MeetingType::oneOnOne},
        {"Introduction call", MeetingType::discovery},  {"Discovery with Acme", MeetingType::discovery},
        {"Preview of the design", MeetingType::review}, {"Product demo", MeetingType::presentation},
        {"Quarterly PRESENTATION", MeetingType::presentation},
        {"Brainstorm", MeetingType::other},             {std::nullopt, MeetingType::other},
    };
    for (const auto& [title, type] : cases)
        EXPECT_EQ(CalendarService::inferMeetingType(title), type) << title.value_or("<none>").toStdString();
}

TEST(CalendarService, AccessPublishesTheAnswerAndAFailedRequestChangesNothing)
{
    Fixture f;
    QSignalSpy permission(&f.service, &CalendarService::hasPermissionChanged);
    f.store->accessAnswer = std::nullopt;
    EXPECT_FALSE(*settle(f.service.requestAccess()).value);
    EXPECT_EQ(f.service.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
    EXPECT_TRUE(permission.isEmpty());

    f.store->accessAnswer = true;
    EXPECT_TRUE(*settle(f.service.requestAccess()).value);
    EXPECT_TRUE(f.service.hasPermission());
    EXPECT_EQ(f.service.authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

    f.store->accessAnswer = false;
    f.store->status = CalendarAuthorizationStatus::denied;
    EXPECT_FALSE(*settle(f.service.requestAccess()).value);
    EXPECT_FALSE(f.service.hasPermission());
    EXPECT_EQ(f.service.authorizationStatus(), CalendarAuthorizationStatus::denied);
}

// The rest of today is asked for, from now to the next local midnight: occurrences that have
// ended are not read, so they cannot fill the read's cap ahead of the meetings still to come.
TEST(CalendarService, TheRestOfTodaysEventsSortedStablyWithoutCheckingPermission)
{
    Fixture f;
    f.store->stored = {event("Late", 300, "a"), event("Same start, first", 100, "b"), event("Early", 50, "c"),
                       event("Same start, second", 100, "d")};
    const QDateTime now(QDate(2026, 3, 29), QTime(15, 42, 7));
    f.service.setClock([now] { return now; });
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    std::vector<QString> titles;
    for (const auto& e : f.service.upcomingMeetings())
        titles.push_back(*e.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Early", "Same start, first", "Same start, second", "Late"}));
    ASSERT_TRUE(f.store->askedWindow.has_value());
    EXPECT_EQ(f.store->askedWindow->first, Instant::fromDateTime(now));
    EXPECT_EQ(f.store->askedWindow->second, Instant::fromDateTime(QDate(2026, 3, 30).startOfDay()));
}

// A read that brings no answer is not a day without events: the list stays; an answer with no
// events empties it.
TEST(CalendarService, ANotAnsweredReadKeepsTheListAndAnEmptyDayEmptiesIt)
{
    Fixture f;
    f.store->stored = {event("Standup", 100, "a"), event("Review", 200, "b")};
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    ASSERT_EQ(f.service.upcomingMeetings().size(), 2u);
    QSignalSpy changed(&f.service, &CalendarService::upcomingMeetingsChanged);

    f.store->answers = false;
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_EQ(f.service.upcomingMeetings().size(), 2u);
    EXPECT_TRUE(changed.isEmpty());

    f.store->answers = true;
    f.store->stored.clear();
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_TRUE(f.service.upcomingMeetings().empty());
    EXPECT_EQ(changed.size(), 1);
}

TEST(CalendarService, MeetingFromAnUntitledEvent)
{
    Fixture f;
    CalendarEvent e = event(std::nullopt, 1000);
    e.endDate.reset();
    const Meeting m = f.service.makeMeeting(e);
    EXPECT_EQ(m.title, "Untitled Meeting");
    EXPECT_EQ(m.status, MeetingStatus::recording);
    EXPECT_EQ(m.meetingType, MeetingType::other);
    EXPECT_EQ(m.startTime, Instant::fromSecondsSince1970(1000));
    EXPECT_FALSE(m.endTime);
    EXPECT_FALSE(m.calendarEventID);
    EXPECT_TRUE(m.participants.empty());
    EXPECT_FALSE(m.id.isNull());
    EXPECT_NE(f.service.makeMeeting(e).id, m.id);
}

TEST(CalendarService, ParticipantsFollowTheMailtoAndOrganiserRules)
{
    Fixture f;
    CalendarEvent e = event("Weekly 1:1", 0, "uid-1");
    e.organizerURL = "mailto:Me@Example.org";
    e.attendees = {
        {"Me", "mailto:me@example.org", true},                       // the current user and the organiser
        {std::nullopt, "mailto:bob@example.org", false},             // no name: the address without the scheme
        {std::nullopt, "urn:uuid:room-1mailto:x", false},            // no mailto: prefix: no e-mail
        {"Org", "mailto:org@example.org", false},                    // not the current user
    };
    const Meeting m = f.service.makeMeeting(e);
    ASSERT_EQ(m.participants.size(), 4u);
    EXPECT_EQ(m.participants[0].name, "Me");
    EXPECT_EQ(m.participants[0].email, "me@example.org");
    EXPECT_TRUE(m.participants[0].isOrganizer);
    EXPECT_EQ(m.participants[1].name, "bob@example.org");
    EXPECT_EQ(m.participants[1].email, "bob@example.org");
    EXPECT_EQ(m.participants[2].name, "urn:uuid:room-1x");
    EXPECT_FALSE(m.participants[2].email);
    EXPECT_FALSE(m.participants[3].isOrganizer);
    EXPECT_EQ(m.calendarEventID, "uid-1");
    EXPECT_EQ(m.meetingType, MeetingType::oneOnOne);

    e.organizerURL.reset();
    EXPECT_FALSE(f.service.makeParticipant(e.attendees[0], e).isOrganizer);
    e.organizerURL = "mailto:someone.else@example.org";
    EXPECT_FALSE(f.service.makeParticipant(e.attendees[0], e).isOrganizer);
}

}  // namespace

// An event recurring every second expands to 86,400 occurrences a day: it takes one place in the
// list, at its soonest occurrence, whatever order the store gives them in, and the cap counts
// series: of 600 further single events, the 499 soonest are kept, and a warning says how many
// were dropped.
TEST(CalendarService, ARecurringEventTakesOnePlaceAndTheCapCountsSeries)
{
    Fixture f;
    for (int second = 86400 - 1; second >= 0; --second)
        f.store->stored.push_back(event(QStringLiteral("Every second"), 1000.0 + second, QStringLiteral("flood")));
    for (int i = 599; i >= 0; --i)
        f.store->stored.push_back(event(QStringLiteral("Meeting %1").arg(i), 1000.5 + 10 * i, QStringLiteral("single-%1").arg(i)));
    LogCapture log;
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    const auto& shown = f.service.upcomingMeetings();
    ASSERT_EQ(shown.size(), CalendarStore::kMaxEventsPerRefresh);
    EXPECT_EQ(shown[0].identifier, QStringLiteral("flood"));
    EXPECT_EQ(shown[0].startDate, Instant::fromSecondsSince1970(1000));
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].identifier, QStringLiteral("single-%1").arg(i - 1)) << i;
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("87000")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("601 series")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("101 dropped")) << warnings[0].toStdString();
}

// What a store hands over is cut down on a worker thread: the main thread takes over a list of
// bounded length whose texts are already capped, however long the store's texts and lists are.
TEST(CalendarService, TheListIsShapedOnAWorkerWithItsTextsCapped)
{
    Fixture f;
    CalendarEvent big = event(QString(1'000'000, u'x'), 100, QStringLiteral("big"));
    for (int i = 0; i < 2000; ++i)
        big.attendees.push_back({QString(10'000, u'n'), QStringLiteral("mailto:guest%1@example.org").arg(i), false});
    f.store->stored = {big, event(QStringLiteral("Budget review"), 3600, QStringLiteral("budget"))};
    std::atomic<int> onOtherThreads{0};
    QThread* main = QThread::currentThread();
    async::setWorkerObserver([&] { onOtherThreads += QThread::currentThread() != main ? 1 : 0; });
    auto unobserve = qScopeGuard([] { async::setWorkerObserver({}); });
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_GE(onOtherThreads.load(), 1);
    const auto& shown = f.service.upcomingMeetings();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title->size(), CalendarTexts::kMaxTitleCharacters);
    EXPECT_EQ(shown[0].attendees.size(), CalendarTexts::kMaxAttendees);
    EXPECT_EQ(shown[0].attendees[0].name->size(), CalendarTexts::kMaxNameCharacters);
    EXPECT_EQ(shown[1].title, QStringLiteral("Budget review"));
}

TEST(CalendarService, ControlCharactersOtherThanTabAndNewlineAreStripped)
{
    Fixture f;
    CalendarEvent crafted = event(QString::fromUtf8("Stand\x1b[2Jup\r\n\tnotes\x7f\xc2\x85!"), 100, QStringLiteral("a"));
    crafted.attendees = {CalendarAttendee{QStringLiteral("\x1b]0;owned\x07" "Ana"), QStringLiteral("mailto:ana@example.org\x08"), true},
                         CalendarAttendee{QStringLiteral("\x1b\x07"), QStringLiteral("mailto:bo@example.org"), false}};
    crafted.organizerURL = QStringLiteral("mailto:ana@example.org");
    f.store->stored = {crafted, event(QStringLiteral("\x01\x02\x1b"), 200, QStringLiteral("b"))};
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    const auto& shown = f.service.upcomingMeetings();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Stand[2Jup\n\tnotes!"));
    EXPECT_EQ(shown[0].attendees[0].name, QStringLiteral("]0;ownedAna"));
    EXPECT_EQ(shown[0].attendees[0].url, QStringLiteral("mailto:ana@example.org"));
    EXPECT_EQ(shown[0].attendees[1].name, std::nullopt);
    EXPECT_EQ(shown[1].title, std::nullopt);

    const Meeting meeting = f.service.makeMeeting(shown[0]);
    ASSERT_EQ(meeting.participants.size(), 2u);
    EXPECT_TRUE(meeting.participants[0].isOrganizer);
    EXPECT_EQ(meeting.participants[1].name, QStringLiteral("bo@example.org"));
    EXPECT_EQ(f.service.makeMeeting(shown[1]).title, CalendarService::kUntitledMeeting);
}

// An event is known by its calendar and its identifier together: anyone an invitation reached
// knows its identifier, and can put an event with it in a calendar of theirs. Two calendars'
// events with one identifier are one only where their organiser and start agree (the same
// meeting accepted into both); within a calendar, one identifier is one series.
TEST(CalendarService, EventsOfTwoCalendarsWithOneIdentifierAreOneOnlyWhereOrganiserAndStartAgree)
{
    auto withOrganizer = [](CalendarEvent e, std::optional<QString> organizer) {
        e.organizerURL = std::move(organizer);
        return e;
    };
    const QString boss = QStringLiteral("mailto:boss@example.org");
    const struct {
        const char* what;
        std::vector<CalendarEvent> events;
        std::vector<QString> shown;  // titles, in order
    } cases[] = {
        {"another calendar's event a minute earlier, with the meeting's identifier",
         {withOrganizer(event("Board meeting", 3600, "uid", "work"), boss),
          withOrganizer(event("Board meeting moved - see new invitation", 3540, "uid", "invitations"), boss)},
         {"Board meeting moved - see new invitation", "Board meeting"}},
        {"same start, another organiser",
         {withOrganizer(event("Board meeting", 3600, "uid", "work"), boss),
          withOrganizer(event("Board meeting (forged)", 3600, "uid", "invitations"), QStringLiteral("mailto:someone@example.org"))},
         {"Board meeting", "Board meeting (forged)"}},
        {"same start and organiser (its address in other letters): one meeting in two calendars",
         {withOrganizer(event("Board meeting", 3600, "uid", "work"), boss),
          withOrganizer(event("Board meeting", 3600, "uid", "family"), QStringLiteral("mailto:BOSS@example.org"))},
         {"Board meeting"}},
        {"same start, neither has an organiser",
         {event("Lunch", 3600, "uid", "work"), event("Lunch", 3600, "uid", "family")},
         {"Lunch"}},
        {"same start, only one has an organiser",
         {withOrganizer(event("Lunch", 3600, "uid", "work"), boss), event("Lunch?", 3600, "uid", "family")},
         {"Lunch", "Lunch?"}},
        {"one calendar: two occurrences of one series",
         {event("Standup", 3600, "uid", "work"), event("Standup", 7200, "uid", "work")},
         {"Standup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalendarService::UpcomingList list = CalendarService::upcomingList(c.events);
        std::vector<QString> titles;
        for (const CalendarEvent& e : list.events)
            titles.push_back(e.title.value_or(QString()));
        EXPECT_EQ(titles, c.shown);
        EXPECT_EQ(list.series, c.shown.size());
    }
}

// The calendars that did not answer are published with the list (their events in it are those
// they gave before), and the next read where all answer clears them.
TEST(CalendarService, CalendarsThatDidNotAnswerArePublishedWithTheList)
{
    Fixture f;
    f.store->stored = {event("Budget review", 3600, "budget", "work"), event("Dentist", 7200, "dentist", "personal")};
    f.store->silent = {QStringLiteral("Personal")};
    QSignalSpy silence(&f.service, &CalendarService::silentCalendarsChanged);
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_EQ(f.service.upcomingMeetings().size(), 2u);
    EXPECT_EQ(f.service.silentCalendars(), std::vector<QString>{QStringLiteral("Personal")});
    EXPECT_EQ(silence.size(), 1);

    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_EQ(silence.size(), 1);  // unchanged: not told again
    f.store->silent.clear();
    ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
    EXPECT_TRUE(f.service.silentCalendars().empty());
    EXPECT_EQ(silence.size(), 2);
}

// What the calendars that answered gave is published while another has still to answer; the
// whole read's list follows when it ends, and a partial list that is shaped late never replaces it.
TEST(CalendarService, WhatTheCalendarsThatAnsweredGaveShowsBeforeTheReadEnds)
{
    Fixture f;
    f.store->partial = CalendarRead{{event("Budget review", 3600, "budget", "work")}, {}};
    f.store->release = false;
    f.store->stored = {event("Budget review", 3600, "budget", "work")};
    f.store->silent = {QStringLiteral("Personal")};
    bool done = false;
    auto fetch = [](CalendarService& service, bool& finished) -> QCoro::Task<> {
        co_await service.fetchUpcomingMeetings();
        finished = true;
    }(f.service, done);
    ASSERT_TRUE(waitUntil([&] { return f.service.upcomingMeetings().size() == 1; }));
    EXPECT_FALSE(done);
    EXPECT_TRUE(f.service.silentCalendars().empty());
    f.store->release = true;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(f.service.silentCalendars(), std::vector<QString>{QStringLiteral("Personal")});
    QTest::qWait(50);
    EXPECT_EQ(f.service.silentCalendars(), std::vector<QString>{QStringLiteral("Personal")});
    EXPECT_EQ(f.service.upcomingMeetings().size(), 1u);
}

// A calendar's answer told as the read so far just as the read ends (in the same turn of the
// event loop) is older than the whole read's list, however late its own shaping ends.
TEST(CalendarService, APartialListToldJustBeforeTheEndNeverReplacesTheWholeRead)
{
    Fixture f;
    f.store->partial = CalendarRead{};  // what the first calendar to answer gave: nothing
    f.store->stored = {event("Budget review", 3600, "budget", "work")};
    for (int read = 0; read < 3; ++read) {
        ASSERT_TRUE(finish(f.service.fetchUpcomingMeetings()));
        QTest::qWait(30);
        ASSERT_EQ(f.service.upcomingMeetings().size(), 1u) << read;
    }
}
