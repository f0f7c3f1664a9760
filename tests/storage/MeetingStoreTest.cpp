/*
 * Tests meeting rows. It covers cleanup of meetings left recording or paused, the save/fetch round
 * trip and the participants column, and how the row reader treats bad column values. It also
 * covers which fields updateMeeting writes, and how deleteMeeting removes child rows but deletes a
 * recording file only when it lies inside the recordings folder. DeleteMeetingTest saves a meeting
 * together with a note, a transcript and an enhanced note, so a delete can be seen reaching all
 * four tables.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include <QSet>
#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>

TEST_F(StoreTest, CleanupCompletesStaleMeetingsOnceWithTheirOwnUpdateTime)
{
    Meeting rec = meeting("rec", 100, MeetingStatus::recording);
    Meeting paused = meeting("paused", 200, MeetingStatus::paused);
    // paused already has an end time (999), which cleanup overwrites.
    paused.endTime = Instant::fromSecondsSince1970(999);
    Meeting done = meeting("done", 300, MeetingStatus::completed);
    for (const Meeting& m : {rec, paused, done})
        store->saveMeeting(m);

    LogCapture logs;
    // Cleanup returns the ids it changed; they are compared as a set, so their order is not
    // checked.
    const std::vector<QUuid> touched = store->cleanupStaleMeetings();
    EXPECT_EQ(QSet<QUuid>(touched.begin(), touched.end()), (QSet<QUuid>{rec.id, paused.id}));
    // One info line carries the count of meetings changed.
    EXPECT_EQ(logs.messages("Database", QtInfoMsg), QStringList{"Cleaned up 2 stale meeting(s) left in recording/paused state."});
    for (const Meeting& m : {rec, paused}) {
        const auto back = store->fetchMeeting(m.id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->status, MeetingStatus::completed);
        // The end time becomes the meeting's own updatedAt rather than the time of cleanup, and
        // updatedAt itself is left unchanged.
        EXPECT_EQ(back->endTime, m.updatedAt);
        EXPECT_EQ(back->updatedAt, m.updatedAt);
    }
    logs.clear();
    // A second run finds nothing to change, so it returns an empty list and logs nothing.
    EXPECT_TRUE(store->cleanupStaleMeetings().empty());
    EXPECT_TRUE(logs.messages("Database").isEmpty());
}

TEST_F(StoreTest, SaveFetchRoundTripAndParticipantsColumn)
{
    Meeting none = meeting("no participants", 10);
    Meeting two = meeting("two", 20);
    two.meetingType = MeetingType::discovery;
    two.endTime = Instant::fromSecondsSince1970(25.25);
    two.calendarEventID = "evt-1";
    two.audioFilePath = "/tmp/x.m4a";
    two.participants = {Participant{Uuid::create(), "Ann", "ann@example.org", true}, Participant{Uuid::create(), "Bo", std::nullopt, false}};
    store->saveMeeting(none);
    store->saveMeeting(two);

    // An empty participant list is stored as the value the query helper shows as <NULL>, not as an
    // array.
    EXPECT_EQ(query("SELECT participants_json FROM meetings WHERE title='no participants'"), QStringList{"<NULL>"});
    EXPECT_EQ(store->fetchMeeting(two.id), two);
    EXPECT_EQ(store->fetchMeeting(none.id), none);
    EXPECT_FALSE(store->fetchMeeting(Uuid::create()));

    const auto list = store->fetchMeetings();
    ASSERT_EQ(list.size(), 2u);
    // two starts at 20 and none at 10, so two comes first.
    EXPECT_EQ(list[0].id, two.id);  // newest start first
    // Neither saved meeting is completed, so this status filter returns nothing.
    EXPECT_EQ(store->fetchMeetings(MeetingStatus::completed).size(), 0u);

    // Saving none a second time hits its primary key and fails as writeFailed.
    const DatabaseError dup = expectDatabaseError([&] { store->saveMeeting(none); });
    EXPECT_EQ(dup.kind(), DatabaseError::Kind::writeFailed);
    EXPECT_TRUE(dup.description().startsWith("Failed to save data: "));
}

TEST_F(StoreTest, RowReaderFallsBackOrSkipsAsEachColumnAllows)
{
    // Row one has a lowercase type and participants that are not JSON, row two has an unknown
    // status and an object for participants, and row three has an id that is not a UUID.
    raw(R"(INSERT INTO meetings (id,title,start_time,meeting_type,status,created_at,updated_at,participants_json) VALUES
        ('11111111-1111-1111-1111-111111111111','lower type',3,'standup','completed',1,1,'not json'),
        ('22222222-2222-2222-2222-222222222222','odd status',2,'Standup','finished',1,1,'{"a":1}'),
        ('not-a-uuid','bad id',1,'Other','draft',1,1,NULL))");
    LogCapture logs;
    const auto list = store->fetchMeetings();
    ASSERT_EQ(list.size(), 2u);
    // Ordered by start time descending, the row starting at 3 comes first; the lowercase 'standup'
    // does not match, so it falls back to other.
    EXPECT_EQ(list[0].meetingType, MeetingType::other);
    EXPECT_EQ(list[0].status, MeetingStatus::completed);
    EXPECT_TRUE(list[0].participants.empty());
    EXPECT_EQ(list[1].meetingType, MeetingType::standup);
    // 'Standup' matches standup, while the unknown status 'finished' falls back to draft.
    EXPECT_EQ(list[1].status, MeetingStatus::draft);
    EXPECT_EQ(logs.messages("Database", QtCriticalMsg), QStringList{"Skipping meeting row with invalid UUID: \"not-a-uuid\" (10 chars)"});
}

TEST_F(StoreTest, UpdateWritesNowAndNeverIdOrCreation)
{
    Meeting m = meeting("before", 10);
    m.participants = {Participant{Uuid::create(), "Ann", std::nullopt, false}};
    store->saveMeeting(m);
    Meeting changed = m;
    changed.title = "after";
    changed.status = MeetingStatus::recording;
    changed.participants.clear();
    // The creation and update times set on the copy are ignored by the update.
    changed.createdAt = Instant::fromSecondsSince1970(5000);
    changed.updatedAt = Instant::fromSecondsSince1970(6000);
    const Instant before = Instant::now();
    store->updateMeeting(changed);
    const auto back = store->fetchMeeting(m.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "after");
    EXPECT_EQ(back->status, MeetingStatus::recording);
    EXPECT_TRUE(back->participants.empty());
    EXPECT_EQ(back->createdAt, m.createdAt);
    // updatedAt is the time of the update, not the 6000 set on the copy.
    EXPECT_GE(back->updatedAt, before);
    // Clearing the participants writes the null value again.
    EXPECT_EQ(query("SELECT participants_json FROM meetings"), QStringList{"<NULL>"});

    // No row matches, yet nothing throws, unlike updateTranscript for a missing row.
    store->updateMeeting(meeting("never stored", 1));  // no row: no failure
    EXPECT_EQ(store->fetchMeetings().size(), 1u);
}

class DeleteMeetingTest : public StoreTest {
protected:
    QString recordings = *AppPaths::recordingsFolder();
    // Creates the parent folder first, writes five bytes, and returns the path so a call can be
    // used inline.
    QString makeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("audio");
        return path;
    }
    Meeting withEverything(const QString& audio)
    {
        Meeting m = meeting("full", 10);
        m.audioFilePath = audio;
        store->saveMeeting(m);
        store->saveNote(Note{Uuid::create(), m.id, "n", false, Instant::now(), Instant::now()});
        store->saveTranscript(Transcript{Uuid::create(), m.id, {}, "en-US", Instant::now()});
        store->saveEnhancedNote(EnhancedNote{Uuid::create(), m.id, "s", {}, {}, {}, Instant::now()});
        return m;
    }
};

TEST_F(DeleteMeetingTest, RemovesRowsAndARecordingInsideTheFolderOnly)
{
    // A fresh UUID name keeps this file from colliding with recordings left in the real folder.
    const QString inside = makeFile(recordings + "/" + Uuid::toText(Uuid::create()) + ".m4a");
    const QString outside = makeFile(dir.filePath("elsewhere.m4a"));
    const Meeting a = withEverything(inside);
    const Meeting b = withEverything(outside);
    store->deleteMeeting(a.id);
    store->deleteMeeting(b.id);
    // Only the file inside the recordings folder is deleted, but both meetings lose every row in
    // the four tables.
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
    for (const char* table : {"meetings", "notes", "transcripts", "enhanced_notes"})
        EXPECT_EQ(query(QString("SELECT count(*) FROM %1").arg(table)), QStringList{"0"}) << table;
}

TEST_F(DeleteMeetingTest, MissingRowOrMissingFileStillDeletesEverything)
{
    // This audio path names a file that was never created, and the delete still removes the rows.
    const Meeting gone = withEverything(recordings + "/already-gone.m4a");
    store->deleteMeeting(gone.id);
    EXPECT_TRUE(store->fetchMeetings().empty());

    const QUuid orphan = Uuid::create();
    store->saveNote(Note{Uuid::create(), orphan, "orphan", false, Instant::now(), Instant::now()});
    // No meeting row exists for orphan, yet its note is deleted.
    store->deleteMeeting(orphan);
    EXPECT_TRUE(store->fetchNotes(orphan).empty());
}

TEST_F(DeleteMeetingTest, AFailedDeleteKeepsRowsAndRecording)
{
    const QString inside = makeFile(recordings + "/kept.m4a");
    const Meeting m = withEverything(inside);
    // Make the last delete fail after the earlier ones ran.
    raw(R"(CREATE TRIGGER refuse BEFORE DELETE ON meetings BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    const DatabaseError e = expectDatabaseError([&] { store->deleteMeeting(m.id); });
    // The trigger's message follows the write-failure prefix.
    EXPECT_EQ(e.description(), "Failed to save data: refused");
    // The file is kept and every child row reads back, so the earlier deletes were undone and the
    // file was not removed.
    EXPECT_TRUE(QFile::exists(inside));
    EXPECT_EQ(store->fetchNotes(m.id).size(), 1u);
    EXPECT_TRUE(store->fetchTranscript(m.id));
    EXPECT_TRUE(store->fetchMeeting(m.id));
}
