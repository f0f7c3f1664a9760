#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace BenchSupport {

// Rows written straight into a store file (its tables made beforehand by DatabaseManager), all
// in one transaction without syncs: a large store in a fraction of a second. Any failure ends
// the process with SQLite's message.
class BulkWriter {
public:
    explicit BulkWriter(const QString& path);
    ~BulkWriter();  // commits
    BulkWriter(const BulkWriter&) = delete;
    BulkWriter& operator=(const BulkWriter&) = delete;

    // A statement the writer finalizes when it closes.
    sqlite3_stmt* prepare(const char* sql);
    // Resets `statement` for a new row.
    void reset(sqlite3_stmt* statement);
    // Binds a copy of `value`.
    void bindText(sqlite3_stmt* statement, int column, const QByteArray& value);
    void bindDouble(sqlite3_stmt* statement, int column, double value);
    void bindInt(sqlite3_stmt* statement, int column, int value);
    void bindNull(sqlite3_stmt* statement, int column);
    // Inserts the row.
    void step(sqlite3_stmt* statement);

private:
    void check(int rc);
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

// One seeded meeting's own columns.
struct SeededMeeting {
    QByteArray title;
    double start = 0;  // seconds since 1970
    std::optional<double> end;
    QByteArray meetingType;
};

// `meetings` completed meetings with the same two participants, each with a transcript of
// `segments` segments by three speakers and an enhanced note with `summary`, a decision, one
// action item and two topics. `meeting(i)` says the i-th meeting's title, times and type.
struct MeetingSeed {
    int meetings = 0;
    int segments = 0;
    std::function<SeededMeeting(int)> meeting;
    QByteArray summary;
};

// Adds the meetings to the store file at `path` (its tables made beforehand).
void seedMeetings(const QString& path, const MeetingSeed& seed);

}  // namespace BenchSupport
