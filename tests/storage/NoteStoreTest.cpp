/*
 * Tests note storage: the order of per-meeting and full note lists, which fields updateNote
 * writes, that an update or delete with no matching row does not fail, and how rows with bad ids
 * are read.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"

namespace {
Note note(std::optional<QUuid> meeting, const QString& text, double created)
{
    // Creation and update times are equal, so list order depends on the creation time passed in.
    return Note{Uuid::create(), meeting, text, false, Instant::fromSecondsSince1970(created), Instant::fromSecondsSince1970(created)};
}
}  // namespace

TEST_F(StoreTest, NotesListInTheirOrdersAndStandaloneNotesOnlyInAll)
{
    const QUuid m = Uuid::create();
    const Note later = note(m, "later", 20), earlier = note(m, "earlier", 10), standalone = note(std::nullopt, "alone", 30);
    for (const Note& n : {later, earlier, standalone})
        store->saveNote(n);
    // A meeting's notes come oldest first by creation time (10 before 20).
    EXPECT_EQ(store->fetchNotes(m), (std::vector<Note>{earlier, later}));
    // The full list runs newest first (30, 20, 10) and is the only one holding the standalone
    // note.
    EXPECT_EQ(store->fetchAllNotes(), (std::vector<Note>{standalone, later, earlier}));
    EXPECT_TRUE(store->fetchNotes(Uuid::create()).empty());
    EXPECT_EQ(store->fetchNote(standalone.id), standalone);
    EXPECT_EQ(expectDatabaseError([&] { store->saveNote(earlier); }).kind(), DatabaseError::Kind::writeFailed);
}

TEST_F(StoreTest, UpdateNoteWritesContentPinAndNowOnly)
{
    const QUuid m = Uuid::create();
    const Note n = note(m, "first", 10);
    store->saveNote(n);
    Note changed = n;
    changed.content = "second";
    changed.isPinned = true;
    // The meeting id and both times are changed on the copy, but the later checks show none of
    // them is written.
    changed.meetingID = Uuid::create();
    changed.createdAt = changed.updatedAt = Instant::fromSecondsSince1970(1);
    const Instant before = Instant::now();
    store->updateNote(changed);
    const auto back = store->fetchNote(n.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->content, "second");
    EXPECT_TRUE(back->isPinned);
    EXPECT_EQ(back->meetingID, m);
    EXPECT_EQ(back->createdAt, n.createdAt);
    EXPECT_GE(back->updatedAt, before);

    // No row matches this new note, and the update does not throw.
    store->updateNote(note(m, "never saved", 1));
    store->deleteNote(n.id);
    // Deleting the same id a second time does not fail.
    store->deleteNote(n.id);
    EXPECT_TRUE(store->fetchAllNotes().empty());
}

TEST_F(StoreTest, NoteRowsWithBadIdsAreSkippedAndBadMeetingIdsMakeStandaloneNotes)
{
    raw(R"(INSERT INTO notes (id,meeting_id,content,is_pinned,created_at,updated_at) VALUES
        ('nope',NULL,'bad',0,1,1), ('33333333-3333-3333-3333-333333333333','garbage','kept',1,2,2))");
    LogCapture logs;
    const auto all = store->fetchAllNotes();
    ASSERT_EQ(all.size(), 1u);
    // The unreadable meeting_id makes the note standalone instead of dropping it, while the bad id
    // row is skipped and logged.
    EXPECT_FALSE(all[0].meetingID);
    EXPECT_TRUE(all[0].isPinned);
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping note row with invalid UUID: \"nope\" (4 chars)"});
}
