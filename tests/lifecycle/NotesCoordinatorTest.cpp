/*
 * Exercises NotesCoordinator against the fixture's store. addNote picks a target meeting and heads
 * a new session note with that meeting's title. It stamps lines with elapsed time only while that
 * meeting records, and appends later lines to the same note, both in memory and in the store.
 * Other tests cover loadNotes choosing the oldest stored note as the session note, failures
 * through brokenStore that reach onError and the log, and a refused insert whose line is kept and
 * saved with the next one.
 */
#include "LifecycleTestSupport.h"
#include "TestSupport.h"

#include "lifecycle/NotesCoordinator.h"

#include <gtest/gtest.h>

namespace {

// Prefix of every new session note's content; the expected values below show the title after it,
// then each typed line on its own line.
const QString kHeading = QString::fromUtf8("Meeting Notes \u2014 ");

class NotesCoordinatorTest : public LifecycleStoreTest {
protected:
    // Shares the fixture's store, so rows it writes can be read back through stored() and
    // fetchAllNotes().
    NotesCoordinator coordinator{*store};
    QStringList errors;

    void SetUp() override
    {
        // Collects each onError message so a test can assert there were none, or exactly which
        // ones came.
        coordinator.onError = [this](const QString& text) { errors << text; };
    }

    std::vector<Note> stored(const QUuid& meetingID) { return store->fetchNotes(meetingID); }
};

TEST_F(NotesCoordinatorTest, NoTargetMeansNothing)
{
    // With neither a target id nor a current meeting, the line is dropped: no note, no session id,
    // no error and no stored row.
    coordinator.addNote("lost", std::nullopt, std::nullopt, true, 5, {});
    EXPECT_TRUE(coordinator.manualNotes().empty());
    EXPECT_FALSE(coordinator.sessionNoteID());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(store->fetchAllNotes().empty());
}

TEST_F(NotesCoordinatorTest, FirstLineCreatesTheSessionNoteLaterLinesAppend)
{
    Meeting m = meeting("Weekly sync", MeetingStatus::recording);
    // No explicit target, so the line goes to the current meeting; 65 s is 0 h 1 m 5 s, giving
    // [00:01:05].
    coordinator.addNote("agenda", std::nullopt, m, true, 65, {});
    // 3725 s is 3600 + 120 + 5, giving [01:02:05]; the line joins the first note instead of
    // starting a second one.
    coordinator.addNote("budget", std::nullopt, m, true, 3725, {});

    ASSERT_EQ(coordinator.manualNotes().size(), 1u);
    const Note& n = coordinator.manualNotes().front();
    EXPECT_EQ(n.content, kHeading + "Weekly sync\n[00:01:05] agenda\n[01:02:05] budget");
    EXPECT_EQ(n.meetingID, m.id);
    // A newly created session note starts unpinned.
    EXPECT_FALSE(n.isPinned);
    EXPECT_EQ(coordinator.sessionNoteID(), n.id);
    const auto rows = stored(m.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().content, n.content);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(NotesCoordinatorTest, OnlyLinesTypedWhileTheTargetRecordsAreStamped)
{
    struct Case {
        const char* name;
        MeetingStatus currentStatus;
        bool isRecording;
        bool forOtherMeeting;
        double elapsed;
        QString expectedLine;
    };
    // Only the first case stamps, and 0.4 s shows as [00:00:00]. A set recording flag alone is not
    // enough while paused, and a line for another meeting is not stamped even while the current
    // one records.
    const QList<Case> cases{
        {"recording", MeetingStatus::recording, true, false, 0.4, "[00:00:00] x"},
        {"paused (flag still set)", MeetingStatus::paused, true, false, 30, "x"},
        {"after the stop", MeetingStatus::completed, false, false, 30, "x"},
        {"another meeting while one records", MeetingStatus::recording, true, true, 30, "x"},
    };
    for (const Case& c : cases) {
        // A new coordinator per case, so no session note carries over from the previous case.
        NotesCoordinator fresh(*store);
        Meeting current = meeting("Current", c.currentStatus);
        Meeting other = meeting("Other");
        const std::optional<QUuid> target = c.forOtherMeeting ? std::optional<QUuid>(other.id) : std::nullopt;
        // other is in the meeting list so its title can be found when it is the target.
        fresh.addNote("x", target, current, c.isRecording, c.elapsed, {other});
        ASSERT_EQ(fresh.manualNotes().size(), 1u) << c.name;
        const QString content = fresh.manualNotes().front().content;
        // section from field 1 takes everything after the heading, which here is the single typed
        // line.
        EXPECT_EQ(content.section('\n', 1), c.expectedLine) << c.name;
        EXPECT_EQ(fresh.manualNotes().front().meetingID, c.forOtherMeeting ? other.id : current.id) << c.name;
    }
}

TEST_F(NotesCoordinatorTest, TitleComesFromCurrentThenListThenStoreThenUntitled)
{
    Meeting current = meeting("Current title");
    Meeting listed = meeting("Listed title");
    Meeting inStore = meeting("Stored title");
    store->saveMeeting(inStore);
    EXPECT_EQ(coordinator.fetchMeetingTitle(current.id, current, {listed}), "Current title");
    EXPECT_EQ(coordinator.fetchMeetingTitle(listed.id, current, {listed}), "Listed title");
    EXPECT_EQ(coordinator.fetchMeetingTitle(inStore.id, current, {listed}), "Stored title");

    const QUuid unknown = Uuid::create();
    // An id that is not the current meeting, not listed and not stored gets the Untitled Meeting
    // heading; with recording false there is no stamp.
    coordinator.addNote("hello", unknown, std::nullopt, false, 0, {});
    ASSERT_EQ(coordinator.manualNotes().size(), 1u);
    EXPECT_EQ(coordinator.manualNotes().front().content, kHeading + "Untitled Meeting\nhello");
}

TEST_F(NotesCoordinatorTest, TitleReadFailureIsLoggedAndTheNoteStillMade)
{
    NotesCoordinator broken(*brokenStore);
    QStringList brokenErrors;
    broken.onError = [&](const QString& t) { brokenErrors << t; };
    const QUuid id = Uuid::create();
    // Must exist before addNote so the critical message logged under NotesCoordinator is captured.
    LogCapture log;
    broken.addNote("line", id, std::nullopt, false, 0, {});
    EXPECT_EQ(log.messages("NotesCoordinator", QtCriticalMsg),
              QStringList{"Failed to fetch meeting title for " + Uuid::toText(id) + ": Database is not connected. Please restart the app."});
    ASSERT_EQ(broken.manualNotes().size(), 1u);
    EXPECT_EQ(broken.manualNotes().front().content, kHeading + "Untitled Meeting\nline");
    EXPECT_EQ(brokenErrors, QStringList{"Database is not connected. Please restart the app."});
}

TEST_F(NotesCoordinatorTest, LoadMakesTheOldestNoteTheSessionNoteAndAppendKeepsItsIdentity)
{
    Meeting m = meeting("Design");
    Note oldest = note(m.id, "first", 100);
    oldest.isPinned = true;
    store->saveNote(note(m.id, "second", 200));
    // oldest is saved between the other two, so the pick after loading cannot come from save
    // order.
    store->saveNote(oldest);
    store->saveNote(note(m.id, "third", 300));

    coordinator.loadNotes(m.id);
    ASSERT_EQ(coordinator.manualNotes().size(), 3u);
    EXPECT_EQ(coordinator.sessionNoteID(), oldest.id);

    // The line appends to the loaded session note, adds no heading and starts no fourth note.
    coordinator.addNote("more", m.id, std::nullopt, false, 0, {m});
    ASSERT_EQ(coordinator.manualNotes().size(), 3u);
    const Note& appended = coordinator.manualNotes().front();
    EXPECT_EQ(appended.id, oldest.id);
    EXPECT_EQ(appended.content, "first\nmore");
    EXPECT_EQ(appended.meetingID, m.id);
    // Appending keeps the pin and createdAt; only updatedAt moves forward.
    EXPECT_TRUE(appended.isPinned);
    EXPECT_EQ(appended.createdAt, oldest.createdAt);
    EXPECT_GT(appended.updatedAt, oldest.updatedAt);
    EXPECT_EQ(store->fetchNote(oldest.id)->content, "first\nmore");
}

TEST_F(NotesCoordinatorTest, FailedLoadLeavesTheStateAlone)
{
    Meeting m = meeting("Kept");
    coordinator.addNote("line", m.id, std::nullopt, false, 0, {m});
    const auto before = coordinator.manualNotes();
    NotesCoordinator broken(*brokenStore);
    QStringList brokenErrors;
    broken.onError = [&](const QString& t) { brokenErrors << t; };
    // Copies the working state into a coordinator whose store fails, so the load below can only
    // fail.
    broken.setManualNotes(before);
    broken.setSessionNoteID(before.front().id);
    broken.loadNotes(Uuid::create());
    EXPECT_EQ(broken.manualNotes(), before);
    EXPECT_EQ(broken.sessionNoteID(), before.front().id);
    EXPECT_EQ(brokenErrors, QStringList{"Database is not connected. Please restart the app."});
}

TEST_F(NotesCoordinatorTest, LinesGoToTheMeetingTheyAreTypedFor)
{
    Meeting a = meeting("Meeting A");
    Meeting b = meeting("Meeting B");
    coordinator.addNote("for A", a.id, std::nullopt, false, 0, {a, b});
    // The view now shows B but never loaded its notes: the session note is still A's.
    coordinator.addNote("for B", b.id, std::nullopt, false, 0, {a, b});
    // Expected rows show a line never lands in another meeting's note: B gets its own note, and
    // A's later line joins A's first note.
    coordinator.addNote("A again", a.id, std::nullopt, false, 0, {a, b});

    ASSERT_EQ(stored(a.id).size(), 1u);
    ASSERT_EQ(stored(b.id).size(), 1u);
    EXPECT_EQ(stored(a.id).front().content, kHeading + "Meeting A\nfor A\nA again");
    EXPECT_EQ(stored(b.id).front().content, kHeading + "Meeting B\nfor B");
}

TEST_F(NotesCoordinatorTest, AFailedFirstInsertIsRetriedNotLost)
{
    Meeting m = meeting("Flaky disk");
    // Every insert into notes now fails, so the first line cannot be written.
    raw("CREATE TRIGGER refuse_notes BEFORE INSERT ON notes BEGIN SELECT RAISE(FAIL, 'disk is full'); END;");
    coordinator.addNote("one", m.id, std::nullopt, false, 0, {m});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Failed to save data: ")) << errors.first().toStdString();
    EXPECT_TRUE(stored(m.id).empty());

    raw("DROP TRIGGER refuse_notes;");
    // No new error, and the single row holds both lines: the unsaved first line was kept in memory
    // and written with the second.
    coordinator.addNote("two", m.id, std::nullopt, false, 0, {m});
    EXPECT_EQ(errors.size(), 1);
    const auto rows = stored(m.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().content, kHeading + "Flaky disk\none\ntwo");

    // The third line updates the same row; no second row appears.
    coordinator.addNote("three", m.id, std::nullopt, false, 0, {m});
    EXPECT_EQ(stored(m.id).front().content, kHeading + "Flaky disk\none\ntwo\nthree");
}

}  // namespace
