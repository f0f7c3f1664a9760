#pragma once

#include "platform/foundation/UserFacingError.h"

// The store's error. Every case but notConnected carries a detail text, placed directly
// after (or around) its fixed text.
class DatabaseError : public UserFacingError {
public:
    enum class Kind { queryFailed, writeFailed, serializationError, corruption, notFound, notConnected };

    static DatabaseError queryFailed(const QString& detail) { return {Kind::queryFailed, detail}; }
    static DatabaseError writeFailed(const QString& detail) { return {Kind::writeFailed, detail}; }
    static DatabaseError serializationError(const QString& detail) { return {Kind::serializationError, detail}; }
    static DatabaseError corruption(const QString& detail) { return {Kind::corruption, detail}; }
    static DatabaseError notFound(const QString& detail) { return {Kind::notFound, detail}; }
    static DatabaseError notConnected() { return {Kind::notConnected, QString()}; }

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

    static QString message(Kind kind, const QString& detail);

private:
    DatabaseError(Kind kind, const QString& detail) : UserFacingError(message(kind, detail)), m_kind(kind), m_detail(detail) {}

    Kind m_kind;
    QString m_detail;
};
