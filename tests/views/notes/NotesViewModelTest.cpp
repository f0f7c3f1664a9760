/*
 * Tests NotesViewModel against a real test store. The tests cover loading the unified library (its
 * order, pinned notes, undecodable rows and a failed database), pinning, content saves that merge
 * with text another writer stored, and deleting, creating and selecting. A fatal
 * QAbstractItemModelTester watches the unified list for the whole test. order() reads the titles
 * in model order, and ids() collects the notes' content.
 */
#include "NotesTestSupport.h"
#include "TestSupport.h"

#include "views/notes/NotesViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class NotesViewModelTest : public NotesStoreTest {
protected:
    NotesViewModel model{*store};
    // Declared after model, so it is built once the model exists and watches the same list for the
    // fixture's lifetime.
    QAbstractItemModelTester tester{model.unifiedItems(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    QStringList order()
    {
        QStringList out;
        const auto* items = model.unifiedItems();
        for (int row = 0; row < items->count(); ++row)
            out << items->item(row).title();
        return out;
    }
    static QStringList ids(const std::vector<Note>& notes)
    {
        QStringList out;
        for (const Note& n : notes)
            out << n.content;
        return out;
    }
};

TEST_F(NotesViewModelTest, EmptyStoreLoadsEmptyWithoutError)
{
    model.loadUnifiedItems();
    model.loadNotes();
    EXPECT_EQ(model.unifiedItems()->count(), 0);
    EXPECT_TRUE(model.notes().empty());
    EXPECT_TRUE(model.pinnedNotes().empty());
    EXPECT_FALSE(model.error().has_value());
    EXPECT_FALSE(model.isLoading());
}

// Order: pinned first, then newest update time. On an exact tie at 80000, the note comes before
// the enhanced note. Notes with equal update times are ordered by createdAt, so 200 comes before
// 100. An enhanced note whose meeting is stored takes the meeting's title; one whose meeting is
// missing reads "Meeting".
TEST_F(NotesViewModelTest, LibraryOrderPinnedFirstThenNewestWithNotesBeforeEnhancedOnTies)
{
    const Meeting standup = addMeeting("Standup");
    addNote("Pinned a year ago", 1000, true);
    addNote("Minute ago", 90000);
    addEnhanced(standup.id, "Standup summary", 80000);
    addEnhanced(Uuid::create(), "Lost meeting", 70000);  // its meeting is not stored
    addNote("Tie with enhanced", 80000);
    addNote("Same time, created first", 60000, false, 100);
    addNote("Same time, created later", 60000, false, 200);

    QSignalSpy resets(model.unifiedItems(), &QAbstractItemModel::modelReset);
    model.loadUnifiedItems();
    // A full load replaces the list with a single model reset.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(order(), (QStringList{"Pinned a year ago", "Minute ago", "Tie with enhanced", "Standup",
                                    "Meeting", "Same time, created later", "Same time, created first"}));
    EXPECT_EQ(ids(model.pinnedNotes()), QStringList{"Pinned a year ago"});
    // notes() holds the four unpinned notes; the pinned one appears only in pinnedNotes().
    EXPECT_EQ(model.notes().size(), 4u);
    // The row name is "noteListItem_" followed by the first eight characters of the id's text; the
    // QML tests find list rows by this same name.
    EXPECT_EQ(model.unifiedItems()->data(model.unifiedItems()->index(0), NoteLibraryModel::RowNameRole).toString(),
              "noteListItem_" + Uuid::toText(model.unifiedItems()->item(0).id()).left(8));
}

// The raw row's JSON column cannot be decoded. That row is left out, the load still succeeds
// without an error, and exactly one critical line is logged under "Database". The line names the
// row's id but none of its content.
TEST_F(NotesViewModelTest, AnUndecodableEnhancedNoteIsLeftOutAndLogged)
{
    const Meeting m = addMeeting("Review");
    addNote("A note", 100);
    addEnhanced(m.id, "Good", 200);
    raw("INSERT INTO enhanced_notes VALUES ('AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA', '" + Uuid::toText(m.id) +
        "', 'Broken', 'not json', '[]', '[]', 300)");
    LogCapture log;
    model.loadUnifiedItems();
    EXPECT_EQ(order(), (QStringList{"Review", "A note"}));
    EXPECT_FALSE(model.error().has_value());
    const QStringList lines = log.messages("Database", QtCriticalMsg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Skipping undecodable enhanced note row AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"));
    EXPECT_FALSE(lines[0].contains("Broken"));
}

// Opening a database inside a folder that does not exist fails. Every later call reports the same
// error text, the lists stay empty, creating or saving returns false, and fetchMeetingTitle
// returns nothing and logs one critical line.
TEST_F(NotesViewModelTest, AFailedStoreSetsTheErrorAndKeepsTheLists)
{
    QTemporaryDir other;
    DatabaseManager broken(other.filePath("no/such/folder/db.sqlite3"));
    NotesViewModel failing(broken);
    QSignalSpy errors(&failing, &NotesViewModel::errorChanged);
    failing.loadUnifiedItems();
    EXPECT_EQ(failing.errorText(), "Database is not connected. Please restart the app.");
    EXPECT_EQ(failing.unifiedItems()->count(), 0);
    EXPECT_FALSE(failing.createNote("Text"));
    EXPECT_FALSE(failing.saveNewNote("Text"));
    EXPECT_EQ(failing.errorText(), "Database is not connected. Please restart the app.");
    EXPECT_TRUE(failing.notes().empty());

    LogCapture log;
    EXPECT_FALSE(failing.fetchMeetingTitle(Uuid::create()).has_value());
    EXPECT_EQ(log.messages("NotesViewModel", QtCriticalMsg).size(), 1);
}

// togglePin re-reads the stored note, so it keeps text appended after the load. It also stamps a
// new update time, later than 5000, and reloads, which moves the pinned note to the top.
TEST_F(NotesViewModelTest, TogglePinKeepsContentChangedMeanwhileAndReloads)
{
    const Note old = addNote("Old note", 1000);
    addNote("Newer note", 5000);
    model.loadUnifiedItems();
    ASSERT_EQ(order(), (QStringList{"Newer note", "Old note"}));

    // Another writer (the meeting's notes) appended a line after the library was loaded.
    raw("UPDATE notes SET content = 'Old note\nappended line' WHERE id = '" + Uuid::toText(old.id) + "'");
    model.togglePin(*model.itemWithID(old.id)->note());
    const auto stored = store->fetchNote(old.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isPinned);
    EXPECT_EQ(stored->content, "Old note\nappended line");
    EXPECT_GT(stored->updatedAt.secondsSince1970, 5000);
    EXPECT_EQ(order(), (QStringList{"Old note", "Newer note"}));
    EXPECT_EQ(ids(model.pinnedNotes()), QStringList{"Old note\nappended line"});

    // The text overload takes the id as a string. Unpinning stamps the time again, so the note is
    // still first, now as the newest.
    model.togglePin(Uuid::toText(old.id));
    EXPECT_FALSE(store->fetchNote(old.id)->isPinned);
    EXPECT_EQ(model.unifiedItems()->item(0).title(), "Old note");  // now the most recently changed
}

// updateNoteContent writes only the content. A stale pin flag on the caller's copy is ignored. The
// row is patched with one dataChanged at row 1, with no reset and no re-sort.
TEST_F(NotesViewModelTest, ContentSavePatchesInPlaceAndKeepsTheStoredFlag)
{
    const Note a = addNote("First", 1000, true);
    const Note b = addNote("Second", 2000);
    model.loadUnifiedItems();
    QSignalSpy changed(model.unifiedItems(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model.unifiedItems(), &QAbstractItemModel::modelReset);

    Note stale = b;
    stale.isPinned = true;  // a copy whose flag disagrees with the store
    EXPECT_EQ(model.updateNoteContent(stale, "Second, edited"), QString("Second, edited"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(order(), (QStringList{"First", "Second, edited"}));  // not re-sorted until the next load
    EXPECT_FALSE(store->fetchNote(b.id)->isPinned);
    EXPECT_EQ(ids(model.notes()), QStringList{"Second, edited"});

    store->deleteNote(a.id);
    // Saving a note that was deleted meanwhile returns nothing and leaves the error empty; the
    // note is not written back.
    EXPECT_FALSE(model.updateNoteContent(a, "gone").has_value());
    EXPECT_FALSE(model.error().has_value());
    EXPECT_FALSE(store->fetchNote(a.id).has_value());
}

TEST_F(NotesViewModelTest, SaveFromABasisKeepsAppendedLinesAndSkipsUnchangedText)
{
    const Note n = addNote("Meeting Notes\n[00:01] first", 1000);
    model.loadUnifiedItems();
    // Unchanged text: nothing is written, the modification time stays.
    EXPECT_EQ(model.updateNoteContent(n, n.content, n.content), n.content);
    EXPECT_EQ(storedUpdatedAt(n.id), 1000);

    raw("UPDATE notes SET content = 'Meeting Notes\n[00:01] first\n[00:09] second' WHERE id = '" + Uuid::toText(n.id) + "'");
    // The stored text has a line the basis lacked. The merge keeps that line after the edited
    // text, and the merged text is returned and stored.
    const auto saved = model.updateNoteContent(n, "Meeting Notes (edited)\n[00:01] first", n.content);
    EXPECT_EQ(saved, QString("Meeting Notes (edited)\n[00:01] first\n[00:09] second"));
    EXPECT_EQ(store->fetchNote(n.id)->content, *saved);
}

// mergedContent appends to the edited text each stored line that the basis does not account for,
// with repeats counted. Example: the basis has "b" twice and the store has it three times, so one
// "b" is added. An edited text that already ends in a break gets no second break. Lines the other
// writer removed are not restored.
TEST_F(NotesViewModelTest, MergedContentTable)
{
    const struct {
        const char* basis;
        const char* edited;
        const char* stored;
        const char* result;
    } cases[] = {
        {"a\nb", "a\nb\nc", "a\nb", "a\nb\nc"},            // nobody else wrote
        {"a\nb", "A\nb", "a\nb\nx", "A\nb\nx"},            // a line appended meanwhile
        {"a\nb", "A\nb\n", "a\nb\nx\ny", "A\nb\nx\ny"},    // two lines, edited text ends with a break
        {"a\nb", "", "a\nb\nx", "x"},                      // everything deleted, the new line kept
        {"a\nb\nb", "a", "a\nb\nb\nb", "a\nb"},            // repeats count
        {"a\nb", "a", "a", "a"},                           // the other writer only removed lines
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesViewModel::mergedContent(c.basis, c.edited, c.stored), QString(c.result)) << c.stored;
}

TEST_F(NotesViewModelTest, DeleteAndCreate)
{
    const Note a = addNote("Doomed", 1000);
    addNote("Kept", 2000);
    model.loadUnifiedItems();
    // Selects the note first, to see what happens to the selection when the note is deleted.
    model.setSelectedItemID(a.id);
    QSignalSpy removed(model.unifiedItems(), &QAbstractItemModel::rowsRemoved);
    model.deleteNote(a);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(order(), QStringList{"Kept"});
    EXPECT_FALSE(store->fetchNote(a.id).has_value());
    EXPECT_EQ(model.selectedItemID(), a.id);  // the editor clears it
    // The selected id is kept, but with no item behind it the kind is empty.
    EXPECT_EQ(model.selectedKind(), QString());

    model.deleteNote(a);  // in none of the lists: fine
    EXPECT_FALSE(model.error().has_value());

    // createNote writes the note and puts it in notes(), but the library list shows it only after
    // the next load.
    EXPECT_TRUE(model.createNote("Fresh"));
    EXPECT_EQ(model.notes().front().content, "Fresh");
    EXPECT_EQ(order(), QStringList{"Kept"});  // listed after the next load

    // saveNewNote trims the text, refuses text that is only whitespace, and adds the row to the
    // library at once, storing the trimmed text.
    EXPECT_FALSE(model.saveNewNote(" \n\t "));
    EXPECT_TRUE(model.saveNewNote("  word \n"));
    EXPECT_EQ(order().front(), "word");
    EXPECT_EQ(query("SELECT content FROM notes WHERE content LIKE '%word%'"), QStringList{"word"});
}

// The selection is set from an id's text. selectedKind then reports "enhanced" or "standalone",
// and each change sends one selectedItemChanged. An unknown meeting id gives an empty title.
TEST_F(NotesViewModelTest, SelectionAndMeetingTitles)
{
    const Meeting m = addMeeting("Planning");
    const Note linked = addNote("Linked", 1000, false, -1, m.id);
    const EnhancedNote e = addEnhanced(m.id, "Summary", 2000);
    model.loadUnifiedItems();
    QSignalSpy selection(&model, &NotesViewModel::selectedItemChanged);
    model.setSelectedItemIDText(Uuid::toText(e.id));
    EXPECT_EQ(model.selectedKind(), "enhanced");
    model.setSelectedItemIDText(Uuid::toText(linked.id));
    EXPECT_EQ(model.selectedKind(), "standalone");
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(model.fetchMeetingTitle(Uuid::toText(m.id)), "Planning");
    EXPECT_EQ(model.fetchMeetingTitle(Uuid::toText(Uuid::create())), "");
}

}  // namespace
