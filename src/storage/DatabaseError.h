#pragma once

#include "platform/foundation/UserFacingError.h"

// The store's error. Every case carries a detail text, placed directly after (or around) its
// fixed text; notConnected only where the reason is known.
class DatabaseError : public UserFacingError {
public:
    enum class Kind { queryFailed, writeFailed, serializationError, corruption, notFound, notConnected };

    static DatabaseError queryFailed(const QString& detail) { return {Kind::queryFailed, detail}; }
    static DatabaseError writeFailed(const QString& detail) { return {Kind::writeFailed, detail}; }
    static DatabaseError serializationError(const QString& detail) { return {Kind::serializationError, detail}; }
    static DatabaseError corruption(const QString& detail) { return {Kind::corruption, detail}; }
    static DatabaseError notFound(const QString& detail) { return {Kind::notFound, detail}; }
    // `reason`: why the store could not be opened, when restarting would not help (a data folder
    // that cannot be used); without one the message asks for a restart.
    static DatabaseError notConnected(const QString& reason = {}) { return {Kind::notConnected, reason}; }

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

    static QString message(Kind kind, const QString& detail);

private:
    DatabaseError(Kind kind, const QString& detail) : UserFacingError(message(kind, detail)), m_kind(kind), m_detail(detail) {}

    Kind m_kind;
    QString m_detail;
};
