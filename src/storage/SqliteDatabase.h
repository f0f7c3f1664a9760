#pragma once

#include "SqliteStatement.h"

#include <map>
#include <memory>
#include <string>

// One SQLite connection with a cache of prepared statements: each SQL text is prepared once
// and reused, since the meeting list runs the same few reads thousands of times.
class SqliteDatabase {
public:
    // Opens (creating when missing) the file, or a private in-memory database for ":memory:".
    explicit SqliteDatabase(const QString& path);  // throws SqliteError
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void execute(const char* sql);  // one statement without parameters; throws SqliteError

    // The cached statement for this SQL text, reset and with its bindings cleared on return
    // of the Use guard.
    class Use {
    public:
        explicit Use(SqliteStatement& s) : m_s(s) {}
        ~Use() { m_s.reset(); }
        SqliteStatement* operator->() { return &m_s; }
        SqliteStatement& operator*() { return m_s; }

    private:
        SqliteStatement& m_s;
    };
    Use statement(const char* sql);  // throws SqliteError

    qint64 changes() const;

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, std::unique_ptr<SqliteStatement>> m_cache;
};
