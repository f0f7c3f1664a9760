/*
 * Tests how the library proxy sorts the view model's unified items into Today, Yesterday, Last 7
 * Days and Older sections, how it filters them by search text, and how its sections and the
 * relative dates move on when the minute clock ticks. Each test writes rows through the store,
 * calls loadUnifiedItems, and then reads the proxy through its roles. The fixture fixes both the
 * time zone and "now" through a MinuteClock whose source reads the member now. A test moves time
 * by assigning now and then calling tick or refreshDay. A fatal QAbstractItemModelTester watches
 * the proxy for the whole test.
 */
#include "NotesTestSupport.h"

#include "design/MinuteClock.h"
#include "views/notes/NotesLibraryProxy.h"
#include "views/notes/NotesViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sections are taken in Berlin on 12 June 2024 at 15:30, whatever the machine's clock and zone.
class NotesLibraryProxyTest : public NotesStoreTest {
protected:
    // Members are initialised in the order they are declared, and now is computed by at(), which
    // reads zone, so zone must stay declared above now.
    const QTimeZone zone{"Europe/Berlin"};
    Instant now = at(2024, 6, 12, 15, 30);
    // The lambda reads the member now on every call, so assigning now changes what the clock
    // reports without rebuilding it.
    MinuteClock clock{[this] { return now; }};
    NotesViewModel model{*store};
    NotesLibraryProxy proxy;
    // The tester is created in SetUp only after the proxy has its source, so it checks every
    // signal the proxy sends from the first load on.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The hour defaults to noon, which keeps a note dated by day alone away from both midnights of
    // that day.
    Instant at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
    {
        return Instant::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone));
    }
    // Passes the instant's seconds as the note's update time; because no creation time is given,
    // createdAt is set to the same value.
    Note noteAt(const QString& content, Instant when, bool pinned = false)
    {
        return addNote(content, when.secondsSince1970, pinned);
    }
    // The library gets the fixed clock and the proxy gets the fixed zone before the proxy is
    // attached to the library.
    void SetUp() override
    {
        model.unifiedItems()->setClock(&clock);
        proxy.setTimeZone(zone);
        proxy.setLibrary(model.unifiedItems());
        tester = std::make_unique<QAbstractItemModelTester>(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Joins each row's section and title as "Section: Title" in proxy order, so one comparison
    // checks the ordering and the grouping together.
    QStringList rows()
    {
        QStringList out;
        for (int row = 0; row < proxy.rowCount(); ++row)
            out << proxy.data(proxy.index(row, 0), NotesLibraryProxy::SectionRole).toString() + ": " +
                       proxy.data(proxy.index(row, 0), NoteLibraryModel::TitleRole).toString();
        return out;
    }
};

// Now is 15:30. Today starts at local midnight, Yesterday runs to 23:59:59 before it, and Last 7
// Days starts at midnight seven days back; one second earlier is Older. Pinning does not lift a
// note out of its date section. A note dated in the future is placed in Last 7 Days, at the top as
// the newest. The enhanced note is listed under its meeting's title.
TEST_F(NotesLibraryProxyTest, SectionsInOrderWithAPinnedOldNoteInOlder)
{
    const Meeting m = addMeeting("Design review");
    noteAt("Pinned two weeks ago", at(2024, 5, 29), true);
    noteAt("This morning", at(2024, 6, 12, 0, 0, 0));
    noteAt("Late yesterday", at(2024, 6, 11, 23, 59, 59));
    noteAt("Seven days back at midnight", at(2024, 6, 5, 0, 0, 0));
    noteAt("One second before that", at(2024, 6, 4, 23, 59, 59));
    noteAt("From the future", at(2024, 6, 20));
    addEnhanced(m.id, "Summary", at(2024, 6, 10).secondsSince1970);
    model.loadUnifiedItems();

    EXPECT_EQ(rows(), (QStringList{"Today: This morning", "Yesterday: Late yesterday", "Last 7 Days: From the future",
                                   "Last 7 Days: Design review", "Last 7 Days: Seven days back at midnight",
                                   "Older: Pinned two weeks ago", "Older: One second before that"}));
    // firstSection reports the section of row 0, which is the first header the list shows.
    EXPECT_EQ(proxy.firstSection(), "Today");
}

// The search is case-insensitive and matches a note's title or its text. An enhanced note matches
// on its meeting title or its summary, and a precomposed accent matches its decomposed spelling.
// Filtering never resets the model.
TEST_F(NotesLibraryProxyTest, SearchFiltersTitleThenTextInPlace)
{
    const Meeting m = addMeeting("Quarterly Planning");
    noteAt("\nGroceries: milk", at(2024, 6, 12));
    noteAt("", at(2024, 6, 11));  // "Untitled Note"
    noteAt("Caf\u00e9 ideas", at(2024, 6, 10));
    addEnhanced(m.id, "Budget talk", at(2024, 6, 9).secondsSince1970, {"hiring"});
    model.loadUnifiedItems();
    ASSERT_EQ(proxy.rowCount(), 4);

    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    // Lists the titles of the rows that currently pass the filter, in proxy order.
    auto titles = [&] {
        QStringList out;
        for (int row = 0; row < proxy.rowCount(); ++row)
            out << proxy.data(proxy.index(row, 0), NoteLibraryModel::TitleRole).toString();
        return out;
    };
    proxy.setSearchText("MILK");
    EXPECT_EQ(titles(), QStringList{"Groceries: milk"});
    proxy.setSearchText("untitled");
    EXPECT_EQ(titles(), QStringList{"Untitled Note"});
    proxy.setSearchText("quarterly");
    EXPECT_EQ(titles(), QStringList{"Quarterly Planning"});
    proxy.setSearchText("budget");
    // "budget" appears only in the summary, yet the row is found, and it is shown under its
    // meeting title.
    EXPECT_EQ(titles(), QStringList{"Quarterly Planning"});
    proxy.setSearchText("hiring");  // topics are not searched
    EXPECT_TRUE(titles().isEmpty());
    // When no row passes the filter, the first section is the empty string.
    EXPECT_EQ(proxy.firstSection(), "");
    proxy.setSearchText(QString::fromUtf8("CAFE\u0301"));  // another spelling of the accent
    EXPECT_EQ(titles(), QStringList{"Caf\u00e9 ideas"});
    proxy.setSearchText(" ");  // a space is a search: "Untitled Note" holds one
    EXPECT_EQ(titles(), (QStringList{"Groceries: milk", "Untitled Note", "Caf\u00e9 ideas", "Quarterly Planning"}));
    // Of the four titles, only the grocery title contains a colon followed by a space.
    proxy.setSearchText(": ");
    EXPECT_EQ(titles(), QStringList{"Groceries: milk"});
    proxy.setSearchText("");
    EXPECT_EQ(proxy.rowCount(), 4);
    // Every change of the search text changed rows through insert and remove signals; none of them
    // reset the proxy.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(NotesLibraryProxyTest, AnEditedNoteMovesToTodayAndTheFirstHeaderFollows)
{
    const Note older = noteAt("Old idea", at(2024, 5, 1));
    noteAt("Yesterday's", at(2024, 6, 11));
    model.loadUnifiedItems();
    EXPECT_EQ(proxy.firstSection(), "Yesterday");
    Note edited = older;
    // The save stamps the real clock; the sections use the fixed one, so move the fixed clock on.
    clock.setSource(&Instant::now);
    // refreshDay recomputes the day boundaries from the clock's new source at once, without
    // waiting for a tick.
    proxy.refreshDay();
    // The view model patches the row in place with the real save time; the proxy then sorts the
    // row to the top and into Today.
    model.updateNoteContent(edited, "Old idea, revisited");
    EXPECT_EQ(proxy.firstSection(), "Today");
    EXPECT_EQ(proxy.data(proxy.index(0, 0), NoteLibraryModel::TitleRole).toString(), "Old idea, revisited");
}

// "Saved 84 s ago" must not read "now": the relative dates move on with the clock's minute
// tick, every row in one signal, and no row or list keeps a timer of its own.
TEST_F(NotesLibraryProxyTest, RelativeDatesMoveOnWithTheMinuteTick)
{
    // Thirty seconds past the minute. Eighty-four seconds later the time is 15:31:54, which is one
    // whole minute after the save.
    now = at(2024, 6, 12, 15, 30, 30);
    noteAt("Just saved", now);
    noteAt("A minute earlier", now.addingSeconds(-60));
    // Twenty extra rows make the list long, so the single change signal has to cover rows 0 to 21.
    for (int i = 0; i < 20; ++i)
        noteAt(QStringLiteral("Last week %1").arg(i), at(2024, 6, 5, 9, i));
    model.loadUnifiedItems();
    NoteLibraryModel* library = model.unifiedItems();
    auto relative = [&](int row) { return library->index(row).data(NoteLibraryModel::RelativeDateRole).toString(); };
    ASSERT_EQ(library->rowCount(), 22);
    EXPECT_EQ(relative(0), "now");
    EXPECT_EQ(relative(1), "1 minute ago");
    EXPECT_EQ(relative(2), "last week");

    // Moving now alone must not send anything. Only the tick sends a signal, and it is a single
    // dataChanged over every row that carries just the relative-date role.
    QSignalSpy changed(library, &QAbstractItemModel::dataChanged);
    now = now.addingSeconds(84);
    EXPECT_EQ(changed.count(), 0);  // nothing moves between ticks
    clock.tick();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 21);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{NoteLibraryModel::RelativeDateRole});
    EXPECT_EQ(relative(0), "1 minute ago");  // 15:30:30 seen at 15:31:54
    EXPECT_EQ(relative(1), "2 minutes ago");
    EXPECT_EQ(relative(2), "last week");

    // The clock owns the only timer; neither the library nor the proxy creates one.
    EXPECT_TRUE(library->findChildren<QTimer*>().isEmpty());
    EXPECT_TRUE(proxy.findChildren<QTimer*>().isEmpty());
    EXPECT_EQ(clock.findChildren<QTimer*>().size(), 1);
}

// A list left open over midnight: the tick that begins the new day moves today's notes into
// Yesterday.
TEST_F(NotesLibraryProxyTest, SectionsMoveOnWhenTheDayChanges)
{
    // Thirty seconds before midnight, so the next ticks fall on either side of the day change.
    now = at(2024, 6, 12, 23, 59, 30);
    noteAt("Evening", at(2024, 6, 12, 21));
    noteAt("Earlier", at(2024, 6, 11, 21));
    model.loadUnifiedItems();
    EXPECT_EQ(rows(), (QStringList{"Today: Evening", "Yesterday: Earlier"}));

    now = at(2024, 6, 12, 23, 59, 59);
    clock.tick();
    // A tick that is still inside the same day leaves every section as it was.
    EXPECT_EQ(rows(), (QStringList{"Today: Evening", "Yesterday: Earlier"}));
    now = at(2024, 6, 13, 0, 0, 0);
    clock.tick();
    EXPECT_EQ(rows(), (QStringList{"Yesterday: Evening", "Last 7 Days: Earlier"}));
    EXPECT_EQ(proxy.firstSection(), "Yesterday");
}

// In this zone, the day before now is 23 hours long. The section bounds therefore have to be local
// midnights, not multiples of 24 hours counted back from now. The whole of that short day is
// Yesterday. Last 7 Days begins at the local midnight seven days before today's, and a minute
// before that midnight is Older.
TEST(NoteDateBoundsTest, DaylightSavingDaysKeepTheirLocalMidnight)
{
    const QTimeZone zone("Europe/Berlin");
    // 31 March 2024 has 23 hours in Berlin.
    const Instant now = Instant::fromDateTime(QDateTime(QDate(2024, 4, 1), QTime(9, 0), zone));
    // The bounds are taken once for now in the zone; groupOf then places any instant against those
    // fixed bounds.
    const NoteDateBounds bounds = NoteDateBounds::at(now, zone);
    auto group = [&](int d, int h, int m = 0) {
        return bounds.groupOf(Instant::fromDateTime(QDateTime(QDate(2024, 3, d), QTime(h, m), zone)));
    };
    EXPECT_EQ(group(31, 0), NoteDateGroup::yesterday);
    EXPECT_EQ(group(31, 23, 59), NoteDateGroup::yesterday);
    EXPECT_EQ(group(25, 0), NoteDateGroup::lastSevenDays);
    EXPECT_EQ(group(24, 23, 59), NoteDateGroup::older);
}

}  // namespace
