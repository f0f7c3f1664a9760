#pragma once

#include "platform/foundation/UserFacingError.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite; description() is SQLite's own message.
class SqliteError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One prepared statement, bound by position (1-based) and read by column (0-based).
// Values are always bound, never spliced into SQL text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);  // throws SqliteError
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Resets the statement and its bindings, ready for the next use.
    void reset();

    void bind(int index, const QString& text);
    // Text given as its UTF-8 bytes (already checked to be UTF-8), without a round trip through QString.
    void bindUtf8(int index, QByteArrayView utf8);
    void bind(int index, const std::optional<QString>& text);
    void bind(int index, double value);
    void bind(int index, const std::optional<double>& value);
    void bind(int index, qint64 value);
    void bind(int index, bool value);
    void bindNull(int index);

    // Steps once: true while a row is available, false when done; throws SqliteError.
    bool step();

    bool isNull(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    QByteArrayView bytes(int column) const;  // the column's raw text bytes, valid until the next step
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    qint64 integer(int column) const;

private:
    void check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
