#pragma once

#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

// Runs statements on a raw connection to the store file at `path`, as an earlier version of the
// app wrote them, or rows the app itself would never write.
inline void rawOn(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A store on a file in a temporary folder, with a raw connection to plant rows the app
// itself would never write.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("lirra.sqlite3");
    std::unique_ptr<DatabaseManager> store = std::make_unique<DatabaseManager>(path);

    void raw(const QString& sql) { rawOn(path, sql); }

    // Runs a query on a raw connection and returns the first column of each row as text.
    QStringList query(const QString& sql)
    {
        QStringList out;
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            out << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("<NULL>"));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    static Meeting meeting(const QString& title, double start, MeetingStatus status = MeetingStatus::draft)
    {
        Meeting m;
        m.id = Uuid::create();
        m.title = title;
        m.startTime = Instant::fromSecondsSince1970(start);
        m.status = status;
        m.createdAt = Instant::fromSecondsSince1970(start);
        m.updatedAt = Instant::fromSecondsSince1970(start + 1);
        return m;
    }
};

template <typename F>
DatabaseError expectDatabaseError(F&& f)
{
    try {
        f();
    } catch (const DatabaseError& e) {
        return e;
    }
    ADD_FAILURE() << "no DatabaseError thrown";
    return DatabaseError::notFound("none");
}
