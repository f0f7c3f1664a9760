/*
 * Wraps one sqlite3_stmt. It is prepared once, bound through overloads that turn any non-OK code
 * into a SqliteError carrying the connection's message, stepped row by row, read through column
 * accessors, and reset with its bindings cleared before reuse. Optional values bind as SQL NULL,
 * and the optional readers give nothing for a NULL column.
 */
#include "SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : m_db(db)
{
    // The persistent flag tells SQLite the statement will be kept and reused, as the connection's
    // cache does.
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        // m_stmt may be null here, and finalizing null does nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqliteError(message);
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqliteError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `utf8` is destroyed on
    // return.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindUtf8(int index, QByteArrayView utf8)
{
    // A view with no data pointer is given an empty string instead, because SQLite binds a null
    // pointer as SQL NULL, not as empty text.
    check(sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int index, const std::optional<QString>& text)
{
    if (text)
        bind(index, *text);
    else
        bindNull(index);
}

void SqliteStatement::bind(int index, double value) { check(sqlite3_bind_double(m_stmt, index, value)); }

void SqliteStatement::bind(int index, const std::optional<double>& value)
{
    if (value)
        bind(index, *value);
    else
        bindNull(index);
}

void SqliteStatement::bind(int index, qint64 value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
void SqliteStatement::bind(int index, bool value) { check(sqlite3_bind_int(m_stmt, index, value ? 1 : 0)); }
void SqliteStatement::bindNull(int index) { check(sqlite3_bind_null(m_stmt, index)); }

bool SqliteStatement::step()
{
    // Any code other than a row or done throws; the statement is then left for the next reset.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqliteError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

QByteArrayView SqliteStatement::bytes(int column) const
{
    // Text is fetched before its byte count, so the count is of the text form. A NULL column gives
    // a null pointer and so an empty view.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArrayView(p, n) : QByteArrayView();
}

QString SqliteStatement::text(int column) const
{
    const QByteArrayView b = bytes(column);
    return QString::fromUtf8(b.data(), b.size());
}

std::optional<QString> SqliteStatement::optionalText(int column) const
{
    // Checked first, because text() of a NULL column is an empty string, indistinguishable from
    // stored empty text.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

// A NULL column reads as 0.0; use optionalReal to tell it apart.
double SqliteStatement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::optional<double> SqliteStatement::optionalReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

qint64 SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
