/*
 * Tests of the note editor controller over a real notes store, driven through a notes view model
 * on that store. Typed edits wait for a quiet spell and are saved once; text equal to what is
 * stored is not rewritten; and a pending edit is written to its own note when the editor switches
 * notes, pins, deletes or is destroyed. Lines a meeting's notes coordinator appends while the note
 * is open survive the editor's save.
 */
#include "NotesTestSupport.h"
#include "TestSupport.h"

#include "lifecycle/NotesCoordinator.h"
#include "views/notes/NoteEditorController.h"
#include "views/notes/NotesViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class NoteEditorControllerTest : public NotesStoreTest {
protected:
    // Built on the fixture's store, so the editor and the tests read and write the same notes.
    NotesViewModel model{*store};

    void SetUp() override {}
    QString content(const QUuid& id) { return store->fetchNote(id)->content; }
    std::unique_ptr<NoteEditorController> editorOn(const Note& note)
    {
        // The view model goes in before the note id, and the tests expect text() to hold the
        // stored content as soon as editorOn returns.
        auto editor = std::make_unique<NoteEditorController>();
        editor->setViewModel(&model);
        editor->setNoteId(Uuid::toText(note.id));
        return editor;
    }
};

TEST_F(NoteEditorControllerTest, ABurstOfEditsSavesOnceHalfASecondAfterTheLast)
{
    const Note n = addNote("Draft", 1000);
    model.loadUnifiedItems();
    auto editor = editorOn(n);
    EXPECT_EQ(editor->text(), "Draft");
    QSignalSpy saves(editor.get(), &NoteEditorController::saved);

    editor->edit("Draft 1");
    // Turns the event loop between the two edits, so the second edit restarts a wait that has
    // already been running.
    QCoreApplication::processEvents();
    editor->edit("Draft 12");
    QElapsedTimer sinceLast;
    sinceLast.start();
    // The first edit's wait was restarted: nothing is saved before the second one's ends.
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(content(n.id), "Draft");
    EXPECT_TRUE(editor->isSavePending());
    ASSERT_TRUE(saves.wait(2000));
    // The single save comes no sooner than the debounce interval after the second edit; 20 ms is
    // allowed for timer coarseness.
    EXPECT_GE(sinceLast.elapsed(), NoteEditorController::kDebounceMs - 20);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(content(n.id), "Draft 12");
    EXPECT_EQ(editor->title(), "Draft 12");  // the heading follows the saved text
}

TEST_F(NoteEditorControllerTest, ViewingOrRetypingANoteNeverRewritesIt)
{
    const Note a = addNote("Alpha", 1000);
    const Note b = addNote("Beta", 2000);
    model.loadUnifiedItems();
    auto editor = editorOn(a);
    editor->setNoteId(Uuid::toText(b.id));
    editor->edit("Beta!");
    editor->edit("Beta");  // typed back to what is stored
    EXPECT_TRUE(editor->isSavePending());
    // A save was pending, yet the timestamps of 1000 and 2000 stay as added, so equal text writes
    // nothing and the visit to Alpha wrote nothing either.
    ASSERT_TRUE(waitUntil([&] { return !editor->isSavePending(); }, 2000));
    EXPECT_EQ(storedUpdatedAt(a.id), 1000);
    EXPECT_EQ(storedUpdatedAt(b.id), 2000);
}

TEST_F(NoteEditorControllerTest, SwitchingNotesSavesThePendingEditUnderItsOwnNote)
{
    const Note a = addNote("Alpha", 1000);
    const Note b = addNote("Beta", 2000);
    model.loadUnifiedItems();
    auto editor = editorOn(a);
    editor->edit("Alpha, typed just before switching");
    editor->setNoteId(Uuid::toText(b.id));
    // Checked with no wait: setNoteId writes Alpha's pending edit before loading Beta.
    EXPECT_EQ(content(a.id), "Alpha, typed just before switching");
    EXPECT_EQ(editor->text(), "Beta");
    EXPECT_FALSE(editor->isSavePending());
    editor->edit("Beta, edited");
    // Destroying the editor writes its pending edit to Beta, not to Alpha.
    editor.reset();  // the editor leaves the screen with an edit pending
    EXPECT_EQ(content(b.id), "Beta, edited");
    EXPECT_EQ(content(a.id), "Alpha, typed just before switching");
}

TEST_F(NoteEditorControllerTest, PinAndDeleteWithAnEditPending)
{
    const Note a = addNote("Alpha", 1000);
    model.loadUnifiedItems();
    auto editor = editorOn(a);
    model.setSelectedItemID(a.id);
    editor->edit("Alpha typed");
    editor->togglePin();
    EXPECT_EQ(content(a.id), "Alpha typed");
    EXPECT_TRUE(store->fetchNote(a.id)->isPinned);
    EXPECT_TRUE(editor->isPinned());
    EXPECT_EQ(editor->text(), "Alpha typed");

    editor->edit("Alpha typed twice");
    editor->deleteNote();
    EXPECT_FALSE(store->fetchNote(a.id).has_value());
    EXPECT_FALSE(model.selectedItemID().has_value());
    editor.reset();
    // Destroying the editor after a delete leaves the deleted note absent, even with an edit
    // pending.
    EXPECT_FALSE(store->fetchNote(a.id).has_value());  // nothing brings it back
}

// The meeting's notes coordinator appends lines to the note while it is open in the editor.
TEST_F(NoteEditorControllerTest, AnAutosaveKeepsLinesTheMeetingNotesAppended)
{
    const Meeting m = addMeeting("Weekly sync");
    NotesCoordinator coordinator(*store);
    coordinator.addNote("first point", m.id, std::nullopt, false, 0, {m});
    const QUuid id = *coordinator.sessionNoteID();
    model.loadUnifiedItems();
    auto editor = editorOn(*store->fetchNote(id));
    EXPECT_TRUE(editor->hasMeeting());
    EXPECT_EQ(editor->meetingTitle(), "Weekly sync");
    const QString shown = editor->text();

    editor->edit(shown + " (checked)");
    coordinator.addNote("second point", m.id, std::nullopt, false, 0, {m});
    editor->flush();
    // The save keeps the editor's change and the line the coordinator appended after it: "...
    // (checked)" then a newline, then "second point".
    EXPECT_EQ(content(id), shown + " (checked)\nsecond point");
    EXPECT_EQ(editor->text(), content(id));

    // Without typing, the editor shows lines added since, once the library reloads.
    coordinator.addNote("third point", m.id, std::nullopt, false, 0, {m});
    model.loadUnifiedItems();
    EXPECT_TRUE(editor->text().endsWith("third point"));
}

}  // namespace
