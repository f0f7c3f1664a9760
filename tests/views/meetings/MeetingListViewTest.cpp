// The meeting list column as the window shows it: banner, search, upcoming events, date
// sections, cards, selection, the context menu and the delete confirmation, by keyboard too.
#include "MeetingsViewFixture.h"
#include "design/AdaptiveColors.h"
#include "design/ThemeManager.h"
#include "views/meetings/MeetingListController.h"

#include <QColor>
#include <QFont>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

// Static imports of the QML modules that the harness and the view load; without them the `import
// Lirra.Views.Meetings` in kList cannot resolve and show() has no view to build.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

namespace {

// Harness for every test here. The selection lives in the harness's own `selected` property: the
// view only reports clicks through selectRequested, and the harness feeds the id back as
// selectedMeetingId, so tests read and judge selection from the root item. `vm` and `userSettings`
// are names the QML context has to supply before this text loads.
const char* kList = R"(
import QtQuick
import Lirra.Views.Meetings

Item {
    id: harness
    property string selected: ""
    property int newMeetingRequests: 0
    MeetingListView {
        id: list
        anchors.fill: parent
        viewModel: vm
        settings: userSettings
        selectedMeetingId: harness.selected
        onSelectRequested: (meetingId) => harness.selected = meetingId
        onNewMeetingRequested: harness.newMeetingRequests++
    }
}
)";

// Finds cards by objectName and reads their texts. The lookups return null or an empty string when
// a card is not built, so waitUntil can poll them and a missing card fails an expectation instead
// of crashing.
class MeetingListViewTest : public MeetingsViewFixture {
protected:
    // The full id text of the selected meeting, or an empty string, which is where the harness
    // starts.
    QString selected() const { return root->property("selected").toString(); }
    MeetingListController* controller() const
    {
        // qobject_cast yields null if the view's `controller` property holds no
        // MeetingListController, so callers dereferencing it would crash rather than fail cleanly.
        return qobject_cast<MeetingListController*>(item(QStringLiteral("meetingListView"))->property("controller").value<QObject*>());
    }
    // The card's name uses only the first eight characters of the upper-cased id text, the rule
    // rowIdentifier keeps: an id whose text begins 3f2a9c1e names its card meetingCard_3F2A9C1E.
    QQuickItem* card(const Meeting& m) const { return item(QStringLiteral("meetingCard_") + Uuid::toText(m.id).toUpper().left(8)); }
    bool cardShown(const Meeting& m) const { return shown(QStringLiteral("meetingCard_") + Uuid::toText(m.id).toUpper().left(8)); }
    // Waits until the list shows the cards of `meetings`.
    bool cardsShown(std::initializer_list<Meeting> meetings) const
    {
        // Polls until every listed card is shown; for an empty list it holds at once.
        return waitUntil([&] { return std::all_of(meetings.begin(), meetings.end(), [&](const Meeting& m) { return cardShown(m); }); });
    }
    QString cardText(const Meeting& m, const char* part) const
    {
        // No card means an empty text, so a comparison with the expected text fails.
        QQuickItem* c = card(m);
        return c ? qmltest::textOf(qmltest::findItem(c, QString::fromLatin1(part))) : QString();
    }
    // Times are relative to the real clock in seconds: startsIn -7200 with lasts 600 gives an
    // event that ended 6600 seconds ago, which must never get a card. A nullopt title is an event
    // without one.
    static CalendarEvent event(const QString& id, std::optional<QString> title, double startsIn, double lasts)
    {
        CalendarEvent e;
        e.identifier = id;
        e.title = std::move(title);
        // Instant::now ties the event to the wall clock, since these tests leave the upcoming
        // model's own clock unset.
        e.startDate = Instant::now().addingSeconds(startsIn);
        e.endDate = e.startDate.addingSeconds(lasts);
        return e;
    }
    // Opens the context menu of `m`'s card from the keyboard and picks "Delete Meeting".
    void deleteFromKeyboard(const Meeting& m)
    {
        QQuickItem* c = card(m);
        ASSERT_TRUE(c);
        // Shift+F10 goes to the item holding the active focus, so the card must have it first or
        // the menu opens for nothing.
        c->forceActiveFocus();
        // The key is sent to the window, as a user's would be, not to the card directly.
        QTest::keyClick(view.get(), Qt::Key_F10, Qt::ShiftModifier);
        QObject* menu = object(QStringLiteral("meetingContextMenu"));
        ASSERT_TRUE(menu);
        // Until the menu reports opened, the arrow and Return keys would reach the card or the
        // list instead of the menu.
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        // One Down from where the menu starts lands on its delete entry; if the menu's entries
        // change order, this helper picks another one.
        QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Return);
        // An ASSERT inside this void helper returns from the helper only; the calling test goes
        // on, so its next step fails instead.
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("confirmDeleteButton")); }));
    }
};

} // namespace

// An empty store and calendar: the empty state, its title and hint, and none of the list, upcoming
// or section parts.
TEST_F(MeetingListViewTest, EmptyStateWithoutMeetingsOrEvents)
{
    // Nothing is loaded beforehand, so both the meetings and the calendar are empty.
    show(kList);
    EXPECT_TRUE(shown("meetingListEmptyState"));
    EXPECT_EQ(qmltest::textOf(item("meetingListEmptyTitle")), QStringLiteral("No meetings yet"));
    EXPECT_EQ(qmltest::textOf(item("meetingListEmptyHint")), QStringLiteral("Tap \"New Meeting\" to get started."));
    EXPECT_TRUE(shown("meetingListEmptyHint"));
    EXPECT_FALSE(shown("meetingsListView"));
    EXPECT_FALSE(shown("upcomingHeader"));
    EXPECT_FALSE(shown("sectionHeader_today"));
    // Each control is checked to exist first, since accessibleName on a null item would crash the
    // run.
    for (const char* name : {"meetingSearchField", "quickMeetingButton", "newMeetingButton", "dismissWelcomeBannerButton"}) {
        ASSERT_TRUE(item(name)) << name;
        EXPECT_FALSE(accessibleName(item(name)).isEmpty()) << name;
    }

    // One click has to give exactly one newMeetingRequested signal, counted by the harness.
    click("newMeetingButton");
    EXPECT_EQ(root->property("newMeetingRequests").toInt(), 1);
}

TEST_F(MeetingListViewTest, SearchShowsSectionsTheUpcomingEventsAndTheRightEmptyState)
{
    // ev-1 starts in an hour and lasts 15 minutes, so it is upcoming; ev-gone started two hours
    // ago and lasted 10 minutes.
    calendar->stored = {event("ev-1", QStringLiteral("Daily standup"), 3600, 900), event("ev-gone", QStringLiteral("Over"), -7200, 600)};
    const QDateTime now = QDateTime::currentDateTime();
    // Now, three days ago and thirty days ago fall, by the date-group rules, into today,
    // lastSevenDays and older, one header each.
    load({meeting("Weekly sync", now), meeting("BI-WEEKLY review", now.addDays(-3)), meeting("Budget", now.addDays(-30))});
    show(kList);
    ASSERT_TRUE(waitUntil([&] { return shown("calendarEventCard_ev-1"); }));
    // A null item means the card was never built, not only hidden.
    EXPECT_EQ(item("calendarEventCard_ev-gone"), nullptr);  // it has ended
    EXPECT_TRUE(shown("upcomingHeader"));
    ASSERT_TRUE(waitUntil([&] { return shown("sectionHeader_today") && shown("sectionHeader_lastSevenDays") && shown("sectionHeader_older"); }));
    // The headings are drawn in capitals by the font and said as written.
    const struct {
        const char* name;
        QString said;
    } headings[] = {{"upcomingHeader", "Upcoming"}, {"sectionHeader_today", "Today"}, {"sectionHeader_lastSevenDays", "Last 7 Days"}};
    // Text and accessible name are mixed case while the font's AllUppercase draws capitals, so a
    // screen reader says the words instead of spelling out capital letters.
    for (const auto& h : headings) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(qmltest::textOf(item(h.name)), h.said);
        EXPECT_EQ(accessibleName(item(h.name)), h.said);
        EXPECT_EQ(item(h.name)->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
    }
    // The first section's header sits closer to what is above it, also under UPCOMING.
    EXPECT_DOUBLE_EQ(item("sectionHeader_today")->property("topPadding").toDouble(), 8);
    // Every section below the first keeps the larger top padding of 16.
    EXPECT_DOUBLE_EQ(item("sectionHeader_lastSevenDays")->property("topPadding").toDouble(), 16);
    EXPECT_DOUBLE_EQ(item("sectionHeader_older")->property("topPadding").toDouble(), 16);

    auto* search = item("meetingSearchField");
    ASSERT_TRUE(search);
    // type() writes to whatever has the active focus, so the search field must take it first.
    search->forceActiveFocus();
    type("weekly");
    // "weekly" matches "Weekly sync" and "BI-WEEKLY review" regardless of case, so only Budget's
    // older section goes.
    ASSERT_TRUE(waitUntil([&] { return !shown("sectionHeader_older"); }));
    EXPECT_TRUE(shown("sectionHeader_today"));
    ASSERT_TRUE(shown("sectionHeader_lastSevenDays"));
    // Today is still the first section, so lastSevenDays keeps the padding of a later one.
    EXPECT_DOUBLE_EQ(item("sectionHeader_lastSevenDays")->property("topPadding").toDouble(), 16);

    // Nothing matches, but the event stays: no section, no empty state.
    type("zzz");
    // No title contains "zzz": every section header goes.
    ASSERT_TRUE(waitUntil([&] { return !shown("sectionHeader_today"); }));
    EXPECT_TRUE(shown("calendarEventCard_ev-1"));
    EXPECT_TRUE(shown("upcomingHeader"));
    EXPECT_FALSE(shown("meetingListEmptyState"));

    // Without the event, "No matching meetings" and no hint.
    calendar->stored.clear();
    // The reload makes the calendar be read again; changing the stored events alone leaves the
    // upcoming card in place.
    model->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return shown("meetingListEmptyState"); }));
    // The search text is still "zzz", so the title speaks of no match instead of no meetings, and
    // the hint to make a first meeting stays hidden.
    EXPECT_EQ(qmltest::textOf(item("meetingListEmptyTitle")), QStringLiteral("No matching meetings"));
    EXPECT_FALSE(shown("meetingListEmptyHint"));
}

TEST_F(MeetingListViewTest, TheWelcomeBannerStaysDismissed)
{
    show(kList);
    EXPECT_TRUE(shown("welcomeBanner"));
    click("dismissWelcomeBannerButton");
    // The click writes the setting at once, before the banner has faded out.
    EXPECT_TRUE(settings.welcomeBannerDismissed());
    EXPECT_TRUE(waitUntil([&] { return !shown("welcomeBanner"); }));
    // A later start reads the stored setting.
    UserSettings again;
    // A new settings object reads the stored value, so the dismissal outlives this object and this
    // view.
    EXPECT_TRUE(again.welcomeBannerDismissed());
    // Dropping the view makes the next show() build a fresh one that reads the setting on
    // creation.
    view.reset();
    show(kList);
    EXPECT_FALSE(shown("welcomeBanner"));
}

// The banner asks about the first meeting: the sample meetings leave it, a recording ends it,
// for this start and the next ones.
TEST_F(MeetingListViewTest, TheWelcomeBannerLeavesOnceAMeetingIsRecorded)
{
    model->loadMeetings();  // the sample meetings
    show(kList);
    ASSERT_FALSE(model->meetings().empty());
    EXPECT_TRUE(shown("welcomeBanner"));

    // A planned meeting exists but has no recording, so the banner must stay.
    const Meeting planned = model->createMeeting(QStringLiteral("First"), MeetingType::other);
    settle();
    EXPECT_TRUE(shown("welcomeBanner")) << "a meeting that is only planned is not recorded";
    auto started = LifecycleTest::launch(model->runStartRecording(planned));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    EXPECT_TRUE(waitUntil([&] { return !shown("welcomeBanner"); }));
    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));

    // The banner left without the dismissed flag being set: a later start has to judge from the
    // stored meetings, not from the flag.
    EXPECT_FALSE(settings.welcomeBannerDismissed());
    view.reset();
    // A new model over the same store stands for a later start of the app.
    makeModel(*store);
    model->loadMeetings();
    show(kList);
    settle();
    EXPECT_FALSE(shown("welcomeBanner"));
}

TEST_F(MeetingListViewTest, CardsShowTheirMeetingAndClickingSelects)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Two hours ago, ended 2700 seconds later: a duration of 45m on the card.
    Meeting done = meeting("Weekly sync", now.addSecs(-7200));
    done.meetingType = MeetingType::standup;
    // The end is stored as an Instant, the form durationText takes with the start.
    done.endTime = Instant::fromDateTime(now.addSecs(-7200 + 2700));
    Meeting draft = meeting("Draft idea", now.addSecs(-60), MeetingStatus::draft);
    load({done, draft});
    show(kList);
    ASSERT_TRUE(cardsShown({done, draft}));
    EXPECT_EQ(cardText(done, "meetingCardTitle"), QStringLiteral("Weekly sync"));
    // Only the end is compared, since the date before it depends on the day the test runs.
    EXPECT_TRUE(cardText(done, "meetingCardDate").endsWith(QString::fromUtf8(" \u00b7 Standup \u00b7 45m")))
        << cardText(done, "meetingCardDate").toStdString();
    // No end, no duration: the line stops after the type.
    EXPECT_TRUE(cardText(draft, "meetingCardDate").endsWith(QString::fromUtf8(" \u00b7 Other"))) << cardText(draft, "meetingCardDate").toStdString();
    // The draft has no participants, so its participants row is hidden, not shown empty.
    EXPECT_FALSE(qmltest::isShown(qmltest::findItem(card(draft), "meetingCardParticipantsRow")));
    EXPECT_EQ(accessibleName(card(done)), QStringLiteral("Weekly sync, Standup, completed"));

    // A draft that is neither selected nor hovered has a transparent bar; selecting turns it green.
    auto* bar = qmltest::findItem(card(draft), "meetingCardStateBar");
    ASSERT_TRUE(bar);
    // An unselected draft has no status colour, so the bar is fully transparent.
    EXPECT_EQ(bar->property("color").value<QColor>().alpha(), 0);
    click(card(draft));
    // The selection is the full id text, not the eight-character card name.
    EXPECT_EQ(selected(), Uuid::toText(draft.id));
    EXPECT_TRUE(card(draft)->property("isSelected").toBool());
    EXPECT_FALSE(card(done)->property("isSelected").toBool());
    EXPECT_NE(bar->property("color").value<QColor>().alpha(), 0);
}

TEST_F(MeetingListViewTest, DataTextsArePlainAndFetchNothing)
{
    // A local server on a free port: any attempt to load the image in the texts below would
    // connect to it.
    QTcpServer trap;
    ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
    // The tag points at the server's own port, so only a fetch made by the view can reach it.
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(trap.serverPort());
    const QDateTime now = QDateTime::currentDateTime();
    Meeting a = meeting(img, now);
    Meeting b = meeting("<b>x</b>", now.addSecs(-60));
    b.participants.push_back(Participant{Uuid::create(), img, std::nullopt, false});
    calendar->stored = {event("ev-html", QStringLiteral("<i>launch</i>"), 600, 600)};
    load({a, b});
    show(kList);
    ASSERT_TRUE(waitUntil([&] { return shown("calendarEventCard_ev-html") && card(a) && card(b); }));
    // Grabbing the window forces a render, the moment rich text would request its images.
    view->grabWindow();

    EXPECT_EQ(cardText(a, "meetingCardTitle"), img);
    EXPECT_EQ(cardText(b, "meetingCardTitle"), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(cardText(b, "meetingCardParticipants"), img);
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(item("calendarEventCard_ev-html"), "calendarEventTitle")), QStringLiteral("<i>launch</i>"));
    for (const char* part : {"meetingCardTitle", "meetingCardParticipants", "meetingCardSummary", "meetingCardDate"}) {
        QQuickItem* text = qmltest::findItem(card(b), QString::fromLatin1(part));
        ASSERT_TRUE(text) << part;
        // 0 is Text.PlainText; the summary text is checked even though this meeting has none.
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */) << part;
    }
    // A drawn width close to the literal text's eight characters, not one bold "x": no tag was
    // swallowed.
    EXPECT_GT(qmltest::findItem(card(b), "meetingCardTitle")->property("contentWidth").toDouble(), 14 * 2.5);
    // Expected false: no connection arrives within the wait, so nothing was fetched.
    EXPECT_FALSE(waitUntil([&] { return trap.hasPendingConnections(); }, 300));
}

TEST_F(MeetingListViewTest, DeletingTheSelectedMeetingClearsTheSelectionAnotherKeepsIt)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Meeting keep = meeting("Keep me", now), other = meeting("Other", now.addSecs(-60)),
                  chosen = meeting("Chosen", now.addSecs(-120));
    // Three meetings a minute apart; the tests select the oldest, then delete the others.
    load({keep, other, chosen});
    show(kList);
    ASSERT_TRUE(cardsShown({keep, other, chosen}));
    click(card(chosen));
    ASSERT_EQ(selected(), Uuid::toText(chosen.id));

    // Another meeting: the selection stays.
    deleteFromKeyboard(other);
    EXPECT_EQ(qmltest::textOf(item("deleteConfirmationMessage")),
              QStringLiteral("Are you sure you want to delete \"Other\"? This will also remove its transcript and notes."));
    QTest::keyClick(view.get(), Qt::Key_Tab);  // from "Cancel" to "Delete"
    QTest::keyClick(view.get(), Qt::Key_Return);
    // Confirming clears the pending deletion at once, while the store deletion still runs after
    // it.
    EXPECT_FALSE(controller()->isDeletePending());
    ASSERT_TRUE(waitUntil([&] { return !cardShown(other); }));
    EXPECT_EQ(selected(), Uuid::toText(chosen.id));
    EXPECT_FALSE(store->fetchMeeting(other.id).has_value());

    // The selected meeting: cleared at once, before the deletion has run.
    deleteFromKeyboard(chosen);
    controller()->confirmDelete();  // what "Delete" runs, without turning the event loop
    // Cleared synchronously, while the store below still holds the meeting.
    EXPECT_EQ(selected(), QString());
    EXPECT_FALSE(controller()->isDeletePending());
    // The deletion itself has not run yet; it needs the event loop the next wait turns.
    EXPECT_TRUE(store->fetchMeeting(chosen.id).has_value());
    ASSERT_TRUE(waitUntil([&] { return !store->fetchMeeting(chosen.id).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return !cardShown(chosen); }));
    EXPECT_TRUE(cardShown(keep));
}

TEST_F(MeetingListViewTest, CancelOrEscapeLeavesTheMeeting)
{
    const Meeting m = meeting("Stays", QDateTime::currentDateTime());
    load({m});
    show(kList);
    ASSERT_TRUE(cardsShown({m}));
    click(card(m));
    deleteFromKeyboard(m);
    // Cancel clears the pending deletion and closes the dialog, leaving the store untouched.
    click("cancelDeleteButton");
    EXPECT_FALSE(controller()->isDeletePending());
    EXPECT_TRUE(waitUntil([&] { return !shown("confirmDeleteButton"); }));

    deleteFromKeyboard(m);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // Escape takes the same path as Cancel, only after the event loop has run.
    EXPECT_TRUE(waitUntil([&] { return !controller()->isDeletePending(); }));
    settle();
    EXPECT_TRUE(store->fetchMeeting(m.id).has_value());
    EXPECT_TRUE(cardShown(m));
    // Neither way out touched the selection.
    EXPECT_EQ(selected(), Uuid::toText(m.id));

    // The menu opens from a right click too.
    click(card(m), Qt::RightButton);
    EXPECT_TRUE(waitUntil([&] { return object("meetingContextMenu")->property("opened").toBool(); }));
    click("deleteMeetingMenuItem");
    EXPECT_TRUE(waitUntil([&] { return controller()->isDeletePending(); }));
}

TEST_F(MeetingListViewTest, DeletingTheRecordingOrPausedMeetingEndsItsCaptureAndLeavesNothing)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        // Empty store each pass, so the second pass starts without the first's meeting.
        load({});
        show(kList);
        const Meeting created = model->createMeeting(paused ? QStringLiteral("Paused one") : QStringLiteral("Live one"), MeetingType::other);
        auto started = LifecycleTest::launch(model->runStartRecording(created));
        ASSERT_TRUE(waitUntil([&] { return started->done; }));
        ASSERT_TRUE(mic.recording);
        // A heard phrase leaves a transcript that the deletion must remove as well.
        ASSERT_TRUE(speech.hear(QStringLiteral("something said"), 0, 1));
        // The capture's file, as the real writer leaves it.
        const auto path = model->currentMeeting()->audioFilePath;
        ASSERT_TRUE(path.has_value());
        // The folder may not exist yet; mkpath makes it before the file is written.
        QDir().mkpath(QFileInfo(*path).path());
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        file.close();
        if (paused) {
            auto p = LifecycleTest::launch(model->runPauseRecording());
            ASSERT_TRUE(waitUntil([&] { return p->done; }));
        }
        ASSERT_TRUE(waitUntil([&] { return cardShown(created) && card(created)->property("status").toString() == (paused ? "paused" : "recording"); }));
        // Only a running recording shows the recording line; a paused card does not.
        if (!paused)
            EXPECT_TRUE(qmltest::isShown(qmltest::findItem(card(created), "meetingCardRecordingLine")));

        deleteFromKeyboard(created);
        click("confirmDeleteButton");
        // Both the card and the current meeting must go before anything is checked below.
        ASSERT_TRUE(waitUntil([&] { return !cardShown(created) && !model->currentMeeting(); }));
        EXPECT_FALSE(store->fetchMeeting(created.id).has_value());
        EXPECT_FALSE(store->fetchTranscript(created.id).has_value());
        // The audio file written above must be removed with the meeting.
        EXPECT_FALSE(QFileInfo::exists(*path));
        EXPECT_FALSE(mic.recording);
        EXPECT_FALSE(system.capturing);
        EXPECT_FALSE(speech.isTranscribing());
        EXPECT_EQ(model->phase(), MeetingPhase::idle);
        // Dropping the view before the next pass lets its show() build a new one.
        view.reset();
    }
}

TEST_F(MeetingListViewTest, ADeleteDuringAStopWaitsForItSoNoTranscriptIsLeft)
{
    load({});
    show(kList);
    const Meeting created = model->createMeeting(QStringLiteral("Stopped and deleted"), MeetingType::other);
    auto started = LifecycleTest::launch(model->runStartRecording(created));
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    ASSERT_TRUE(speech.hear(QStringLiteral("last words"), 0, 1));
    // The stop is still saving when the deletion is confirmed.
    auto stopping = LifecycleTest::launch(model->runStopRecording());
    // Deleting by id text through the controller while the stop is still saving.
    auto* c = controller();
    // requestDelete marks the meeting as pending; confirmDelete then starts the deletion. Had the
    // deletion not waited for the stop, the stop could save a transcript for a meeting already
    // gone.
    c->requestDelete(Uuid::toText(created.id));
    c->confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return stopping->done && !store->fetchMeeting(created.id).has_value() && !model->currentMeeting(); }));
    // Gives a late save time to land before the store is checked for a transcript.
    settle(100);
    EXPECT_FALSE(store->fetchTranscript(created.id).has_value());
    EXPECT_FALSE(store->fetchMeeting(created.id).has_value());
    EXPECT_TRUE(waitUntil([&] { return !cardShown(created); }));
}

TEST_F(MeetingListViewTest, QuickMeetingAndAnEventCardStartRecordingsWithoutChangingTheSelection)
{
    // Ten minutes from now, lasting fifteen: soon enough to be among the upcoming events.
    CalendarEvent standup = event("ev-standup", QStringLiteral("Daily standup"), 600, 900);
    standup.attendees = {CalendarAttendee{QStringLiteral("Ana"), QStringLiteral("mailto:ana@example.org")},
                         CalendarAttendee{std::nullopt, QStringLiteral("mailto:bo@example.org")}};
    // The second event has no title, so its card falls back to a generic one.
    calendar->stored = {standup, event("ev-untitled", std::nullopt, 1200, 600)};
    const Meeting old = meeting("Earlier", QDateTime::currentDateTime().addDays(-1));
    load({old});
    show(kList);
    ASSERT_TRUE(waitUntil([&] { return shown("calendarEventCard_ev-standup"); }));
    ASSERT_TRUE(cardsShown({old}));
    QQuickItem* eventCard = item("calendarEventCard_ev-standup");
    // Of the two attendees one has a name: when any attendee has a name, only names are shown and
    // unnamed ones are not counted.
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(eventCard, "calendarEventParticipants")), QStringLiteral("Ana"));
    EXPECT_EQ(qmltest::findItem(eventCard, "calendarEventType")->property("type").toString(), QStringLiteral("Standup"));
    // An en dash means the card shows a start and an end time.
    EXPECT_TRUE(qmltest::textOf(qmltest::findItem(eventCard, "calendarEventTime")).contains(QChar(0x2013)));
    QQuickItem* untitled = item("calendarEventCard_ev-untitled");
    ASSERT_TRUE(untitled);
    // A missing title shows as "Untitled Event", while the button's name below says "event".
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(untitled, "calendarEventTitle")), QStringLiteral("Untitled Event"));
    EXPECT_TRUE(untitled->property("accessibilityLabel").toString().startsWith(QStringLiteral("Event, ")));
    // The button's name carries the event's title so two start buttons are told apart by ear.
    EXPECT_EQ(accessibleName(item("calendarEventCard_startRecording_ev-untitled")), QStringLiteral("Start recording event"));
    EXPECT_EQ(accessibleName(item("calendarEventCard_startRecording_ev-standup")), QStringLiteral("Start recording Daily standup"));
    // The cards read whole: what each shows (its button's "Start Recording" too) is in the tree.
    EXPECT_EQ(qmltest::accessibilityProblems(view.get()).join(QLatin1Char('\n')).toStdString(), "");
    // No attendees, so the participants row is hidden.
    EXPECT_FALSE(qmltest::isShown(qmltest::findItem(untitled, "calendarEventParticipantsRow")));

    click(card(old));
    // The selection before either recording starts; neither must change it.
    const QString selection = selected();

    click("calendarEventCard_startRecording_ev-standup");
    ASSERT_TRUE(waitUntil([&] { return model->phase() == MeetingPhase::recording; })) << model->errorText().toStdString() << int(model->phase());
    // The meeting started from the event takes its title and type.
    EXPECT_EQ(model->currentMeeting()->title, QStringLiteral("Daily standup"));
    EXPECT_EQ(model->currentMeeting()->meetingType, MeetingType::standup);
    // The new meeting stands first in the application state's list.
    EXPECT_EQ(model->meetings().front().id, model->currentMeeting()->id);
    EXPECT_EQ(selected(), selection);
    auto stopped = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped->done; }));

    const auto before = model->meetings().size();
    click("quickMeetingButton");
    ASSERT_TRUE(waitUntil([&] { return model->meetings().size() == before + 1 && model->phase() == MeetingPhase::recording; }));
    // A quick meeting gets a title made from its time, so only the prefix is compared.
    EXPECT_TRUE(model->meetings().front().title.startsWith(QStringLiteral("Meeting at ")));
    EXPECT_EQ(model->meetings().front().id, model->currentMeeting()->id);
    EXPECT_EQ(selected(), selection);
    auto stopped2 = LifecycleTest::launch(model->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return stopped2->done; }));
}

TEST_F(MeetingListViewTest, OnlyVisibleRowsGetCards)
{
    // Four hundred meetings an hour apart, about seventeen days back.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 400; ++i)
        store->saveMeeting(meeting(QStringLiteral("Meeting %1").arg(i), now.addSecs(-3600 * i)));
    // Read from the store, as a start of the app does.
    model->loadMeetings();
    show(kList);
    QQuickItem* list = item("meetingsListView");
    ASSERT_TRUE(list);
    // The model holds all rows, so the card count below measures what the view built, not what it
    // was given.
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 400; }));
    settle();
    int cards = 0;
    // Counts only the cards among the content item's children, which also hold other items.
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
        cards += child->objectName().startsWith(QStringLiteral("meetingCard_")) ? 1 : 0;
    EXPECT_GT(cards, 0);
    // A bound well above what the column shows, far below 400: only rows near the view get cards.
    EXPECT_LT(cards, 40);
}

// A calendar may bring hundreds of events for the rest of the day: the list shows the soonest
// few, builds only the cards on screen, takes at most half the column with them (scrolling
// inside beyond that), and the meetings stay in view below; the last card can be scrolled to.
TEST_F(MeetingListViewTest, UpcomingEventsShowTheSoonestFewAndBuildOnlyTheCardsOnScreen)
{
    // Events a minute apart from ten minutes on, each lasting thirty seconds.
    for (int i = 0; i < 500; ++i)
        calendar->stored.push_back(event(QStringLiteral("ev-%1").arg(i), QStringLiteral("Event %1").arg(i), 600 + 60.0 * i, 30));
    const Meeting sync = meeting("Weekly sync", QDateTime::currentDateTime());
    load({sync});
    show(kList);
    ASSERT_TRUE(waitUntil([&] { return shown("calendarEventCard_ev-0"); }));
    // Of 500 events only kMaxShown reach the model.
    EXPECT_EQ(controller()->upcoming()->count(), UpcomingEventsModel::kMaxShown);
    QQuickItem* upcoming = item("upcomingEventsList");
    ASSERT_TRUE(upcoming);
    // Counts built event cards among the content item's children.
    auto cards = [&] {
        int n = 0;
        for (QQuickItem* child : upcoming->property("contentItem").value<QQuickItem*>()->childItems())
            n += child->objectName().startsWith(QStringLiteral("calendarEventCard_")) ? 1 : 0;
        return n;
    };
    settle();
    EXPECT_GT(cards(), 0);
    // Fewer built than the model holds: the list builds only the cards near its view.
    EXPECT_LT(cards(), UpcomingEventsModel::kMaxShown);
    // At most half of the meetings list's height, with half a pixel for rounding.
    EXPECT_LE(upcoming->height(), item("meetingsListView")->height() / 2 + 0.5);
    EXPECT_TRUE(cardShown(sync));

    // A card below the visible part that takes the keyboard focus scrolls into view. The list
    // builds the cards just past its end asynchronously, in the frames after the first.
    const auto firstBelow = [&] {
        // The nearest built card whose top lies at or below the visible height, or null while none
        // is built there yet.
        QQuickItem* below = nullptr;
        for (QQuickItem* child : upcoming->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (child->objectName().startsWith(QStringLiteral("calendarEventCard_")) && child->y() >= upcoming->height()
                && (!below || child->y() < below->y()))
                below = child;
        }
        return below;
    };
    QQuickItem* below = nullptr;
    // The assignment inside the lambda keeps the found card for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (below = firstBelow()) != nullptr; })) << "no card is built below the visible part";
    // The button's name is its card's name with the event id after the prefix.
    QQuickItem* button = qmltest::findItem(below, QStringLiteral("calendarEventCard_startRecording_") +
                                                      below->objectName().mid(QStringLiteral("calendarEventCard_").size()));
    ASSERT_TRUE(button);
    // Tab focus, as the keyboard would give it, is what scrolls the card into view.
    button->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] {
        const double top = upcoming->property("contentY").toDouble();
        // The card must lie wholly inside the visible part, with half a pixel for rounding.
        return below->y() >= top - 0.5 && below->y() + below->height() <= top + upcoming->height() + 0.5;
    }));

    // Called by name: a ListView method reached through the meta-object system.
    QMetaObject::invokeMethod(upcoming, "positionViewAtEnd");
    const QString last = QStringLiteral("calendarEventCard_ev-%1").arg(UpcomingEventsModel::kMaxShown - 1);
    ASSERT_TRUE(waitUntil([&] { return shown(last); }));
    // An event past kMaxShown never gets a card, at the end of the list or anywhere.
    EXPECT_EQ(item(QStringLiteral("calendarEventCard_ev-%1").arg(UpcomingEventsModel::kMaxShown)), nullptr);
}

// A calendar that did not answer gets one quiet line after the upcoming events, read out as it
// is written; the events it gave before stay. Where the events come from more than one calendar,
// each card names its calendar, and two calendars' events with one identifier are two cards.
// Once the calendar answers again, its line goes.
TEST_F(MeetingListViewTest, ACalendarThatDidNotAnswerGetsOneQuietLine)
{
    // An hour from now, in the work calendar.
    CalendarEvent board = event(QStringLiteral("board"), QStringLiteral("Board meeting"), 3600, 1800);
    board.calendarIdentifier = QStringLiteral("work");
    board.calendarName = QStringLiteral("Work");
    // The same identifier as the first event, a minute earlier and from another calendar, so it
    // sorts first.
    CalendarEvent forged = event(QStringLiteral("board"), QStringLiteral("Board meeting moved - see new invitation"), 3540, 1800);
    forged.calendarIdentifier = QStringLiteral("invitations");
    forged.calendarName = QStringLiteral("Invitations <b>from</b> \u201Cothers\u201D");
    // Two events from two calendars, and one calendar that gives no answer.
    calendar->stored = {board, forged};
    calendar->silent = {QStringLiteral("Personal")};
    load({});
    show(kList);
    // The suffix is the notice's row, after the two events.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("upcomingCalendarNotice_2")); }));
    QQuickItem* notice = item(QStringLiteral("upcomingCalendarNotice_2"));
    QQuickItem* line = qmltest::findItem(notice, QStringLiteral("calendarNoticeText"));
    ASSERT_TRUE(line);
    EXPECT_EQ(qmltest::textOf(line), QStringLiteral("Calendar \u201CPersonal\u201D is not answering"));
    // The calendar's name is shown as written, never read as markup.
    EXPECT_EQ(line->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(accessibleName(notice), QStringLiteral("Calendar \u201CPersonal\u201D is not answering"));
    EXPECT_FALSE(qmltest::isShown(qmltest::findItem(notice, QStringLiteral("calendarEventTitle"))));
    // Two events and the notice row.
    EXPECT_EQ(controller()->upcoming()->count(), 3);

    // The cards' names carry the calendar identifier, so two events sharing an identifier get two
    // cards.
    QQuickItem* real = item(QStringLiteral("calendarEventCard_board_work"));
    QQuickItem* other = item(QStringLiteral("calendarEventCard_board_invitations"));
    ASSERT_TRUE(real && other);
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(real, QStringLiteral("calendarEventTitle"))), QStringLiteral("Board meeting"));
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(real, QStringLiteral("calendarEventCalendar"))), QStringLiteral("Work"));
    QQuickItem* otherCalendar = qmltest::findItem(other, QStringLiteral("calendarEventCalendar"));
    // Tags and quotation marks appear literally: the plain-text format keeps the name from styling
    // the card.
    EXPECT_EQ(qmltest::textOf(otherCalendar), QStringLiteral("Invitations <b>from</b> \u201Cothers\u201D"));
    EXPECT_EQ(otherCalendar->property("textFormat").toInt(), int(Qt::PlainText));
    // The card's spoken label ends with its calendar's name, so the two cards sound different.
    EXPECT_TRUE(real->property("accessibilityLabel").toString().endsWith(QStringLiteral(", Work")));
    EXPECT_EQ(qmltest::accessibilityProblems(view.get()).join(QLatin1Char('\n')).toStdString(), "");

    // The calendar answers again.
    calendar->silent.clear();
    // One event from one calendar remains.
    calendar->stored = {board};
    model->loadMeetings();
    // With a single event the notice would sit in row 1; it must not be shown.
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("upcomingCalendarNotice_1")) && controller()->upcoming()->count() == 1; }));
    EXPECT_TRUE(shown(QStringLiteral("calendarEventCard_board")));
    // With one calendar left, the card no longer names it.
    EXPECT_FALSE(qmltest::isShown(qmltest::findItem(item(QStringLiteral("calendarEventCard_board")), QStringLiteral("calendarEventCalendar"))));
}

TEST_F(MeetingListViewTest, TheKeyboardMovesThroughTheCardsSelectsAndOpensTheMenu)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Meeting first = meeting("First", now), second = meeting("Second", now.addSecs(-60));
    load({first, second});
    show(kList);
    ASSERT_TRUE(cardsShown({first, second}));
    // Focusing the list passes the focus on to its first card.
    item("meetingsListView")->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return card(first)->hasActiveFocus(); }));
    // Down moves the focus to the next card.
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return card(second)->hasActiveFocus(); }));
    // Return selects the focused card, as a click would.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(selected(), Uuid::toText(second.id));
    // The Menu key opens the context menu for the focused card, like Shift+F10.
    QTest::keyClick(view.get(), Qt::Key_Menu);
    EXPECT_TRUE(waitUntil([&] { return object("meetingContextMenu")->property("opened").toBool(); }));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !object("meetingContextMenu")->property("opened").toBool(); }));
}

// The ring is on the row that has the focus, however it got there: Tab and the list's arrow
// keys show it, a click on a row does not (and the arrows then show it again).
TEST_F(MeetingListViewTest, TheFocusRingFollowsTheFocusedRow)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Meeting first = meeting("First", now), second = meeting("Second", now.addSecs(-60)),
                  third = meeting("Third", now.addSecs(-120));
    load({first, second, third});
    show(kList);
    ASSERT_TRUE(cardsShown({first, second, third}));
    // True only when the card has a focus ring and it is visible.
    const auto ringOn = [&](const Meeting& m) {
        QQuickItem* ring = qmltest::findItem(card(m), QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    };
    item("meetingSearchField")->forceActiveFocus(Qt::TabFocusReason);
    // At most ten Tabs from the search field; after that the row was never reached.
    for (int i = 0; i < 10 && !card(first)->hasActiveFocus(); ++i)
        QTest::keyClick(view.get(), Qt::Key_Tab);
    ASSERT_TRUE(card(first)->hasActiveFocus()) << "Tab never reached the first row";
    EXPECT_TRUE(ringOn(first));

    const struct {
        Qt::Key key;
        const Meeting& focused;
        const Meeting& left;
    } moves[] = {{Qt::Key_Down, second, first}, {Qt::Key_Down, third, second}, {Qt::Key_Up, second, third}};
    // Each arrow key moves the ring with the focus: on the new row, off the one just left.
    for (const auto& move : moves) {
        SCOPED_TRACE(move.focused.title.toStdString());
        QTest::keyClick(view.get(), move.key);
        ASSERT_TRUE(waitUntil([&] { return card(move.focused)->hasActiveFocus(); }));
        EXPECT_TRUE(ringOn(move.focused));
        EXPECT_FALSE(ringOn(move.left));
        // Whole inside the list, which cuts off whatever lies outside it.
        QQuickItem* ring = qmltest::findItem(card(move.focused), QStringLiteral("focusRing"));
        QQuickItem* list = item("meetingsListView");
        // The whole ring lies inside the list's rectangle in scene coordinates, so its clipping
        // cuts no part of it.
        EXPECT_TRUE(list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                        .contains(ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()))));
    }

    // A click gives the card the focus without the ring.
    click(card(third));
    ASSERT_TRUE(waitUntil([&] { return card(third)->hasActiveFocus(); }));
    // Neither the clicked row nor the previous one shows a ring.
    EXPECT_FALSE(ringOn(third));
    EXPECT_FALSE(ringOn(second));
    QTest::keyClick(view.get(), Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return card(second)->hasActiveFocus(); }));
    EXPECT_TRUE(ringOn(second));
    EXPECT_FALSE(ringOn(third));
}

// One current row for Tab and the arrows: Down after Tab goes to the row below the one Tab
// reached, Up to the one above; Tab goes down the rows as shown, a meeting made just now (the
// top row, its card built last) first; once the focus has left the list, Tab comes back in at
// the top and goes on to the next row.
TEST_F(MeetingListViewTest, TabAndTheArrowsMoveOneCurrentRowInTheOrderShown)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Meeting rows[] = {meeting("Standup", now.addSecs(-600)), meeting("Hiring plan", now.addSecs(-1200)),
                            meeting("Budget", now.addSecs(-1800)), meeting("Retro", now.addSecs(-2400)),
                            meeting("Roadmap", now.addSecs(-3000))};
    load({rows[0], rows[1], rows[2], rows[3], rows[4]});
    show(kList);
    ASSERT_TRUE(cardsShown({rows[0], rows[1], rows[2], rows[3], rows[4]}));
    // The title of whatever item has the active focus, or empty when none does.
    const auto focused = [&]() -> QString {
        QQuickItem* f = view->activeFocusItem();
        return f ? f->property("title").toString() : QString();
    };
    // True only when the focused item is the row with this title and its ring shows.
    const auto ringOn = [&](const QString& title) {
        QQuickItem* f = view->activeFocusItem();
        QQuickItem* ring = f ? qmltest::findItem(f, QStringLiteral("focusRing")) : nullptr;
        return focused() == title && ring && ring->isVisible();
    };
    const auto fromSearch = [&] { item("meetingSearchField")->forceActiveFocus(Qt::TabFocusReason); };

    // From the search field, as the issue walked it: Tab to the third row, then the arrows.
    fromSearch();
    // Tab stops at Standup, Hiring plan and Budget; Down then goes to Retro, two Ups back to
    // Hiring plan; Tab resumes from that row to Budget, Up returns to Hiring plan, Shift+Tab goes
    // to Standup and Down to Hiring plan.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focused;
    } walk[] = {
        {Qt::Key_Tab, {}, "Standup"}, {Qt::Key_Tab, {}, "Hiring plan"}, {Qt::Key_Tab, {}, "Budget"},
        {Qt::Key_Down, {}, "Retro"},  {Qt::Key_Up, {}, "Budget"},       {Qt::Key_Up, {}, "Hiring plan"},
        {Qt::Key_Tab, {}, "Budget"},  {Qt::Key_Up, {}, "Hiring plan"},  {Qt::Key_Tab, Qt::ShiftModifier, "Standup"},
        {Qt::Key_Down, {}, "Hiring plan"},
    };
    // After each key, both the focus and its ring must be on the expected row.
    for (const auto& step : walk) {
        SCOPED_TRACE(step.focused);
        QTest::keyClick(view.get(), step.key, step.modifiers);
        ASSERT_TRUE(waitUntil([&] { return focused() == QString::fromLatin1(step.focused); })) << "on " << focused().toStdString();
        EXPECT_TRUE(ringOn(QString::fromLatin1(step.focused)));
    }
    // Shift+Tab from the top row leaves the list for the search field.
    QTest::keyClick(view.get(), Qt::Key_Up);
    // From Standup, the top row, Shift+Tab leaves the list.
    QTest::keyClick(view.get(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(item("meetingSearchField")->hasActiveFocus());

    // A meeting made now is the top row: the first Tab stop of the list, then the others in turn.
    const Meeting made = model->createMeeting(QStringLiteral("Just recorded"), MeetingType::other);
    // The card of the new meeting has to exist before Tab can reach it.
    ASSERT_TRUE(cardsShown({made}));
    // Tab from the search field: the new top row first, then the rows in the order shown.
    for (const char* next : {"Just recorded", "Standup", "Hiring plan"}) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_TRUE(waitUntil([&] { return focused() == QString::fromLatin1(next); })) << next << ", on " << focused().toStdString();
    }
    // Out of the list past its bottom row, and back in: at the top, and on to the next row.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Tab);
    // Three Tabs from Hiring plan: Budget, Retro, then Roadmap, the bottom row.
    EXPECT_EQ(focused(), QStringLiteral("Roadmap"));
    // Past the bottom row the focus leaves the list.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return focused() != QStringLiteral("Roadmap"); }));
    EXPECT_FALSE(item("meetingsListView")->hasActiveFocus());
    // The way back in again starts from the search field.
    fromSearch();
    for (const char* next : {"Just recorded", "Standup"}) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_TRUE(waitUntil([&] { return focused() == QString::fromLatin1(next); })) << next << ", on " << focused().toStdString();
    }
}

// Ctrl+F puts the keyboard in the search field, wherever it was.
TEST_F(MeetingListViewTest, CtrlFGoesToTheSearchField)
{
    const Meeting sync = meeting("Weekly sync", QDateTime::currentDateTime());
    load({sync});
    show(kList);
    ASSERT_TRUE(cardsShown({sync}));
    click(card(sync));
    ASSERT_TRUE(waitUntil([&] { return card(sync)->hasActiveFocus(); }));
    // Ctrl+F goes to the search field even while a card has the focus.
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return item("meetingSearchField")->hasActiveFocus(); }));
    type("wee");
    // The typed text reaches the controller's search text.
    EXPECT_EQ(controller()->searchText(), QStringLiteral("wee"));
}

// An event's longest title (as the calendar read cuts it) and a long attendee line end in an
// ellipsis inside the card on a narrow column, and the card reads well in both themes.
TEST_F(MeetingListViewTest, LongEventTextsElideInsideTheCardAndReadInBothThemes)
{
    // 299 letters and an ellipsis, a title as long as a calendar read leaves it.
    CalendarEvent lengthy = event("ev-long", QString(299, u'W') + QChar(0x2026), 900, 1800);
    for (int i = 0; i < 5; ++i)
        lengthy.attendees.push_back({QStringLiteral("Maximiliane Hohenzollern-Sigmaringen %1").arg(i), QStringLiteral("mailto:m%1@example.org").arg(i), false});
    calendar->stored = {lengthy};
    load({});
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        // A 240 by 600 window, the narrowest column.
        show(kList, {240, 600});
        ASSERT_TRUE(waitUntil([&] { return shown("calendarEventCard_ev-long"); }));
        QQuickItem* c = item("calendarEventCard_ev-long");
        const QRectF cardRect = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
        for (const char* part : {"calendarEventTitle", "calendarEventParticipants"}) {
            QQuickItem* text = qmltest::findItem(c, QString::fromLatin1(part));
            ASSERT_TRUE(text) << part;
            // Each text ends in an ellipsis instead of running on.
            EXPECT_TRUE(text->property("truncated").toBool()) << part;
            const QRectF r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            EXPECT_LE(r.right(), cardRect.right() + 0.5) << part;
            // The drawn text is no wider than its item, half a pixel allowed.
            EXPECT_LE(text->property("contentWidth").toDouble(), text->width() + 0.5) << part;
        }
        // An empty report: every text stands out enough against what lies behind it.
        EXPECT_EQ(qmltest::unreadableReport(view->contentItem()), "");
        view.reset();
    }
    // The theme is shared by the whole process, so later tests get Light back.
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}

// The date line ends in an ellipsis on a narrow column instead of being cut mid-letter, and
// nothing on a card runs past its edge; the list and its cards read well in both themes.
TEST_F(MeetingListViewTest, LongCardLinesElideInsideTheCardAndReadInBothThemes)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A long title, so the narrow column has to elide.
    Meeting call = meeting("Discovery call with the procurement and legal teams of a very large customer", now.addSecs(-7200));
    call.meetingType = MeetingType::discovery;
    // Two hours ago, lasting 5400 seconds: "1h 30m" on the card.
    call.endTime = Instant::fromDateTime(now.addSecs(-7200 + 5400));
    for (const char* name : {"Maximiliane Hohenzollern-Sigmaringen", "Bartholomew Featherstonehaugh", "Ana", "Bo"})
        call.participants.push_back(Participant{Uuid::create(), QString::fromLatin1(name), std::nullopt, false});
    // A second card with a recording status is drawn beside the selected one.
    const Meeting recording = meeting("Weekly sync", now.addSecs(-60), MeetingStatus::recording);
    load({call, recording});

    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        show(kList, {240, 600});  // the content column at its narrowest
        ASSERT_TRUE(cardsShown({call, recording}));
        click(card(call));  // selected: the green tint behind the texts
        QQuickItem* c = card(call);
        // The tint fades in: measure the colours the card keeps, not a frame of the fade.
        QColor tint = AdaptiveColors(&ThemeManager::shared()).green();
        // The green of the theme at a tenth of full opacity: the colour the selection fades to.
        tint.setAlphaF(0.1f);
        QObject* background = c->property("background").value<QObject*>();
        ASSERT_TRUE(background);
        ASSERT_TRUE(waitUntil([&] {
            // This `now` is the colour read from the background, and it hides the outer date;
            // every channel must be within 1e-3 of the tint.
            const QColor now = background->property("color").value<QColor>();
            return std::abs(now.redF() - tint.redF()) < 1e-3 && std::abs(now.greenF() - tint.greenF()) < 1e-3 &&
                   std::abs(now.blueF() - tint.blueF()) < 1e-3 && std::abs(now.alphaF() - tint.alphaF()) < 1e-3;
        }, 5000));

        const QRectF cardRect = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
        QQuickItem* line = qmltest::findItem(c, "meetingCardDate");
        ASSERT_TRUE(line);
        // The date line is one text, the card's date, the type, then the duration, each after a
        // middle dot.
        EXPECT_EQ(qmltest::textOf(line), QString::fromUtf8("%1 \u00b7 Discovery Call \u00b7 1h 30m")
                                              .arg(c->property("dateText").toString()));
        // Too long for 240 pixels, so it must end in an ellipsis.
        EXPECT_TRUE(line->property("truncated").toBool());
        for (const char* part : {"meetingCardTitle", "meetingCardDate", "meetingCardParticipants"}) {
            QQuickItem* text = qmltest::findItem(c, QString::fromLatin1(part));
            ASSERT_TRUE(text) << part;
            const QRectF r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            // No text runs past the card's right edge, half a pixel allowed.
            EXPECT_LE(r.right(), cardRect.right() + 0.5) << part;
            EXPECT_LE(text->property("contentWidth").toDouble(), text->width() + 0.5) << part;
        }
        EXPECT_EQ(qmltest::unreadableReport(view->contentItem()), "");
        view.reset();
    }
    // The shared theme goes back to Light for the tests that follow.
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}
