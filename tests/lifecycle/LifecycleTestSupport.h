#pragma once

#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

// Runs `sql` on the store file at `path` over a connection of its own, beside the store: how a
// test plants a fault (a trigger that refuses writes, a dropped table).
inline void rawSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// The number of transcript rows the store file at `path` holds for a meeting, read beside the
// store as another program would.
inline int transcriptRowsOf(const QString& path, const QUuid& meetingID)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return -1;
    sqlite3_stmt* st = nullptr;
    int rows = -1;
    const QByteArray key = Uuid::toText(meetingID).toUtf8();
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM transcripts WHERE meeting_id = ?", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// A store on a temporary file, a raw connection to plant faults, and record builders.
class LifecycleStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("lirra.sqlite3");
    std::unique_ptr<DatabaseManager> store = std::make_unique<DatabaseManager>(path);
    // A store whose file could not be opened: every operation throws notConnected.
    std::unique_ptr<DatabaseManager> brokenStore = std::make_unique<DatabaseManager>(dir.filePath("missing/folder/lirra.sqlite3"));

    void raw(const char* sql) { rawSql(path, sql); }

public:
    static Meeting meeting(const QString& title, MeetingStatus status = MeetingStatus::completed)
    {
        Meeting m;
        m.id = Uuid::create();
        m.title = title;
        m.startTime = Instant::fromSecondsSince1970(1'700'000'000);
        m.status = status;
        m.createdAt = m.startTime;
        m.updatedAt = m.startTime;
        return m;
    }

    static Note note(const QUuid& meetingID, const QString& content, double created)
    {
        Note n;
        n.id = Uuid::create();
        n.meetingID = meetingID;
        n.content = content;
        n.createdAt = Instant::fromSecondsSince1970(created);
        n.updatedAt = n.createdAt;
        return n;
    }

    static Transcript transcript(const QUuid& meetingID, std::initializer_list<const char*> texts)
    {
        Transcript t;
        t.id = Uuid::create();
        t.meetingID = meetingID;
        t.language = "en-US";
        t.createdAt = Instant::now();
        double start = 0;
        for (const char* text : texts) {
            TranscriptSegment s;
            s.id = Uuid::create();
            s.text = QString::fromUtf8(text);
            s.startTime = start;
            s.endTime = start + 2;
            s.confidence = 0.9;
            start += 2;
            t.segments.push_back(s);
        }
        return t;
    }
};
