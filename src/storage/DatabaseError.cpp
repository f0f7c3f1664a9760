/*
 * Builds the user-facing text for each DatabaseError kind by joining a fixed phrase with the
 * caller's detail; only notConnected changes its phrase depending on whether a detail was given.
 */
#include "DatabaseError.h"

QString DatabaseError::message(Kind kind, const QString& detail)
{
    switch (kind) {
    case Kind::queryFailed: return QStringLiteral("Failed to read data: ") + detail;
    case Kind::writeFailed: return QStringLiteral("Failed to save data: ") + detail;
    case Kind::serializationError: return QStringLiteral("Failed to serialize data: ") + detail;
    case Kind::corruption: return QStringLiteral("Database file appears corrupted: ") + detail + QStringLiteral(". Please contact support.");
    case Kind::notFound: return detail + QStringLiteral(" not found.");
    case Kind::notConnected:
        return detail.isEmpty() ? QStringLiteral("Database is not connected. Please restart the app.")
                                : QStringLiteral("The meetings cannot be opened: ") + detail;
    }
    // Reached only for a Kind value outside the enum; it yields an empty text.
    return {};
}
