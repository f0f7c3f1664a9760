// Deleting a meeting's recording, and opening the database, with planted links and crafted rows:
// nothing outside the app's folder may be deleted, created or written.
#include "FolderSnapshot.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Logging.h"
#include "storage/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

}  // namespace

// A store in the real app folder (the tests' own data folder) and a stand-in for the rest of
// the user's home beside it, with a document worth keeping.
class RecordingDeletionTest : public StoreTest {
protected:
    QString recordings = *AppPaths::recordingsFolder();
    QTemporaryDir home;
    QString thesis = home.filePath("Documents/thesis.odt");

    void SetUp() override
    {
        ASSERT_TRUE(AppPaths::makePrivateFolder(recordings));
        QDir().mkpath(home.filePath("Music"));
        writeFile(thesis, "four years of work");
    }

    Meeting storedWithPath(const std::optional<QString>& audio)
    {
        Meeting m = meeting("crafted", 10);
        m.audioFilePath = audio;
        store->saveMeeting(m);
        return m;
    }
};

TEST_F(RecordingDeletionTest, CraftedPathsNeverReachOutside)
{
    // recordings/via leads to ~/Music; "via/../Documents/thesis.odt" tidied as text names a decoy
    // inside, but the kernel would follow "via" first and reach ~/Documents/thesis.odt.
    ASSERT_TRUE(QFile::link(home.filePath("Music"), recordings + "/via"));
    writeFile(recordings + "/Documents/thesis.odt", "decoy");
    // A link outside that leads to a real recording inside.
    writeFile(recordings + "/other-meeting.m4a", "someone else's audio");
    ASSERT_TRUE(QFile::link(recordings + "/other-meeting.m4a", home.filePath("link")));

    const struct {
        const char* what;
        QString stored;
    } cases[] = {
        {"linked folder then ..", recordings + "/via/../Documents/thesis.odt"},
        {"link outside", home.filePath("link")},
        {"plain file outside", thesis},
        {"relative steps", recordings + "/" + QDir(recordings).relativeFilePath(thesis)},
        {"the folder itself", recordings},
        {"trailing slash", recordings + "/"},
    };
    const auto before = folderSnapshot(home.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Meeting m = storedWithPath(c.stored);
        // The meeting's own recording is the entry named after it, and that is what goes.
        const QString own = recordings + "/" + Uuid::toText(m.id) + ".m4a";
        writeFile(own, "own audio");
        store->deleteMeeting(m.id);
        EXPECT_FALSE(store->fetchMeeting(m.id));
        EXPECT_FALSE(QFile::exists(own));
        EXPECT_EQ(folderSnapshot(home.path()), before);
        EXPECT_TRUE(QFile::exists(recordings + "/Documents/thesis.odt"));
        EXPECT_TRUE(QFile::exists(recordings + "/other-meeting.m4a"));
    }
    QFile::remove(recordings + "/via");
}

TEST_F(RecordingDeletionTest, ALinkAtTheRecordingsEntryIsRefusedAndItsTargetKept)
{
    const Meeting dangling = storedWithPath(std::nullopt);
    const Meeting toThesis = storedWithPath(std::nullopt);
    const QString danglingEntry = recordings + "/" + Uuid::toText(dangling.id) + ".m4a";
    const QString thesisEntry = recordings + "/" + Uuid::toText(toThesis.id) + ".m4a";
    ASSERT_TRUE(QFile::link(home.filePath("Documents/new.odt"), danglingEntry));
    ASSERT_TRUE(QFile::link(thesis, thesisEntry));
    const auto before = folderSnapshot(home.path());

    LogCapture logs;
    store->deleteMeeting(dangling.id);
    store->deleteMeeting(toThesis.id);
    EXPECT_EQ(folderSnapshot(home.path()), before);
    EXPECT_TRUE(QFileInfo(thesisEntry).isSymLink());
    EXPECT_TRUE(QFileInfo(danglingEntry).isSymLink());
    EXPECT_EQ(logs.messages("Database", QtWarningMsg).size(), 2);
    EXPECT_EQ(RecordingFiles::remove(toThesis.id, std::nullopt), RecordingFiles::Removal::refused);
    QFile::remove(danglingEntry);
    QFile::remove(thesisEntry);
}

TEST_F(RecordingDeletionTest, ARecordingsFolderReplacedByALinkIsNotFollowed)
{
    // The folder's own name is a link into ~/Documents, and the row names a file "inside" it.
    const QString saved = recordings + ".saved";
    ASSERT_TRUE(QDir().rename(recordings, saved));
    ASSERT_TRUE(QFile::link(home.filePath("Documents"), recordings));
    const Meeting m = storedWithPath(recordings + "/thesis.odt");
    const auto before = folderSnapshot(home.path());
    store->deleteMeeting(m.id);
    EXPECT_FALSE(DatabaseManager::isInsideRecordingsDirectory(recordings + "/thesis.odt"));
    EXPECT_EQ(RecordingFiles::remove(m.id, recordings + "/thesis.odt"), RecordingFiles::Removal::refused);
    EXPECT_EQ(folderSnapshot(home.path()), before);
    QFile::remove(recordings);
    ASSERT_TRUE(QDir().rename(saved, recordings));
}

TEST_F(RecordingDeletionTest, TheEntryIsTheStoredNameOnlyDirectlyInTheFolder)
{
    const QUuid id = Uuid::create();
    const QString own = Uuid::toText(id) + ".m4a";
    const struct {
        std::optional<QString> stored;
        QString entry;
    } cases[] = {
        {recordings + "/Earlier.m4a", "Earlier.m4a"},
        {std::nullopt, own},
        {recordings + "/sub/x.m4a", own},
        {recordings + "/./x.m4a", own},
        {recordings + "/..", own},
        {recordings + "-old/x.m4a", own},
        {"x.m4a", own},
        {QString(), own},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFiles::entryName(id, c.stored), c.entry) << c.stored.value_or("<none>").toStdString();
    EXPECT_EQ(RecordingFiles::entryPath(id, std::nullopt), recordings + "/" + own);
}

// The database file's name is a link: the store refuses it instead of creating or writing the
// file elsewhere, and says why.
TEST(DatabaseFileSafety, ALinkAtTheDatabaseFileIsRefused)
{
    QTemporaryDir app;
    QTemporaryDir outside;
    writeFile(outside.filePath("empty.sqlite3"), QByteArray());
    const struct {
        const char* what;
        const char* name;
        QString target;
    } cases[] = {
        {"dangling", "lirra.sqlite3", outside.filePath("planted.sqlite3")},
        {"to an empty file", "lirra.sqlite3", outside.filePath("empty.sqlite3")},
        {"journal", "lirra.sqlite3-journal", outside.filePath("planted-journal")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString link = app.filePath(c.name);
        ASSERT_TRUE(QFile::link(c.target, link));
        const auto before = folderSnapshot(outside.path());
        LogCapture logs;
        DatabaseManager store(app.filePath("lirra.sqlite3"));
        EXPECT_FALSE(store.isConnected());
        const QStringList errors = logs.messages("Database", QtCriticalMsg);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith("Database connection failed: The database file")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("is a symbolic link")) << errors[0].toStdString();
        EXPECT_EQ(folderSnapshot(outside.path()), before);
        QFile::remove(link);
        QFile::remove(app.filePath("lirra.sqlite3"));
    }
}

// Files in the private folder are the owner's alone, whatever the folder's own mode.
TEST(DatabaseFileSafety, TheDatabaseAndItsJournalAreOwnerOnly)
{
    QTemporaryDir app;
    const QString path = app.filePath("lirra.sqlite3");
    {
        DatabaseManager store(path);
        ASSERT_TRUE(store.isConnected());
        store.saveNote(Note{Uuid::create(), std::nullopt, "n", false, Instant::now(), Instant::now()});
    }
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // A file an earlier version left readable by others is tightened on open.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    DatabaseManager store(path);
    ASSERT_TRUE(store.isConnected());
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // SQLite gives the journal the database file's mode; keep one after its transaction to see it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=PERSIST; INSERT INTO notes VALUES ('x', NULL, 'c', 0, 1, 1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    EXPECT_EQ(modeOf(path + "-journal"), mode_t(0600));
}

TEST(LogExcerpt, OutsideTextIsShortEscapedAndMeasured)
{
    const struct {
        QString text;
        QByteArray logged;
    } cases[] = {
        {"not-a-uuid", R"("not-a-uuid" (10 chars))"},
        {QString("\x1b[2J\nfake line\r"), R"("\u001B[2J\u000Afake line\u000D" (15 chars))"},
        {QString::fromUtf8("caf\xc3\xa9 \xe2\x80\xae"), "\"caf\xc3\xa9 \\u202E\" (6 chars)"},
        {QString("\"q\\"), R"("\"q\\" (3 chars))"},
        {QString(1000, 'a'), "\"" + QByteArray(40, 'a') + "\"\xe2\x80\xa6 (1000 chars)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logExcerpt(c.text), c.logged) << c.text.toStdString();
}

TEST_F(StoreTest, AnIdFullOfTerminalEscapesIsLoggedShortAndEscaped)
{
    raw(QString("INSERT INTO meetings (id,title,start_time,meeting_type,status,created_at,updated_at) VALUES ('%1','t',1,'Other','draft',1,1)")
            .arg(QString("\x1b]0;owned\x07\n") + QString(5000, 'x')));
    LogCapture logs;
    EXPECT_TRUE(store->fetchMeetings().empty());
    const QStringList lines = logs.messages("Database", QtCriticalMsg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].size(), 200);
    EXPECT_FALSE(lines[0].contains(QChar(0x1b)));
    EXPECT_FALSE(lines[0].contains('\n'));
    EXPECT_TRUE(lines[0].endsWith("(5011 chars)")) << lines[0].toStdString();
}
