/*
 * Checks what the store does with its file as a whole. It covers the schema a fresh file gets,
 * reopening, migrating a file that has only the original meeting columns, and an unopenable path
 * that turns every operation into a notConnected error. It also covers where the shared store
 * lives, the exact wording of error messages, and which paths count as deletable recordings.
 * StoreTest tests get a store and query helpers from the support header, while the standalone
 * tests open their own DatabaseManager.
 */
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>

TEST_F(StoreTest, NewFileHasTablesIndexesAndAddedColumnsLast)
{
    // Names come back sorted, so the expected list is alphabetical rather than in creation order,
    // and any added table breaks this exact comparison.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (QStringList{"enhanced_notes", "meetings", "notes", "preferences", "recorded_segments", "speakers", "templates", "transcripts"}));
    // Filtering on the index_ prefix leaves out the automatic indexes behind primary keys, and
    // contains() lets further index_ names pass.
    const QStringList indexes = query("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'index_%' ORDER BY name");
    for (const char* name : {"index_meetings_on_status", "index_meetings_on_start_time", "index_notes_on_meeting_id", "index_speakers_on_name"})
        EXPECT_TRUE(indexes.contains(name)) << name;
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('meetings')"),
              (QStringList{"id", "title", "start_time", "end_time", "calendar_event_id", "meeting_type", "status",
                           "created_at", "updated_at", "participants_json", "audio_file_path"}));
}

TEST_F(StoreTest, ReopeningChangesNothingAndLogsNothing)
{
    store->saveMeeting(meeting("kept", 1));
    // The capture starts after the first save, so only what reopening logs is counted, and an
    // up-to-date file must log nothing under "Database".
    LogCapture logs;
    // Replacing the fixture's store reopens the same file, and the meeting saved before must still
    // be there.
    store = std::make_unique<DatabaseManager>(path);
    EXPECT_TRUE(store->isConnected());
    EXPECT_TRUE(logs.messages("Database").isEmpty());
    EXPECT_EQ(store->fetchMeetings().size(), 1u);
}

TEST(DatabaseMigration, OldFileGainsTheTwoColumnsWithNull)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite3");
    {
        sqlite3* db = nullptr;
        // Raw SQLite builds a file with only the nine original meeting columns and one row; return
        // codes are not checked here.
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, R"(CREATE TABLE "meetings" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, "start_time" REAL NOT NULL, "end_time" REAL, "calendar_event_id" TEXT, "meeting_type" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'draft', "created_at" REAL NOT NULL, "updated_at" REAL NOT NULL);
                         INSERT INTO meetings VALUES ('E621E1F8-C36C-495A-93FC-0C247A3E6E5F','Old',5,NULL,NULL,'Review','completed',1,2);)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Opening it through DatabaseManager must add the two later columns, leaving them NULL for the
    // old row.
    DatabaseManager store(path);
    const auto meetings = store.fetchMeetings();
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_TRUE(meetings[0].participants.empty());
    EXPECT_FALSE(meetings[0].audioFilePath);
    // The stored text 'Review' maps to MeetingType::review.
    EXPECT_EQ(meetings[0].meetingType, MeetingType::review);
}

TEST(DatabaseConnection, UnopenableFileLeavesEveryOperationNotConnected)
{
    LogCapture logs;
    // The parent folders do not exist, so opening fails during construction and exactly one
    // critical message is logged.
    DatabaseManager store(QStringLiteral("/nonexistent-folder/x/lirra.sqlite3"));
    EXPECT_FALSE(store.isConnected());
    ASSERT_EQ(logs.messages("Database", QtCriticalMsg).size(), 1);
    EXPECT_TRUE(logs.messages("Database").first().startsWith("Database connection failed: "));

    // Each lambda calls one public operation, and each must throw a DatabaseError of kind
    // notConnected with the same user-facing text.
    const std::vector<std::function<void()>> operations = {
        [&] { store.cleanupStaleMeetings(); }, [&] { store.fetchMeetings(); }, [&] { store.deleteMeeting(Uuid::create()); },
        [&] { store.fetchAllNotes(); }, [&] { store.fetchAllEnhancedNotes(); }, [&] { store.fetchTranscript(Uuid::create()); },
        [&] { store.fetchPreferences(); }, [&] { store.insertSampleData(); }};
    for (const auto& op : operations) {
        const DatabaseError e = expectDatabaseError(op);
        EXPECT_EQ(e.kind(), DatabaseError::Kind::notConnected);
        EXPECT_EQ(e.description(), "Database is not connected. Please restart the app.");
    }
}

TEST(DatabaseConnection, SharedStoreLivesInThePrivateApplicationFolder)
{
    DatabaseManager& shared = DatabaseManager::shared();
    EXPECT_TRUE(shared.isConnected());
    const QString folder = *AppPaths::applicationFolder();
    EXPECT_TRUE(QFile::exists(folder + "/lirra.sqlite3"));
    // Masking keeps only the group and other read bits; an empty result means neither is set on
    // the application folder.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(DatabaseErrorMessages, DetailsAreJoinedExactly)
{
    EXPECT_EQ(DatabaseError::queryFailed("x").description(), "Failed to read data: x");
    // An empty detail still leaves the ": " of the template with nothing after it.
    EXPECT_EQ(DatabaseError::writeFailed("").description(), "Failed to save data: ");
    EXPECT_EQ(DatabaseError::serializationError("s").description(), "Failed to serialize data: s");
    EXPECT_EQ(DatabaseError::corruption("bad page").description(), "Database file appears corrupted: bad page. Please contact support.");
    // notFound puts its argument at the front instead of after a colon.
    EXPECT_EQ(DatabaseError::notFound("Meeting").description(), "Meeting not found.");
}

// Works in the real application and recordings folders: a file inside recordings, a subfolder, a
// sibling folder named recordings-old, a file directly in the application folder, and a link
// inside recordings that points at that outside file.
class RecordingsFolderTest : public ::testing::Test {
protected:
    QString app = *AppPaths::applicationFolder();
    QString recordings = *AppPaths::recordingsFolder();
    void SetUp() override
    {
        QDir().mkpath(recordings + "/sub");
        QDir().mkpath(app + "/recordings-old");
        for (const QString& f : {recordings + "/a.m4a", app + "/recordings-old/b.m4a", app + "/c.m4a"}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // QFile::link fails when the link name already exists, so a link left by an earlier run is
        // removed first.
        QFile::remove(recordings + "/link.m4a");
        QFile::link(app + "/c.m4a", recordings + "/link.m4a");
    }
};

// Only the plain path of an existing regular file directly named under recordings is expected to
// pass; the path text is not tidied, so "." or ".." segments fail even when they lead back to the
// same file.
TEST_F(RecordingsFolderTest, OnlyRegularFilesStrictlyInsideMayBeDeleted)
{
    const struct { QString path; bool expected; } cases[] = {
        {recordings + "/a.m4a", true},
        // Judged as written: the kernel resolves ".." after following a link, so a tidied text
        // may name another file than the one a delete would reach.
        {recordings + "/./a.m4a", false},
        {recordings + "/sub/../a.m4a", false},
        {recordings, false},                         // the folder itself
        {recordings + "/", false},
        {recordings + "/sub", false},                // a folder inside
        {app + "/recordings-old/b.m4a", false},      // a sibling that shares the prefix
        {app + "/c.m4a", false},
        {recordings + "/link.m4a", false},           // a link that leads outside
        {recordings + "/missing.m4a", false},
        {QString(), false},
    };
    // The path is streamed into the failure message so a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseManager::isInsideRecordingsDirectory(c.path), c.expected) << c.path.toStdString();
}
