/*
 * Writes benchmark stores straight through SQLite, skipping DatabaseManager's own write path.
 * BulkWriter holds one connection with syncs off and a single open transaction. It keeps every
 * statement it prepares, and on destruction it commits and then finalizes them. Each SQLite call
 * goes through check, which ends the process on any code other than OK, DONE or ROW. seedMeetings
 * drives one writer to add, for each meeting, a meetings row, a transcripts row and an
 * enhanced_notes row, all linked by a fresh meeting id.
 */
#include "BenchStore.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "model/EnhancedNote.h"
#include "model/Meeting.h"
#include "model/Transcript.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace BenchSupport {

BulkWriter::BulkWriter(const QString& path)
{
    // check also runs on the open, so a bad path exits at once; when m_db is set, the message
    // comes from sqlite3_errmsg, otherwise from the code alone.
    check(sqlite3_open(path.toUtf8().constData(), &m_db));
    // With synchronous off and one BEGIN, no insert waits on the disk; nothing is durable until
    // the destructor's COMMIT.
    check(sqlite3_exec(m_db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr));
}

BulkWriter::~BulkWriter()
{
    // The commit comes before the statements are finalized; a failed commit exits here and leaves
    // them unfinalized.
    check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr));
    for (sqlite3_stmt* statement : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

sqlite3_stmt* BulkWriter::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr));
    m_statements.push_back(statement);
    return statement;
}

void BulkWriter::reset(sqlite3_stmt* statement)
{
    // Not checked: sqlite3_reset only repeats the result of the last step, and step already
    // checked that.
    sqlite3_reset(statement);
}

void BulkWriter::bindText(sqlite3_stmt* statement, int column, const QByteArray& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may pass temporaries such as a
    // toUtf8() result.
    check(sqlite3_bind_text(statement, column, value.constData(), int(value.size()), SQLITE_TRANSIENT));
}

void BulkWriter::bindDouble(sqlite3_stmt* statement, int column, double value)
{
    check(sqlite3_bind_double(statement, column, value));
}

void BulkWriter::bindInt(sqlite3_stmt* statement, int column, int value)
{
    check(sqlite3_bind_int(statement, column, value));
}

void BulkWriter::bindNull(sqlite3_stmt* statement, int column)
{
    check(sqlite3_bind_null(statement, column));
}

void BulkWriter::step(sqlite3_stmt* statement)
{
    // An INSERT's step returns SQLITE_DONE, which check accepts.
    check(sqlite3_step(statement));
}

void BulkWriter::check(int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        std::exit(1);
    }
}

void seedMeetings(const QString& path, const MeetingSeed& seed)
{
    BulkWriter writer(path);
    sqlite3_stmt* m = writer.prepare(
        "INSERT INTO meetings (id,title,start_time,end_time,meeting_type,status,created_at,updated_at,participants_json) "
        "VALUES (?,?,?,?,?,?,?,?,?)");
    // These INSERTs have no column list, so the values must match the order and count of the
    // tables DatabaseManager made: five columns for transcripts, seven for enhanced_notes.
    sqlite3_stmt* t = writer.prepare("INSERT INTO transcripts VALUES (?,?,?,?,?)");
    sqlite3_stmt* e = writer.prepare("INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)");
    const QByteArray participants = Json::compact(Meeting::participantsToJson(
        {Participant{Uuid::create(), "Ann Example", "ann@example.org", true}, Participant{Uuid::create(), "Bo", std::nullopt, false}}));
    // Every transcript has the same segments: what is read back is the same amount of text.
    std::vector<TranscriptSegment> segments;
    for (int s = 0; s < seed.segments; ++s)
        segments.push_back(TranscriptSegment{Uuid::create(), QStringLiteral("Segment %1 of the meeting, with a sentence of ordinary length.").arg(s),
                                             s * 4.0, s * 4.0 + 3.5, 0.9, QStringLiteral("Speaker %1").arg(s % 3 + 1)});
    // The transcript JSON is encoded once and bound into every meeting's row.
    const QByteArray segmentsJson = Json::compact(Transcript::segmentsToJson(segments));
    for (int i = 0; i < seed.meetings; ++i) {
        const SeededMeeting meeting = seed.meeting(i);
        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        // The action item's instant is the meeting's start, so it differs per meeting and is
        // encoded inside the loop.
        const QByteArray items = Json::compact(EnhancedNote::actionItemsToJson(
            {ActionItem{Uuid::create(), "Follow up", "Ann", Instant::fromSecondsSince1970(meeting.start), false}}));

        writer.reset(m);
        writer.bindText(m, 1, id);
        writer.bindText(m, 2, meeting.title);
        writer.bindDouble(m, 3, meeting.start);
        // A meeting without an end time gets NULL in end_time.
        if (meeting.end)
            writer.bindDouble(m, 4, *meeting.end);
        else
            writer.bindNull(m, 4);
        writer.bindText(m, 5, meeting.meetingType);
        writer.bindText(m, 6, "completed");
        // created_at and updated_at both take the start time.
        writer.bindDouble(m, 7, meeting.start);
        writer.bindDouble(m, 8, meeting.start);
        writer.bindText(m, 9, participants);
        writer.step(m);

        writer.reset(t);
        writer.bindText(t, 1, Uuid::toText(Uuid::create()).toUtf8());
        writer.bindText(t, 2, id);
        writer.bindText(t, 3, segmentsJson);
        writer.bindText(t, 4, "en-US");
        writer.bindDouble(t, 5, meeting.start);
        writer.step(t);

        writer.reset(e);
        writer.bindText(e, 1, Uuid::toText(Uuid::create()).toUtf8());
        writer.bindText(e, 2, id);
        writer.bindText(e, 3, seed.summary);
        writer.bindText(e, 4, R"(["Ship it"])");
        writer.bindText(e, 5, items);
        writer.bindText(e, 6, R"(["Planning","Release"])");
        writer.bindDouble(e, 7, meeting.start);
        writer.step(e);
    }
}

}  // namespace BenchSupport
