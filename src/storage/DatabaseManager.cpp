/*
 * Keeps meetings, notes, enhanced notes, transcripts, assistant rules and in-progress recording
 * segments in one SQLite store, opened either in memory or in the application folder after that
 * folder is checked. Opening never throws: a failure leaves m_db empty and records a reason, and
 * db(), which every operation calls first, then throws notConnected with that reason. Each
 * operation runs its statements inside reading or writing lambdas. Changes that span several
 * statements go through inTransaction, and rows are turned into objects by the parse*Row members
 * that readFirst and readAll call through member pointers. Live segments are appended to
 * recorded_segments one row each; they become a transcript when the recording closes or, after a
 * hard exit, through cleanupStaleMeetings. A meeting holding several transcript rows is read as
 * their fold, which may be written back as one row.
 */
#include "DatabaseManager.h"

#include "RecordingFiles.h"
#include "StoreInternals.h"
#include "SampleMeetings.h"
#include "SegmentsJson.h"
#include "TranscriptFold.h"
#include "TranscriptRead.h"
#include "model/SegmentsJsonDecoder.h"
#include "platform/media/AudioFileDuration.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Run in order inside one transaction by createTables on every connect; IF NOT EXISTS turns each
// statement into a no-op on a store that already has the table or index.
constexpr const char* kCreateStatements[] = {
    R"(CREATE TABLE IF NOT EXISTS "meetings" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, "start_time" REAL NOT NULL, "end_time" REAL, "calendar_event_id" TEXT, "meeting_type" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'draft', "created_at" REAL NOT NULL, "updated_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "notes" ("id" TEXT PRIMARY KEY NOT NULL, "meeting_id" TEXT, "content" TEXT NOT NULL, "is_pinned" INTEGER NOT NULL DEFAULT 0, "created_at" REAL NOT NULL, "updated_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "enhanced_notes" ("id" TEXT PRIMARY KEY NOT NULL, "meeting_id" TEXT NOT NULL, "summary" TEXT NOT NULL, "key_decisions" TEXT NOT NULL, "action_items" TEXT NOT NULL, "topics" TEXT NOT NULL, "generated_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "transcripts" ("id" TEXT PRIMARY KEY NOT NULL, "meeting_id" TEXT NOT NULL, "segments" TEXT NOT NULL, "language" TEXT NOT NULL, "created_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "templates" ("id" TEXT PRIMARY KEY NOT NULL, "title" TEXT NOT NULL, "meeting_type" TEXT NOT NULL, "sections" TEXT NOT NULL, "is_built_in" INTEGER NOT NULL DEFAULT 0, "created_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "preferences" ("id" TEXT PRIMARY KEY NOT NULL, "trigger_pattern" TEXT NOT NULL, "action_type" TEXT NOT NULL, "action_parameters" TEXT NOT NULL, "description" TEXT NOT NULL, "confidence" REAL NOT NULL DEFAULT 0.0, "times_suggested" INTEGER NOT NULL DEFAULT 0, "times_confirmed" INTEGER NOT NULL DEFAULT 0, "last_triggered_at" REAL, "created_at" REAL NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "speakers" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "audio_fingerprints" TEXT NOT NULL DEFAULT '[]', "created_at" REAL NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS "index_meetings_on_status" ON "meetings" ("status"))",
    R"(CREATE INDEX IF NOT EXISTS "index_meetings_on_start_time" ON "meetings" ("start_time"))",
    R"(CREATE INDEX IF NOT EXISTS "index_notes_on_meeting_id" ON "notes" ("meeting_id"))",
    R"(CREATE INDEX IF NOT EXISTS "index_speakers_on_name" ON "speakers" ("name"))",
    // Loading the meeting list reads each meeting's enhanced note, and opening a meeting its
    // transcript; without these every read scans the whole table. The enhanced-note read orders
    // by rowid, so the earliest inserted row is still the one returned. (Neither is unique: a
    // store from an earlier version may hold several transcript rows of one meeting, which read
    // as one and are replaced by one at the meeting's next transcript write.)
    R"(CREATE INDEX IF NOT EXISTS "index_enhanced_notes_on_meeting_id" ON "enhanced_notes" ("meeting_id"))",
    R"(CREATE INDEX IF NOT EXISTS "index_transcripts_on_meeting_id" ON "transcripts" ("meeting_id"))",
    // Final segments of recordings not yet closed, one JSON object per row in arrival order.
    R"(CREATE TABLE IF NOT EXISTS "recorded_segments" ("meeting_id" TEXT NOT NULL, "segment" TEXT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS "index_recorded_segments_on_meeting_id" ON "recorded_segments" ("meeting_id"))",
};

// Columns added to meetings after the table's first form; tried on every connect, and they fail
// harmlessly once present.
constexpr const char* kAddedColumns[] = {
    R"(ALTER TABLE "meetings" ADD COLUMN "participants_json" TEXT)",
    R"(ALTER TABLE "meetings" ADD COLUMN "audio_file_path" TEXT)",
};

// The one text form of an identifier used in every id and meeting_id column; lookups only match
// rows written in this same form.
QString idText(const QUuid& id) { return Uuid::toText(id); }

// Participants column: NULL for an empty list or when no text can be formed.
std::optional<QString> participantsText(const std::vector<Participant>& participants)
{
    // An empty list is stored as NULL, which parseMeetingRow skips, so it reads back as no
    // participants.
    if (participants.empty())
        return std::nullopt;
    // An encoding error also yields NULL, so a meeting's participants never make its save or
    // update fail.
    try {
        const QByteArray json = Json::compact(Meeting::participantsToJson(participants));
        if (!Json::isValidUtf8(json))
            return std::nullopt;
        return QString::fromUtf8(json);
    } catch (const Json::Error&) {
        return std::nullopt;
    }
}

// A JSON column's text; the bytes must be UTF-8 or the write fails with the given message.
QString jsonColumnText(const QByteArray& json, const char* failure)
{
    // Thrown inside a writing lambda before any statement is stepped, so nothing of that row is
    // written.
    if (!Json::isValidUtf8(json))
        throw DatabaseError::writeFailed(QString::fromLatin1(failure));
    return QString::fromUtf8(json);
}

// Converts an optional Instant to seconds since 1970 and back in instant(); an absent time stays
// absent both ways.
std::optional<double> seconds(const std::optional<Instant>& t)
{
    return t ? std::optional<double>(t->secondsSince1970) : std::nullopt;
}

std::optional<Instant> instant(const std::optional<double>& s)
{
    return s ? std::optional<Instant>(Instant::fromSecondsSince1970(*s)) : std::nullopt;
}

}  // namespace

// A single file-backed instance, built on first use. Its constructor never throws, so this always
// returns, and a failed open shows up later as notConnected from db().
DatabaseManager& DatabaseManager::shared()
{
    static DatabaseManager instance(false);
    return instance;
}

// In memory, no folder exists to check, and a failure leaves m_connectFailure empty, which gives
// the restart message.
DatabaseManager::DatabaseManager(bool inMemory)
{
    if (inMemory) {
        connect(u":memory:"_s);
        return;
    }
    // Without a folder, m_db stays empty and this reason is what db() later reports.
    const auto folder = AppPaths::applicationFolder();
    QString error;
    if (!folder) {
        m_connectFailure = u"No application data folder is available."_s;
        qCCritical(lcDatabase, "Database connection failed: %s", qUtf8Printable(m_connectFailure));
        return;
    }
    // The folder as checked (made owner-only, no link followed), held open while the store is
    // opened by its path: the same folder, by device and inode, must still be at that path after.
    const int folderFd = AppPaths::openPrivateFolder(*folder, true, &error);
    // A negative descriptor means the check failed, and error holds why.
    if (folderFd < 0) {
        m_connectFailure = error;
        qCCritical(lcDatabase, "Database connection failed: %s", qUtf8Printable(error));
        return;
    }
    // SQLite reads what it finds at these names: a named pipe there would hold the start up.
    const QByteArray name = QFile::encodeName(QFileInfo(*AppPaths::databaseFile()).fileName());
    for (const QByteArray& suffix : {QByteArray(), QByteArray("-journal"), QByteArray("-wal"), QByteArray("-shm")}) {
        if (!AppPaths::setAsideUnlessRegular(folderFd, name + suffix, &error)) {
            ::close(folderFd);
            m_connectFailure = error;
            qCCritical(lcDatabase, "Database connection failed: %s", qUtf8Printable(error));
            return;
        }
    }
    // Opened by path while folderFd still pins the folder that was checked.
    connect(*AppPaths::databaseFile());
    struct stat checked {};
    struct stat now {};
    // A second open, without the first open's preparation, is compared to the held one by device
    // and inode. If it fails, same is false.
    const int again = AppPaths::openPrivateFolder(*folder, false);
    const bool same = again >= 0 && ::fstat(folderFd, &checked) == 0 && ::fstat(again, &now) == 0
        && checked.st_dev == now.st_dev && checked.st_ino == now.st_ino;
    if (again >= 0)
        ::close(again);
    ::close(folderFd);
    // Applies only when the store did open: a store opened in a folder swapped in meanwhile is
    // closed again and reported.
    if (!same && m_db) {
        m_db.reset();
        m_connectFailure = u"The data folder “%1” was changed while it was opened."_s.arg(*folder);
        qCCritical(lcDatabase, "Database connection failed: %s", qUtf8Printable(m_connectFailure));
        return;
    }
    // A store that cannot be made where nothing may be written: restarting would not change that.
    if (!m_db && ::access(QFile::encodeName(*folder).constData(), W_OK) != 0)
        m_connectFailure = u"The data folder “%1” cannot be written."_s.arg(*folder);
}

// No folder checks and no reason recorded: a failed open reports the restart message.
DatabaseManager::DatabaseManager(const QString& filePath) { connect(filePath); }

DatabaseManager::~DatabaseManager() = default;

// Creates the SQLite connection and the schema. A failed open is logged and leaves m_db empty and
// m_connectFailure as it was.
void DatabaseManager::connect(const QString& path)
{
    try {
        m_db = std::make_unique<SqliteDatabase>(path);
    } catch (const SqliteError& e) {
        qCCritical(lcDatabase, "Database connection failed: %s", qUtf8Printable(e.description()));
        m_db.reset();
        return;
    }
    // Read through a memory map rather than a read() per page: a transcript spans many overflow
    // pages. Purely an I/O setting; an unsupported file system simply keeps ordinary reads.
    try {
        // 1073741824 bytes is 1 GiB, the most of the file that will be mapped.
        m_db->execute("PRAGMA mmap_size = 1073741824");
    } catch (const SqliteError&) {
    }
    // Runs on every successful open; an existing store only gets no-op statements plus the column
    // additions.
    createTables();
}

void DatabaseManager::createTables()
{
    // Reached with no connection when connect is not the caller; there is nothing to create.
    if (!m_db)
        return;
    // One transaction for the whole schema: a new store is made with one write to the disk,
    // not one per table and index (each its own synced commit, most of a first start's time).
    try {
        m_db->execute("BEGIN");
    } catch (const SqliteError& e) {
        qCCritical(lcDatabase, "Table creation failed: %s", qUtf8Printable(e.description()));
        return;
    }
    // Any failed CREATE rolls the whole schema back and skips the column additions; m_db stays
    // set.
    try {
        for (const char* sql : kCreateStatements)
            m_db->execute(sql);
    } catch (const SqliteError& e) {
        qCCritical(lcDatabase, "Table creation failed: %s", qUtf8Printable(e.description()));
        try {
            m_db->execute("ROLLBACK");
        } catch (const SqliteError&) {
        }
        return;
    }
    // Fails with "duplicate column" on every start after the first; that is expected (a failed
    // statement leaves the transaction open).
    for (const char* sql : kAddedColumns) {
        try {
            m_db->execute(sql);
        } catch (const SqliteError&) {
        }
    }
    // A failed COMMIT is logged and rolled back; no error reaches the caller.
    try {
        m_db->execute("COMMIT");
    } catch (const SqliteError& e) {
        qCCritical(lcDatabase, "Table creation failed: %s", qUtf8Printable(e.description()));
        try {
            m_db->execute("ROLLBACK");
        } catch (const SqliteError&) {
        }
    }
}

// Throws notConnected with the reason the constructor recorded, which is empty in the cases where
// no reason was set.
SqliteDatabase& DatabaseManager::db()
{
    if (!m_db)
        throw DatabaseError::notConnected(m_connectFailure);
    return *m_db;
}

// Example: "/r/Recordings/a.m4a" passes its last component "a.m4a" to isRegularEntry. A path
// without '/' gives lastIndexOf -1, so the whole text is checked.
bool DatabaseManager::isInsideRecordingsDirectory(const QString& path)
{
    // Judged on the text as stored, never tidied: "sub/../x" is resolved by the kernel after
    // following "sub", so a tidied text can name another file than the one a delete would hit.
    if (!RecordingFiles::namesEntryInFolder(path))
        return false;
    return RecordingFiles::isRegularEntry(path.mid(path.lastIndexOf(u'/') + 1));
}

// MARK: - Meetings

template <typename F>
void DatabaseManager::inTransaction(F&& work, const char* begin)
{
    auto& d = db();
    d.execute(begin);
    try {
        work();
        d.execute("COMMIT");
    } catch (...) {
        try {
            d.execute("ROLLBACK");
        } catch (const SqliteError&) {
        }
        throw;
    }
}

// Binds key as the only parameter and parses the first row alone. If the parser rejects that row,
// the result is empty even when later rows exist.
template <typename T>
std::optional<T> DatabaseManager::readFirst(const char* sql, const QString& key, RowParser<T> parse)
{
    auto& d = db();
    return reading([&]() -> std::optional<T> {
        auto s = d.statement(sql);
        s->bind(1, key);
        if (!s->step())
            return std::nullopt;
        return (this->*parse)(*s);
    });
}

// With key absent, the SQL must have no placeholder. Rows the parser rejects are left out, and the
// rest keep the query's order.
template <typename T>
std::vector<T> DatabaseManager::readAll(const char* sql, const std::optional<QString>& key, RowParser<T> parse)
{
    auto& d = db();
    return reading([&] {
        std::vector<T> out;
        auto s = d.statement(sql);
        if (key)
            s->bind(1, *key);
        while (s->step())
            if (auto row = (this->*parse)(*s))
                out.push_back(std::move(*row));
        return out;
    });
}

// A single-statement write whose only parameter is key, such as a delete by id.
void DatabaseManager::writeWithKey(const char* sql, const QString& key)
{
    auto& d = db();
    writing([&] {
        auto s = d.statement(sql);
        s->bind(1, key);
        s->step();
    });
}

// Closes every meeting still marked recording or paused and returns the ids of the meetings it
// closed or gave a recovered transcript.
std::vector<QUuid> DatabaseManager::cleanupStaleMeetings()
{
    auto& d = db();
    struct Stale {
        QString id;
        double startTime = 0;
        std::optional<QString> audioPath;
    };
    // A meeting left recording by a hard exit ends where its recording really ends: the later of
    // the audio that decodes from its file and the end of its last stored segment. Its row's
    // last update is only the fallback, since nothing touches the row while it records.
    const std::vector<Stale> stale = writing([&] {
        std::vector<Stale> out;
        auto s = d.statement(R"(SELECT "id", "start_time", "audio_file_path" FROM "meetings" WHERE "status" IN ('recording', 'paused'))");
        while (s->step())
            out.push_back({s->text(0), s->real(1), s->optionalText(2)});
        return out;
    });
    struct Ending {
        QString id;
        std::optional<double> endTime;
    };
    std::vector<Ending> endings;
    // Example: start 1000, audio decoding to 300 s, last segment ending at 320 gives end_time
    // 1320. With neither measured, end_time falls back to updated_at.
    for (const Stale& meeting : stale) {
        double recorded = 0;
        bool measured = false;
        // An identifier that does not parse measures nothing, so that meeting ends at its
        // updated_at.
        const auto id = Uuid::parse(meeting.id.toUtf8());
        // The recording is measured where a delete would find it: the meeting's own entry in
        // the recordings folder, never a stored path that leads elsewhere.
        if (id && RecordingFiles::isRegularEntry(RecordingFiles::entryName(*id, meeting.audioPath))) {
            const auto entry = RecordingFiles::entryPath(*id, meeting.audioPath);
            // Audio that decodes to zero seconds, or not at all, does not count as measured.
            if (const auto seconds = entry ? decodedAudioSeconds(*entry) : std::nullopt; seconds && *seconds > 0) {
                recorded = *seconds;
                measured = true;
            }
        }
        if (id) {
            std::vector<TranscriptSegment> segments;
            // A failed read is logged and the meeting is still closed, on audio alone or on
            // updated_at.
            try {
                segments = fetchRecordedSegments(*id);
            } catch (const DatabaseError& e) {
                qCCritical(lcDatabase, "Reading the recorded segments failed: %s", qUtf8Printable(e.description()));
            }
            for (const TranscriptSegment& segment : segments) {
                // Segment end times are offsets into the recording, so the largest one is added to
                // start_time below.
                recorded = std::max(recorded, segment.endTime);
                measured = true;
            }
        }
        endings.push_back({meeting.id, measured ? std::optional<double>(meeting.startTime + recorded) : std::nullopt});
    }

    std::vector<QUuid> touched;
    const qint64 changed = writing([&] {
        qint64 count = 0;
        // Emptied at the start of the work so the list holds only ids changed by this run of it.
        touched.clear();
        inTransaction([&] {
            for (const Ending& ending : endings) {
                // Both statements repeat the status test, so a meeting whose status changed since
                // the first read is left alone and not counted.
                auto s = ending.endTime
                             ? d.statement(R"(UPDATE "meetings" SET "status" = 'completed', "end_time" = ? WHERE "id" = ? AND "status" IN ('recording', 'paused'))")
                             : d.statement(R"(UPDATE "meetings" SET "status" = 'completed', "end_time" = "updated_at" WHERE "id" = ? AND "status" IN ('recording', 'paused'))");
                int column = 1;
                if (ending.endTime)
                    s->bind(column++, *ending.endTime);
                s->bind(column, ending.id);
                s->step();
                // changes() reports the rows this UPDATE changed; 0 means the meeting is no longer
                // stale or no longer exists.
                if (d.changes() > 0) {
                    ++count;
                    if (const auto id = Uuid::parse(ending.id.toUtf8()))
                        touched.push_back(*id);
                }
            }
        });
        return count;
    });
    if (changed > 0)
        qCInfo(lcDatabase, "Cleaned up %ld stale meeting(s) left in recording/paused state.", long(changed));
    // Recovery runs after the meetings are closed. Its ids are added without repeating one already
    // in touched.
    for (const QUuid& id : recoverRecordedSegments()) {
        if (std::find(touched.begin(), touched.end(), id) == touched.end())
            touched.push_back(id);
    }
    return touched;
}

// Turns each meeting's leftover recorded segments into its transcript and returns the ids given
// one.
std::vector<QUuid> DatabaseManager::recoverRecordedSegments()
{
    auto& d = db();
    // Segments whose recording never closed become their meeting's transcript; those of a
    // meeting that no longer exists are dropped.
    const QStringList meetings = writing([&] {
        QStringList out;
        auto s = d.statement(R"(SELECT DISTINCT "meeting_id" FROM "recorded_segments")");
        while (s->step())
            out << s->text(0);
        return out;
    });
    std::vector<QUuid> recovered;
    // An unparseable key or a meeting that is gone leaves segments empty, so its rows are deleted
    // below.
    for (const QString& key : meetings) {
        const auto id = Uuid::parse(key.toUtf8());
        std::optional<std::vector<TranscriptSegment>> segments;
        if (id && fetchMeeting(*id)) {
            try {
                segments = fetchRecordedSegments(*id);
            } catch (const DatabaseError& e) {
                qCCritical(lcDatabase, "Reading the recorded segments failed: %s", qUtf8Printable(e.description()));
                // A read failure keeps that meeting's rows for a later attempt, and it is not
                // counted as recovered.
                continue;
            }
        }
        // Rows that all failed to decode also leave an empty list and are deleted rather than
        // kept.
        if (segments && !segments->empty()) {
            // The language is the system locale's BCP 47 name and the creation time is now, since
            // the segments carry neither.
            Transcript transcript{Uuid::create(), *id, std::move(*segments), QLocale::system().bcp47Name(), Instant::now()};
            // Folds with any transcript rows the meeting already has and deletes its recorded
            // segments in the same transaction.
            saveRecordedTranscript(transcript);
            recovered.push_back(*id);
            qCInfo(lcDatabase, "Recovered %ld transcript segment(s) of an unfinished recording.", long(transcript.segments.size()));
        } else {
            writeWithKey(R"(DELETE FROM "recorded_segments" WHERE "meeting_id" = ?)", key);
        }
    }
    return recovered;
}

// An INSERT: an id already stored fails on the primary key. updated_at is taken from the meeting
// as given, unlike in updateMeeting.
void DatabaseManager::saveMeeting(const Meeting& m)
{
    auto& d = db();
    writing([&] {
        const auto participants = participantsText(m.participants);
        auto s = d.statement(R"(INSERT INTO "meetings" ("id", "title", "start_time", "end_time", "calendar_event_id", "meeting_type", "status", "participants_json", "audio_file_path", "created_at", "updated_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        s->bind(1, idText(m.id));
        s->bind(2, m.title);
        s->bind(3, m.startTime.secondsSince1970);
        s->bind(4, seconds(m.endTime));
        s->bind(5, m.calendarEventID);
        s->bind(6, MeetingTypes::toString(m.meetingType));
        s->bind(7, MeetingStatuses::toString(m.status));
        s->bind(8, participants);
        s->bind(9, m.audioFilePath);
        s->bind(10, m.createdAt.secondsSince1970);
        s->bind(11, m.updatedAt.secondsSince1970);
        s->step();
    });
}

// Meetings come newest start first. A status filter binds its text form as the query's one
// parameter.
std::vector<Meeting> DatabaseManager::fetchMeetings(std::optional<MeetingStatus> status)
{
    if (status)
        return readAll("SELECT " MEETING_COLUMNS R"( FROM "meetings" WHERE "status" = ? ORDER BY "start_time" DESC)",
                       MeetingStatuses::toString(*status), &DatabaseManager::parseMeetingRow);
    return readAll("SELECT " MEETING_COLUMNS R"( FROM "meetings" ORDER BY "start_time" DESC)", std::nullopt,
                   &DatabaseManager::parseMeetingRow);
}

std::optional<Meeting> DatabaseManager::fetchMeeting(const QUuid& id)
{
    return readFirst("SELECT " MEETING_COLUMNS R"( FROM "meetings" WHERE "id" = ? LIMIT 1)", idText(id), &DatabaseManager::parseMeetingRow);
}

// Rewrites every column but id and created_at, and stamps updated_at with the current time. An id
// with no row changes nothing and raises no error.
void DatabaseManager::updateMeeting(const Meeting& m)
{
    auto& d = db();
    writing([&] {
        const auto participants = participantsText(m.participants);
        auto s = d.statement(R"(UPDATE "meetings" SET "title" = ?, "start_time" = ?, "end_time" = ?, "calendar_event_id" = ?, "meeting_type" = ?, "status" = ?, "participants_json" = ?, "audio_file_path" = ?, "updated_at" = ? WHERE "id" = ?)");
        s->bind(1, m.title);
        s->bind(2, m.startTime.secondsSince1970);
        s->bind(3, seconds(m.endTime));
        s->bind(4, m.calendarEventID);
        s->bind(5, MeetingTypes::toString(m.meetingType));
        s->bind(6, MeetingStatuses::toString(m.status));
        s->bind(7, participants);
        s->bind(8, m.audioFilePath);
        s->bind(9, Instant::now().secondsSince1970);
        s->bind(10, idText(m.id));
        s->step();
    });
}

void DatabaseManager::deleteMeeting(const QUuid& id)
{
    auto& d = db();
    const QString key = idText(id);
    // The rows go in one transaction, and the recording only after they are gone: a failure
    // half-way must not leave a meeting whose recording was already deleted.
    const std::optional<std::optional<QString>> audioPath = writing([&]() -> std::optional<std::optional<QString>> {
        auto s = d.statement(R"(SELECT "audio_file_path" FROM "meetings" WHERE "id" = ? LIMIT 1)");
        s->bind(1, key);
        if (!s->step())
            return std::nullopt;
        return s->optionalText(0);
    });
    writing([&] {
        inTransaction([&] {
            // Dependent rows go before the meeting itself, all in one transaction that commits or
            // rolls back whole.
            for (const char* sql : {R"(DELETE FROM "notes" WHERE "meeting_id" = ?)", R"(DELETE FROM "enhanced_notes" WHERE "meeting_id" = ?)",
                                    R"(DELETE FROM "transcripts" WHERE "meeting_id" = ?)", R"(DELETE FROM "recorded_segments" WHERE "meeting_id" = ?)",
                                    R"(DELETE FROM "meetings" WHERE "id" = ?)"}) {
                auto s = d.statement(sql);
                s->bind(1, key);
                s->step();
            }
        });
    });
    // The stored path only picks a name inside the recordings folder; a failed removal is ignored.
    if (audioPath)
        RecordingFiles::remove(id, *audioPath);
}

std::optional<Meeting> DatabaseManager::parseMeetingRow(SqliteStatement& row)
{
    // A row whose id is unreadable is logged and left out of any list it would be in.
    const auto id = Uuid::parse(row.bytes(0));
    if (!id) {
        qCCritical(lcDatabase, "Skipping meeting row with invalid UUID: %s", logExcerpt(row.text(0)).constData());
        return std::nullopt;
    }
    Meeting m;
    m.id = *id;
    // A NULL, non-UTF-8 or unparseable participants column leaves the list empty without failing
    // the row.
    if (!row.isNull(9)) {
        const QByteArrayView json = row.bytes(9);
        try {
            if (Json::isValidUtf8(json))
                m.participants = Meeting::participantsFromJson(Json::parseArray(json));
        } catch (const Json::Error&) {
            m.participants.clear();
        }
    }
    m.title = row.text(1);
    m.startTime = Instant::fromSecondsSince1970(row.real(2));
    m.endTime = instant(row.optionalReal(3));
    m.calendarEventID = row.optionalText(4);
    // Unknown stored texts fall back to other and draft rather than dropping the row.
    m.meetingType = MeetingTypes::fromString(row.text(5)).value_or(MeetingType::other);
    m.status = MeetingStatuses::fromString(row.text(6)).value_or(MeetingStatus::draft);
    m.audioFilePath = row.optionalText(10);
    m.createdAt = Instant::fromSecondsSince1970(row.real(7));
    m.updatedAt = Instant::fromSecondsSince1970(row.real(8));
    return m;
}

// MARK: - Notes

void DatabaseManager::saveNote(const Note& n)
{
    // A note without a meeting is stored with a NULL meeting_id.
    auto& d = db();
    writing([&] {
        auto s = d.statement(R"(INSERT INTO "notes" ()" NOTE_COLUMNS R"() VALUES (?, ?, ?, ?, ?, ?))");
        s->bind(1, idText(n.id));
        s->bind(2, n.meetingID ? std::optional<QString>(idText(*n.meetingID)) : std::nullopt);
        s->bind(3, n.content);
        s->bind(4, n.isPinned);
        s->bind(5, n.createdAt.secondsSince1970);
        s->bind(6, n.updatedAt.secondsSince1970);
        s->step();
    });
}

std::vector<Note> DatabaseManager::fetchNotes(const QUuid& meetingID)
{
    // A meeting's notes come oldest first; fetchAllNotes below lists newest first.
    return readAll("SELECT " NOTE_COLUMNS R"( FROM "notes" WHERE "meeting_id" = ? ORDER BY "created_at" ASC)", idText(meetingID),
                   &DatabaseManager::parseNoteRow);
}

std::optional<Note> DatabaseManager::fetchNote(const QUuid& id)
{
    return readFirst("SELECT " NOTE_COLUMNS R"( FROM "notes" WHERE "id" = ? LIMIT 1)", idText(id), &DatabaseManager::parseNoteRow);
}

std::vector<Note> DatabaseManager::fetchAllNotes()
{
    return readAll("SELECT " NOTE_COLUMNS R"( FROM "notes" ORDER BY "created_at" DESC)", std::nullopt, &DatabaseManager::parseNoteRow);
}

void DatabaseManager::updateNote(const Note& n)
{
    auto& d = db();
    writing([&] {
        // Only content, pin and updated_at change; the meeting link and created_at keep their
        // stored values.
        auto s = d.statement(R"(UPDATE "notes" SET "content" = ?, "is_pinned" = ?, "updated_at" = ? WHERE "id" = ?)");
        s->bind(1, n.content);
        s->bind(2, n.isPinned);
        s->bind(3, Instant::now().secondsSince1970);
        s->bind(4, idText(n.id));
        s->step();
    });
}

void DatabaseManager::deleteNote(const QUuid& id)
{
    writeWithKey(R"(DELETE FROM "notes" WHERE "id" = ?)", idText(id));
}

std::optional<Note> DatabaseManager::parseNoteRow(SqliteStatement& row)
{
    const auto id = Uuid::parse(row.bytes(0));
    if (!id) {
        qCCritical(lcDatabase, "Skipping note row with invalid UUID: %s", logExcerpt(row.text(0)).constData());
        return std::nullopt;
    }
    Note n;
    n.id = *id;
    if (!row.isNull(1))
        n.meetingID = Uuid::parse(row.bytes(1));  // unreadable: a standalone note
    n.content = row.text(2);
    // Any nonzero value reads as pinned.
    n.isPinned = row.integer(3) != 0;
    n.createdAt = Instant::fromSecondsSince1970(row.real(4));
    n.updatedAt = Instant::fromSecondsSince1970(row.real(5));
    return n;
}

// MARK: - Enhanced notes and transcripts

void DatabaseManager::saveEnhancedNote(const EnhancedNote& n)
{
    auto& d = db();
    writing([&] {
        // All three JSON texts are encoded before the statement is made, so any non-UTF-8 one
        // throws writeFailed and nothing is inserted.
        const QString decisions = jsonColumnText(Json::compact(Json::strings(n.keyDecisions)), "Failed to encode key decisions as UTF-8");
        const QString items = jsonColumnText(Json::compact(EnhancedNote::actionItemsToJson(n.actionItems)), "Failed to encode action items as UTF-8");
        const QString topics = jsonColumnText(Json::compact(Json::strings(n.topics)), "Failed to encode topics as UTF-8");
        auto s = d.statement(R"(INSERT INTO "enhanced_notes" ()" ENHANCED_COLUMNS R"() VALUES (?, ?, ?, ?, ?, ?, ?))");
        s->bind(1, idText(n.id));
        s->bind(2, idText(n.meetingID));
        s->bind(3, n.summary);
        s->bind(4, decisions);
        s->bind(5, items);
        s->bind(6, topics);
        s->bind(7, n.generatedAt.secondsSince1970);
        s->step();
    });
}

std::optional<EnhancedNote> DatabaseManager::fetchEnhancedNote(const QUuid& meetingID)
{
    // Several rows per meeting are allowed; the one inserted first wins.
    return readFirst("SELECT " ENHANCED_COLUMNS R"( FROM "enhanced_notes" WHERE "meeting_id" = ? ORDER BY rowid LIMIT 1)",
                     idText(meetingID), &DatabaseManager::parseEnhancedNoteRow);
}

std::vector<EnhancedNote> DatabaseManager::fetchAllEnhancedNotes()
{
    return readAll("SELECT " ENHANCED_COLUMNS R"( FROM "enhanced_notes" ORDER BY "generated_at" DESC)", std::nullopt,
                   &DatabaseManager::parseEnhancedNoteRow);
}

std::optional<EnhancedNote> DatabaseManager::parseEnhancedNoteRow(SqliteStatement& row)
{
    // The JSON columns come first: a row that is broken there fails the read even when its
    // identifier would have been skipped.
    struct Column { int index; const char* log; };
    const Column columns[] = {{3, "Skipping enhanced note row: invalid UTF-8 in keyDecisions column"},
                              {4, "Skipping enhanced note row: invalid UTF-8 in actionItems column"},
                              {5, "Skipping enhanced note row: invalid UTF-8 in topics column"}};
    QJsonArray arrays[3];
    for (int i = 0; i < 3; ++i) {
        const QByteArrayView bytes = row.bytes(columns[i].index);
        if (!Json::isValidUtf8(bytes)) {
            qCCritical(lcDatabase, "%s", columns[i].log);
            return std::nullopt;
        }
        // A parse error is not caught here: it leaves this function and ends the whole read.
        arrays[i] = Json::parseArray(bytes);
    }
    EnhancedNote n;
    n.keyDecisions = Json::stringList(arrays[0]);
    n.actionItems = EnhancedNote::actionItemsFromJson(arrays[1]);
    n.topics = Json::stringList(arrays[2]);
    // When rowAndMeetingIDs gives nothing, the row is skipped after its JSON has already been
    // checked.
    const auto ids = rowAndMeetingIDs(row.bytes(0), row.bytes(1), "enhanced note");
    if (!ids)
        return std::nullopt;
    std::tie(n.id, n.meetingID) = *ids;
    n.summary = row.text(2);
    n.generatedAt = Instant::fromSecondsSince1970(row.real(6));
    return n;
}

void DatabaseManager::saveTranscript(const Transcript& t)
{
    // Called first so a missing connection throws notConnected before any write starts.
    db();
    // The new transcript is folded with the meeting's stored rows, which are replaced by it.
    writing([&] { inTransaction([&] { replaceTranscript(t); }, "BEGIN IMMEDIATE"); });
}

void DatabaseManager::saveRecordedTranscript(const Transcript& t)
{
    auto& d = db();
    writing([&] {
        inTransaction(
            [&] {
                // Both steps share one transaction: a crash leaves either the recorded segments or
                // the transcript made from them, never neither.
                replaceTranscript(t);
                auto s = d.statement(R"(DELETE FROM "recorded_segments" WHERE "meeting_id" = ?)");
                s->bind(1, idText(t.meetingID));
                s->step();
            },
            "BEGIN IMMEDIATE");
    });
}

void DatabaseManager::appendRecordedSegment(const QUuid& meetingID, const TranscriptSegment& segment)
{
    appendRecordedSegments(meetingID, {segment});
}

void DatabaseManager::appendRecordedSegments(const QUuid& meetingID, const std::vector<TranscriptSegment>& segments)
{
    // An empty batch returns before db(), so it does not throw even without a connection.
    if (segments.empty())
        return;
    auto& d = db();
    writing([&] {
        // One transaction per batch: if any segment fails to encode, the whole batch is rolled
        // back.
        inTransaction([&] {
            for (const TranscriptSegment& segment : segments) {
                const QString json = jsonColumnText(Json::compact(segment.toJson()), "Failed to encode transcript segments as UTF-8");
                auto s = d.statement(R"(INSERT INTO "recorded_segments" ("meeting_id", "segment") VALUES (?, ?))");
                s->bind(1, idText(meetingID));
                s->bind(2, json);
                s->step();
            }
        });
    });
}

std::vector<TranscriptSegment> DatabaseManager::fetchRecordedSegments(const QUuid& meetingID)
{
    auto& d = db();
    return reading([&] {
        std::vector<TranscriptSegment> out;
        // Ordered by rowid, which is the order the segments arrived in.
        auto s = d.statement(R"(SELECT "segment" FROM "recorded_segments" WHERE "meeting_id" = ? ORDER BY rowid)");
        s->bind(1, idText(meetingID));
        while (s->step()) {
            // A row torn or damaged on disk costs that segment, not the others.
            const QByteArray one = '[' + QByteArray(s->bytes(0).data(), s->bytes(0).size()) + ']';
            try {
                for (TranscriptSegment& segment : SegmentsJsonDecoder::decode(one))
                    out.push_back(std::move(segment));
            } catch (const Json::Error& e) {
                qCCritical(lcDatabase, "Skipping recorded segment: %s", qUtf8Printable(e.description()));
            }
        }
        return out;
    });
}

void DatabaseManager::relabelRecordedSegments(const QUuid& meetingID, const std::vector<TranscriptSegment>& segments)
{
    if (segments.empty())
        return;
    // Segment id mapped to its new speaker; an empty optional clears the label. A repeated id
    // keeps the last one given.
    QHash<QUuid, std::optional<QString>> labels;
    for (const TranscriptSegment& segment : segments)
        labels.insert(segment.id, segment.speaker);
    auto& d = db();
    writing([&] {
        // Read and rewritten in one transaction that no other writer enters: a row appended
        // meanwhile is not lost.
        inTransaction(
            [&] {
                std::vector<std::pair<qint64, QString>> changed;
                {
                    auto s = d.statement(R"(SELECT rowid, "segment" FROM "recorded_segments" WHERE "meeting_id" = ?)");
                    s->bind(1, idText(meetingID));
                    while (s->step()) {
                        const QByteArray one = '[' + QByteArray(s->bytes(1).data(), s->bytes(1).size()) + ']';
                        std::vector<TranscriptSegment> decoded;
                        try {
                            decoded = SegmentsJsonDecoder::decode(one);
                        } catch (const Json::Error&) {
                            continue;  // a damaged row stays as it is; the recovery skips it
                        }
                        // Only rows decoding to exactly one segment listed in labels are
                        // considered. A row already carrying the wanted label is not rewritten.
                        if (decoded.size() != 1 || !labels.contains(decoded.front().id))
                            continue;
                        TranscriptSegment& segment = decoded.front();
                        const std::optional<QString> label = labels.value(segment.id);
                        if (segment.speaker == label)
                            continue;
                        segment.speaker = label;
                        changed.emplace_back(s->integer(0), jsonColumnText(Json::compact(segment.toJson()),
                                                                             "Failed to encode transcript segments as UTF-8"));
                    }
                }
                // Updates run after the reading statement's scope has ended, so no row is changed
                // while that statement still steps over the table.
                for (const auto& [rowid, json] : changed) {
                    auto s = d.statement(R"(UPDATE "recorded_segments" SET "segment" = ? WHERE rowid = ?)");
                    s->bind(1, json);
                    s->bind(2, rowid);
                    s->step();
                }
            },
            "BEGIN IMMEDIATE");
    });
}

void DatabaseManager::discardRecordedSegments(const QUuid& meetingID)
{
    writeWithKey(R"(DELETE FROM "recorded_segments" WHERE "meeting_id" = ?)", idText(meetingID));
}

// Must run inside the caller's transaction. Every decodable row of the meeting is deleted, except
// the one whose id is keep. Rows that failed to decode are neither listed nor deleted. The given
// segments are then combined with those of every listed row, kept row included, through
// TranscriptFold::withMissingFromAll.
std::vector<TranscriptSegment> DatabaseManager::foldStoredRows(const QString& meetingKey, std::vector<TranscriptSegment> segments,
                                                               const std::optional<QUuid>& keep)
{
    auto& d = db();
    const std::vector<StoredTranscript> rows = readTranscriptRows(meetingKey);
    // Pointers into rows, which lives until the return, so they stay valid for the fold.
    std::vector<const std::vector<TranscriptSegment>*> older;
    older.reserve(rows.size());
    for (const StoredTranscript& row : rows) {
        older.push_back(&row.transcript.segments);
        if (keep && row.transcript.id == *keep)
            continue;
        auto s = d.statement(R"(DELETE FROM "transcripts" WHERE rowid = ?)");
        s->bind(1, row.rowid);
        s->step();
    }
    return TranscriptFold::withMissingFromAll(std::move(segments), older);
}

void DatabaseManager::replaceTranscript(const Transcript& t)
{
    Transcript merged = t;
    // No row is kept, so the meeting ends with only the merged row, inserted under t's own id.
    merged.segments = foldStoredRows(idText(t.meetingID), t.segments, std::nullopt);
    insertTranscript(merged);
}

// Opens no transaction of its own; every caller runs it inside one.
void DatabaseManager::insertTranscript(const Transcript& t)
{
    auto& d = db();
    const QString segments = jsonColumnText(SegmentsJson::encode(t.segments), "Failed to encode transcript segments as UTF-8");
    auto s = d.statement(R"(INSERT INTO "transcripts" ()" TRANSCRIPT_COLUMNS R"() VALUES (?, ?, ?, ?, ?))");
    s->bind(1, idText(t.id));
    s->bind(2, idText(t.meetingID));
    s->bind(3, segments);
    s->bind(4, t.language);
    s->bind(5, t.createdAt.secondsSince1970);
    s->step();
}

// A meeting's transcript rows with their rowids, newest first.
#define TRANSCRIPT_ROWS_OF_MEETING "SELECT " TRANSCRIPT_COLUMNS R"(, rowid FROM "transcripts" WHERE "meeting_id" = ? ORDER BY rowid DESC)"

// Decodes every row of the meeting, newest first. A row the parser returns nothing for is dropped
// silently, while a row that throws Json::Error is logged and dropped. Only the first such error
// is kept in failure, so a caller can rethrow it when no row at all could be read.
std::vector<DatabaseManager::StoredTranscript> DatabaseManager::readTranscriptRows(const QString& meetingKey, std::exception_ptr* failure)
{
    auto& d = db();
    std::vector<StoredTranscript> out;
    auto s = d.statement(TRANSCRIPT_ROWS_OF_MEETING);
    s->bind(1, meetingKey);
    while (s->step()) {
        try {
            if (auto t = parseTranscriptRow(*s))
                out.push_back({s->integer(5), std::move(*t)});
        } catch (const Json::Error& e) {
            // Only the identifier is logged: the segments hold meeting content.
            qCCritical(lcDatabase, "Leaving out an undecodable transcript row %s: %s", logExcerpt(s->text(0)).constData(),
                       qUtf8Printable(e.description()));
            if (failure && !*failure)
                *failure = std::current_exception();
        }
    }
    return out;
}

// Rewrites the segments of the row with t's id, folding in the meeting's other rows and deleting
// them.
void DatabaseManager::updateTranscript(const Transcript& t)
{
    auto& d = db();
    writing([&] {
        inTransaction(
            [&] {
                const QString key = idText(t.id);
                std::optional<QString> meetingKey;
                {
                    auto s = d.statement(R"(SELECT "meeting_id" FROM "transcripts" WHERE "id" = ? LIMIT 1)");
                    s->bind(1, key);
                    if (s->step())
                        meetingKey = s->text(0);
                }
                // An unknown id throws, which rolls the transaction back; nothing is inserted.
                if (!meetingKey)
                    throw DatabaseError::writeFailed(u"Transcript not found for update: "_s + key);
                // The row keeps its meeting, language and time; the meeting's other rows, if an
                // earlier version left any, are folded into it.
                const std::vector<TranscriptSegment> merged = foldStoredRows(*meetingKey, t.segments, t.id);
                const QString segments = jsonColumnText(SegmentsJson::encode(merged), "Failed to encode transcript segments as UTF-8");
                auto s = d.statement(R"(UPDATE "transcripts" SET "segments" = ? WHERE "id" = ?)");
                s->bind(1, segments);
                s->bind(2, key);
                s->step();
            },
            "BEGIN IMMEDIATE");
    });
}

std::optional<Transcript> DatabaseManager::fetchTranscript(const QUuid& meetingID)
{
    auto& d = db();
    const QString key = idText(meetingID);
    // With write-back on, a meeting that has more than one row is first folded and stored as one.
    if (m_writesFoldedRowsBack) {
        qint64 rows = 0;
        {
            // Served by the meeting_id index alone: no segments column is read.
            auto s = d.statement(R"(SELECT count(*) FROM "transcripts" WHERE "meeting_id" = ?)");
            s->bind(1, key);
            if (s->step())
                rows = s->integer(0);
        }
        if (rows > 1) {
            try {
                // Any error other than DatabaseError passes to the caller; a DatabaseError falls
                // through to the read-only fold below.
                return writing([&] { return foldRowsIntoOne(key); });
            } catch (const DatabaseError& e) {
                // A store that cannot be written (a read-only folder) still reads as one.
                qCWarning(lcDatabase, "A meeting's transcript rows could not be written back as one: %s",
                          qUtf8Printable(e.description()));
            }
        }
    }
    return reading([&]() -> std::optional<Transcript> {
        std::exception_ptr failure;
        std::vector<StoredTranscript> rows = readTranscriptRows(key, &failure);
        // No row at all returns nothing. Rows that all failed to decode rethrow the first decode
        // error instead.
        if (rows.empty()) {
            if (failure)
                std::rethrow_exception(failure);
            return std::nullopt;
        }
        std::vector<Transcript> transcripts;
        transcripts.reserve(rows.size());
        for (StoredTranscript& row : rows)
            transcripts.push_back(std::move(row.transcript));
        // Rows are passed newest first, the order the query returns.
        return TranscriptFold::fold(std::move(transcripts));
    });
}

// The rows are re-read under the write lock, so a write made since the count above is part of the
// fold.
std::optional<Transcript> DatabaseManager::foldRowsIntoOne(const QString& meetingKey)
{
    auto& d = db();
    std::optional<Transcript> result;
    inTransaction(
        [&] {
            std::exception_ptr failure;
            std::vector<StoredTranscript> rows = readTranscriptRows(meetingKey, &failure);
            if (rows.empty()) {
                if (failure)
                    std::rethrow_exception(failure);
                return;
            }
            std::vector<Transcript> transcripts;
            transcripts.reserve(rows.size());
            for (StoredTranscript& row : rows)
                transcripts.push_back(std::move(row.transcript));
            Transcript merged = TranscriptFold::fold(std::move(transcripts));
            // If only one row is left by now, nothing is written and that row is returned as read.
            if (rows.size() > 1) {
                // Every readable row goes, and their fold comes as one row under the newest one's
                // identity; a row that could not be read stays as it is, lost to nothing.
                for (const StoredTranscript& row : rows) {
                    auto s = d.statement(R"(DELETE FROM "transcripts" WHERE rowid = ?)");
                    s->bind(1, row.rowid);
                    s->step();
                }
                insertTranscript(merged);
                qCInfo(lcDatabase, "A meeting's %zu transcript rows were written back as one", rows.size());
            }
            result = std::move(merged);
        },
        "BEGIN IMMEDIATE");
    return result;
}

// Takes the raw column bytes, undecoded, together with the write-back flag. TranscriptRead does
// the decoding and folding, and writeBackFold later checks this same snapshot before writing.
TranscriptRead::Rows DatabaseManager::readStoredTranscript(const QUuid& meetingID)
{
    auto& d = db();
    return reading([&] {
        TranscriptRead::Rows out;
        out.meetingID = meetingID;
        out.writesBack = m_writesFoldedRowsBack;
        auto s = d.statement(TRANSCRIPT_ROWS_OF_MEETING);
        s->bind(1, idText(meetingID));
        while (s->step())
            out.rows.push_back({s->integer(5), s->bytes(0).toByteArray(), s->bytes(1).toByteArray(), s->bytes(2).toByteArray(),
                                s->text(3), s->real(4)});
        return out;
    });
}

// Has no transaction of its own; writeBackFold calls it inside its immediate transaction so the
// check and the write see the same rows.
bool DatabaseManager::transcriptRowsAreStill(const TranscriptRead::Rows& read)
{
    auto s = db().statement(TRANSCRIPT_ROWS_OF_MEETING);
    s->bind(1, idText(read.meetingID));
    std::size_t i = 0;
    while (s->step()) {
        // A row beyond those read means a transcript was added since.
        if (i == read.rows.size())
            return false;
        const TranscriptRead::Row& row = read.rows[i++];
        // Every column is compared exactly, rowid included; the values are those stored, so an
        // unchanged row matches bit for bit.
        if (s->integer(5) != row.rowid || s->bytes(0) != row.id || s->bytes(1) != row.meetingID || s->bytes(2) != row.segments
            || s->text(3) != row.language || s->real(4) != row.createdAt)
            return false;
    }
    // Fewer rows than those read means some were deleted since.
    return i == read.rows.size();
}

// Returns false only when the stored rows changed after they were read, meaning the fold no longer
// matches the store. Nothing to write, a completed write and a write the store refused all return
// true.
bool DatabaseManager::writeBackFold(const TranscriptRead::Rows& read, const TranscriptRead::Folded& folded)
{
    // An empty fold or empty JSON text leaves the rows as they are.
    if (!folded.transcript || folded.segmentsJson.isEmpty())
        return true;
    auto& d = db();
    bool unchanged = false;
    try {
        writing([&] {
            inTransaction(
                [&] {
                    // The fold is of the rows as they were read; a write since then (a save of
                    // this meeting's transcript, its deletion) may have changed them, and what
                    // it wrote must not be replaced by a fold that lacks it.
                    unchanged = transcriptRowsAreStill(read);
                    if (!unchanged)
                        return;
                    // Only the rows that went into the fold are deleted.
                    for (const qint64 rowid : folded.foldedRowids) {
                        auto s = d.statement(R"(DELETE FROM "transcripts" WHERE rowid = ?)");
                        s->bind(1, rowid);
                        s->step();
                    }
                    const Transcript& t = *folded.transcript;
                    auto s = d.statement(R"(INSERT INTO "transcripts" ()" TRANSCRIPT_COLUMNS R"() VALUES (?, ?, ?, ?, ?))");
                    s->bind(1, idText(t.id));
                    s->bind(2, idText(t.meetingID));
                    // The segments go in as the UTF-8 text already made by the fold, not encoded a
                    // second time.
                    s->bindUtf8(3, folded.segmentsJson);
                    s->bind(4, t.language);
                    s->bind(5, t.createdAt.secondsSince1970);
                    s->step();
                    qCInfo(lcDatabase, "A meeting's %zu transcript rows were written back as one", folded.foldedRowids.size());
                },
                "BEGIN IMMEDIATE");
        });
    } catch (const DatabaseError& e) {
        // A store that cannot be written (a read-only folder, another writer): the rows stay,
        // and the fold stands as the read it is.
        qCWarning(lcDatabase, "A meeting's transcript rows could not be written back as one: %s", qUtf8Printable(e.description()));
        return true;
    }
    return unchanged;
}

std::vector<QUuid> DatabaseManager::fetchMeetingIDsWithTranscript()
{
    auto& d = db();
    return reading([&] {
        std::vector<QUuid> out;
        // Served by the meeting_id index alone: no segments column is read.
        auto s = d.statement(R"(SELECT DISTINCT "meeting_id" FROM "transcripts")");
        while (s->step())
            if (const auto id = Uuid::parse(s->bytes(0)))
                out.push_back(*id);
        return out;
    });
}

std::optional<Transcript> DatabaseManager::parseTranscriptRow(SqliteStatement& row)
{
    // May throw Json::Error, which readTranscriptRows catches for each row.
    return TranscriptRead::decode({row.bytes(0), row.bytes(1), row.bytes(2), row.text(3), row.real(4)});
}

// MARK: - Assistant rules

std::vector<Preference> DatabaseManager::fetchPreferences()
{
    // Returned in whatever order SQLite yields; no ORDER BY is given.
    return readAll("SELECT " PREFERENCE_COLUMNS R"( FROM "preferences")", std::nullopt, &DatabaseManager::parsePreferenceRow);
}

void DatabaseManager::updatePreference(const Preference& p)
{
    auto& d = db();
    // Only the learned fields are written; trigger, action type, description and created_at keep
    // their stored values.
    writing([&] {
        QJsonObject params;
        for (const auto& [key, value] : p.actionParameters)
            params.insert(key, value);
        const QByteArray json = Json::compact(params);
        // Parameters whose JSON is not valid UTF-8 are stored as an empty object rather than
        // failing the write.
        const QString paramsText = Json::isValidUtf8(json) ? QString::fromUtf8(json) : u"{}"_s;
        auto s = d.statement(R"(UPDATE "preferences" SET "action_parameters" = ?, "confidence" = ?, "times_suggested" = ?, "times_confirmed" = ?, "last_triggered_at" = ? WHERE "id" = ?)");
        s->bind(1, paramsText);
        s->bind(2, p.confidence);
        s->bind(3, p.timesSuggested);
        s->bind(4, p.timesConfirmed);
        s->bind(5, seconds(p.lastTriggeredAt));
        s->bind(6, idText(p.id));
        s->step();
    });
}

// Invalid UTF-8 drops the row. A parse error, or any value that is not a string, leaves the
// parameters empty while the row is kept. Example: {"a":"x","b":1} gives no parameters at all.
std::optional<Preference> DatabaseManager::parsePreferenceRow(SqliteStatement& row)
{
    std::map<QString, QString> params;
    const QByteArrayView bytes = row.bytes(3);
    if (!Json::isValidUtf8(bytes)) {
        qCCritical(lcDatabase, "Skipping preference row: invalid UTF-8 in actionParameters column");
        return std::nullopt;
    }
    try {
        const QJsonObject o = Json::parseObject(bytes);
        bool allStrings = true;
        for (auto it = o.begin(); it != o.end() && allStrings; ++it)
            allStrings = it->isString();
        if (allStrings)
            for (auto it = o.begin(); it != o.end(); ++it)
                params.emplace(it.key(), it->toString());
    } catch (const Json::Error&) {
    }
    const auto id = Uuid::parse(row.bytes(0));
    if (!id) {
        qCCritical(lcDatabase, "Skipping preference row with invalid UUID: %s", logExcerpt(row.text(0)).constData());
        return std::nullopt;
    }
    Preference p;
    p.id = *id;
    p.triggerPattern = row.text(1);
    // An unknown action type falls back to createTask.
    p.actionType = ActionTypes::fromString(row.text(2)).value_or(ActionType::createTask);
    p.actionParameters = std::move(params);
    p.description = row.text(4);
    p.confidence = row.real(5);
    p.timesSuggested = row.integer(6);
    p.timesConfirmed = row.integer(7);
    p.lastTriggeredAt = instant(row.optionalReal(8));
    p.createdAt = Instant::fromSecondsSince1970(row.real(9));
    return p;
}

// MARK: - Sample meetings

void DatabaseManager::insertSampleData()
{
    auto& d = db();
    qint64 count = 0;
    {
        auto s = d.statement(R"(SELECT count(*) FROM "meetings")");  // a failure passes as SQLite reported it
        if (s->step())
            count = s->integer(0);
    }
    if (count != 0)
        return;
    // Sample times are built relative to the current moment.
    const SampleMeetings samples = SampleMeetings::make(QDateTime::currentDateTime());
    saveMeeting(samples.standup);
    saveTranscript(samples.standupTranscript);
    saveEnhancedNote(samples.standupNotes);
    saveMeeting(samples.oneOnOne);
    saveTranscript(samples.oneOnOneTranscript);
    saveMeeting(samples.brainstorm);
}
