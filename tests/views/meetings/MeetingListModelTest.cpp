// The meeting list's models over the real application state: incremental changes, the search,
// the date groups and their order, and the move to a new day at midnight.
#include "MeetingsFixture.h"
#include "views/meetings/MeetingListController.h"
#include "views/meetings/MeetingListModel.h"
#include "views/meetings/MeetingSearchModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

const QTimeZone kZone("Europe/Berlin");

QDateTime local(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), kZone);
}

QStringList column(const QAbstractItemModel& m, int role)
{
    QStringList values;
    for (int row = 0; row < m.rowCount(); ++row)
        values << m.index(row, 0).data(role).toString();
    return values;
}

class MeetingListModels : public MeetingsFixture {
protected:
    QDateTime now = local(31, 14);
    MeetingListController controller;
    MeetingListModel& list = *controller.listModel();
    MeetingSearchModel& search = *controller.meetings();
    std::unique_ptr<QAbstractItemModelTester> listTester, searchTester;

    void SetUp() override
    {
        MeetingsFixture::SetUp();
        list.setTimeZone(kZone);
        list.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        list.setClock([this] { return now; });
        listTester = std::make_unique<QAbstractItemModelTester>(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        searchTester = std::make_unique<QAbstractItemModelTester>(&search, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        controller.setViewModel(nullptr);
        MeetingsFixture::TearDown();
    }
};

} // namespace

TEST_F(MeetingListModels, FollowTheApplicationStateRowByRow)
{
    load({meeting("Planning", local(31, 9)), meeting("Retro", local(30, 16))});
    controller.setViewModel(model.get());
    ASSERT_EQ(list.rowCount(), 2);

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    // A new meeting goes in at the front as one inserted row.
    const Meeting created = model->createMeeting(QStringLiteral("Kick-off"), MeetingType::discovery);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(list.index(0).data(MeetingListModel::TitleRole).toString(), QStringLiteral("Kick-off"));
    EXPECT_EQ(list.index(0).data(MeetingListModel::RowIdentifierRole).toString(),
              QStringLiteral("meetingCard_") + Uuid::toText(created.id).toUpper().left(8));

    // Recording it changes its row only, naming the status among the roles.
    auto started = LifecycleTest::launch(model->runStartRecording(created));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 0);
    EXPECT_TRUE(changed.last().at(2).value<QList<int>>().contains(MeetingListModel::StatusRole));
    EXPECT_EQ(list.index(0).data(MeetingListModel::StatusRole).toString(), QStringLiteral("recording"));
    EXPECT_EQ(list.index(0).data(MeetingListModel::AccessibilityLabelRole).toString(),
              QStringLiteral("Kick-off, Discovery Call, recording"));

    // A deleted meeting is one removed row.
    const Meeting retro = model->meetings()[2];
    ASSERT_EQ(retro.id, list.meetingAt(2).id);
    auto deleted = LifecycleTest::launch(model->runDeleteMeeting(retro));
    ASSERT_TRUE(waitUntil([&] { return deleted->done; }));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 2);
    EXPECT_EQ(column(list, MeetingListModel::TitleRole), (QStringList{"Kick-off", "Planning"}));
    EXPECT_EQ(resets.count(), 0);

    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
}

TEST_F(MeetingListModels, GroupsInTheirOrderKeepingTheListOrderInsideEachGroup)
{
    // The application state lists newest first. Meetings of a later day are scheduled, above
    // today's and soonest first; one later today stays in today, by its time.
    load({meeting("Next week", local(31, 9).addDays(7)), meeting("Tomorrow", local(31, 10).addDays(1)),
          meeting("Today evening", local(31, 20)), meeting("Today late", local(31, 12)),
          meeting("Today early", local(31, 0, 0, 0)), meeting("Yesterday", local(30, 23, 59, 59)),
          meeting("Three days ago", local(28, 8)), meeting("Bound", local(24, 0)), meeting("Too old", local(23, 23, 59, 59))});
    controller.setViewModel(model.get());
    EXPECT_EQ(column(search, MeetingListModel::TitleRole),
              (QStringList{"Tomorrow", "Next week", "Today evening", "Today late", "Today early", "Yesterday",
                           "Three days ago", "Bound", "Too old"}));
    EXPECT_EQ(column(search, MeetingListModel::DateGroupRole),
              (QStringList{"scheduled", "scheduled", "today", "today", "today", "yesterday", "lastSevenDays",
                           "lastSevenDays", "older"}));
    EXPECT_EQ(search.firstGroup(), QStringLiteral("scheduled"));
    controller.setSearchText(QStringLiteral("today"));
    EXPECT_EQ(search.index(0, 0).data(MeetingListModel::DateTextRole).toString(), QStringLiteral("March 31, 2026"));
    // Type and no duration yet (these meetings have no end): the card's one line.
    EXPECT_EQ(search.index(0, 0).data(MeetingListModel::DateLineRole).toString(),
              QString::fromUtf8("March 31, 2026 \u00b7 Other"));
}

// A meeting made while the app runs is inserted at the front of the application state's list,
// while a reload reads the store newest start first: the list shows both the same way (a
// meeting planned for later today above one made now), also after a start moved (a meeting
// recorded before its planned start starts when its recording began).
TEST_F(MeetingListModels, ALiveInsertStandsWhereAReloadPutsIt)
{
    // The meetings are made at the real time: a zone where it is about noon now leaves room for
    // "later today" and "earlier today" whenever the test runs.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QTimeZone noon(12 * 3600 - utc.time().msecsSinceStartOfDay() / 1000);
    const QDateTime real = utc.toTimeZone(noon);
    now = real;
    list.setTimeZone(noon);
    list.setClock([this] { return now; });
    // Later today, a meeting planned for later still; earlier today, and last week.
    const Meeting planned = meeting("Planned", real.addSecs(6 * 3600));
    load({planned, meeting("Later today", real.addSecs(3 * 3600)), meeting("Earlier", real.addSecs(-3 * 3600)),
          meeting("Last week", real.addDays(-6))});
    controller.setViewModel(model.get());
    auto reload = [&, noon] {
        MeetingListController fresh;
        fresh.listModel()->setTimeZone(noon);
        fresh.listModel()->setClock([this] { return now; });
        model->loadMeetings();
        fresh.setViewModel(model.get());
        const QStringList order = column(*fresh.meetings(), MeetingListModel::TitleRole);
        fresh.setViewModel(nullptr);
        return order;
    };

    model->createMeeting(QStringLiteral("Made now"), MeetingType::other);
    model->createMeeting(QStringLiteral("Made second"), MeetingType::other);
    const QStringList live = column(search, MeetingListModel::TitleRole);
    EXPECT_EQ(live, (QStringList{"Planned", "Later today", "Made second", "Made now", "Earlier", "Last week"}));
    EXPECT_EQ(reload(), live);
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), live);

    // Recorded now, ahead of its plan: it starts now, and its row moves where a reload puts it.
    auto started = LifecycleTest::launch(model->runStartRecording(planned));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    const QStringList moved = column(search, MeetingListModel::TitleRole);
    EXPECT_EQ(moved, (QStringList{"Later today", "Planned", "Made second", "Made now", "Earlier", "Last week"}));
    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));
    EXPECT_EQ(reload(), moved);
}

TEST_F(MeetingListModels, SearchFiltersTitlesWithoutResetting)
{
    load({meeting("Weekly sync", local(31, 9)), meeting("BI-WEEKLY review", local(29, 9)), meeting("Standup", local(10, 9))});
    controller.setViewModel(model.get());
    QSignalSpy resets(&search, &QAbstractItemModel::modelReset);
    QSignalSpy content(&controller, &MeetingListController::contentChanged);

    controller.setSearchText(QStringLiteral("weekly"));
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), (QStringList{"Weekly sync", "BI-WEEKLY review"}));
    controller.setSearchText(QStringLiteral("REVIEW"));
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), (QStringList{"BI-WEEKLY review"}));
    EXPECT_EQ(search.firstGroup(), QStringLiteral("lastSevenDays"));
    controller.setSearchText(QStringLiteral(" "));
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), (QStringList{"Weekly sync", "BI-WEEKLY review"}));
    controller.setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(search.rowCount(), 0);
    EXPECT_EQ(search.firstGroup(), QString());
    EXPECT_TRUE(controller.showsEmptyState());
    EXPECT_EQ(controller.emptyTitle(), QStringLiteral("No matching meetings"));
    EXPECT_FALSE(controller.showsEmptyHint());
    controller.setSearchText(QString());
    EXPECT_EQ(search.rowCount(), 3);
    EXPECT_FALSE(controller.showsEmptyState());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(content.isEmpty());
}

TEST_F(MeetingListModels, MovesToTheNextDayAtMidnight)
{
    now = local(31, 23, 59, 59);
    list.setClock([this] { return now; });
    load({meeting("Day after", local(31, 8).addDays(2)), meeting("Tomorrow", local(31, 9).addDays(1)),
          meeting("Late", local(31, 22)), meeting("Earlier", local(30, 9))});
    controller.setViewModel(model.get());
    EXPECT_EQ(list.msecsToNextRegroup(), 1000);
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), (QStringList{"Tomorrow", "Day after", "Late", "Earlier"}));

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&search, &QAbstractItemModel::modelReset);
    now = local(31, 0, 0, 1).addDays(1);
    list.regroup();
    // Tomorrow's meeting is today's now, below the one still scheduled.
    EXPECT_EQ(column(search, MeetingListModel::TitleRole), (QStringList{"Day after", "Tomorrow", "Late", "Earlier"}));
    EXPECT_EQ(column(search, MeetingListModel::DateGroupRole),
              (QStringList{"scheduled", "today", "yesterday", "lastSevenDays"}));
    EXPECT_EQ(search.firstGroup(), QStringLiteral("scheduled"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(changed.first().at(2).value<QList<int>>().contains(MeetingListModel::DateGroupRole));
    EXPECT_EQ(resets.count(), 0);
    // The next move is a whole day away, so the timer is held to its hourly check.
    EXPECT_GT(list.msecsToNextRegroup(), 23 * 3600 * 1000);
}

TEST_F(MeetingListModels, CardTextsOfAMeeting)
{
    Meeting m = meeting("Design review", local(31, 9));
    m.meetingType = MeetingType::review;
    m.endTime = Instant::fromDateTime(local(31, 11, 5, 30));
    for (const char* name : {"Ana", "Ben", "Chloé", "Dev"})
        m.participants.push_back(Participant{Uuid::create(), QString::fromUtf8(name), std::nullopt, false});
    EnhancedNote notes;
    notes.id = Uuid::create();
    notes.meetingID = m.id;
    notes.summary = QStringLiteral("We agreed on the layout.");
    notes.generatedAt = m.startTime;
    store->saveMeeting(m);
    store->saveEnhancedNote(notes);
    Meeting early = meeting("Started early", local(31, 10));
    early.endTime = Instant::fromDateTime(local(31, 9, 58));  // "stopped before its event began"
    load({early});
    controller.setViewModel(model.get());

    const int row = list.rowOf(m.id);
    ASSERT_GE(row, 0);
    const QModelIndex i = list.index(row);
    EXPECT_EQ(i.data(MeetingListModel::TypeTextRole).toString(), QStringLiteral("Review"));
    EXPECT_EQ(i.data(MeetingListModel::DurationTextRole).toString(), QStringLiteral("2h 5m"));
    EXPECT_EQ(i.data(MeetingListModel::ParticipantsTextRole).toString(), QStringLiteral("Ana, Ben +2 more"));
    EXPECT_TRUE(i.data(MeetingListModel::ShowsSummaryRole).toBool());
    EXPECT_EQ(i.data(MeetingListModel::SummaryRole).toString(), QStringLiteral("We agreed on the layout."));
    // Stored so by an earlier version: no duration on the card, nor in its date line.
    EXPECT_EQ(list.index(list.rowOf(early.id)).data(MeetingListModel::DurationTextRole).toString(), QString());
    EXPECT_EQ(list.index(list.rowOf(early.id)).data(MeetingListModel::DateLineRole).toString(),
              QString::fromUtf8("March 31, 2026 \u00b7 Other"));
    EXPECT_EQ(list.index(list.rowOf(early.id)).data(MeetingListModel::ParticipantsTextRole).toString(), QString());
}

// The upcoming events are the soonest few that have not ended: as one ends, it leaves its row and
// the next event moves up behind the last one, row by row (the cards of the others stay); the
// model stays consistent throughout.
TEST_F(MeetingListModels, UpcomingEventsKeepTheSoonestFewAsEventsEnd)
{
    UpcomingEventsModel& upcoming = *controller.upcoming();
    QAbstractItemModelTester tester(&upcoming, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int total = UpcomingEventsModel::kMaxShown + 5;
    for (int i = 0; i < total; ++i) {
        CalendarEvent e;
        e.identifier = QStringLiteral("ev-%1").arg(i);
        e.title = QStringLiteral("Event %1").arg(i);
        e.startDate = Instant::fromDateTime(now.addSecs(600 * i));
        e.endDate = e.startDate.addingSeconds(300);
        calendar->stored.push_back(e);
    }
    upcoming.setClock([this] { return now; });
    controller.setViewModel(model.get());
    model->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return upcoming.count() == UpcomingEventsModel::kMaxShown; }));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole).front(), QStringLiteral("Event 0"));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole).back(), QStringLiteral("Event %1").arg(UpcomingEventsModel::kMaxShown - 1));

    QSignalSpy removed(&upcoming, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&upcoming, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&upcoming, &QAbstractItemModel::modelReset);
    now = now.addSecs(600 * 2 + 301);  // the first three have ended
    upcoming.refresh();
    EXPECT_EQ(upcoming.count(), UpcomingEventsModel::kMaxShown);
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole).front(), QStringLiteral("Event 3"));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole).back(), QStringLiteral("Event %1").arg(UpcomingEventsModel::kMaxShown + 2));
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
}

// A calendar that did not answer is a row of its own after the events (a notice, not an event:
// no recording starts from it); when it answers again, only that row goes. The calendar's name
// shows on the events' rows only while they come from more than one calendar.
TEST_F(MeetingListModels, ACalendarThatDidNotAnswerIsOneNoticeRowAfterTheEvents)
{
    UpcomingEventsModel& upcoming = *controller.upcoming();
    QAbstractItemModelTester tester(&upcoming, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto event = [&](const char* id, int minutes, const char* calendar) {
        CalendarEvent e;
        e.identifier = QString::fromLatin1(id);
        e.title = QString::fromLatin1(id);
        e.startDate = Instant::fromDateTime(now.addSecs(60 * minutes));
        e.endDate = e.startDate.addingSeconds(1800);
        e.calendarIdentifier = QString::fromLatin1(calendar).toLower();
        e.calendarName = QString::fromLatin1(calendar);
        return e;
    };
    calendar->stored = {event("standup", 10, "Work"), event("review", 40, "Work")};
    calendar->silent = {QStringLiteral("Family")};
    upcoming.setClock([this] { return now; });
    controller.setViewModel(model.get());
    model->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return upcoming.count() == 3; }));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole), (QStringList{"standup", "review", QString()}));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::NoticeRole),
              (QStringList{QString(), QString(), QStringLiteral("Calendar \u201CFamily\u201D is not answering")}));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::CalendarTextRole), (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(upcoming.eventAt(2), nullptr);
    upcoming.startRecording(2);  // a notice starts nothing
    QTest::qWait(50);
    EXPECT_EQ(model->phase(), MeetingPhase::idle);

    QSignalSpy removed(&upcoming, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&upcoming, &QAbstractItemModel::modelReset);
    calendar->silent.clear();
    calendar->stored.push_back(event("dentist", 90, "Family"));
    model->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return upcoming.count() == 3 && upcoming.eventAt(2); }));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::TitleRole), (QStringList{"standup", "review", "dentist"}));
    EXPECT_EQ(column(upcoming, UpcomingEventsModel::CalendarTextRole), (QStringList{"Work", "Work", "Family"}));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(reset.isEmpty());
}
