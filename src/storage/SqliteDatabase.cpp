#include "SqliteDatabase.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(message);
    }
    sqlite3_extended_result_codes(m_db, 0);
}

SqliteDatabase::~SqliteDatabase()
{
    m_cache.clear();  // statements first
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::execute(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw SqliteError(message);
    }
}

SqliteDatabase::Use SqliteDatabase::statement(const char* sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<SqliteStatement>(m_db, sql)).first;
    return Use(*it->second);
}

qint64 SqliteDatabase::changes() const { return sqlite3_changes64(m_db); }
