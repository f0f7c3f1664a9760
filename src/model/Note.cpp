/*
 * Converts a manual note to and from JSON; a standalone note has no meetingID, so that key is left
 * out.
 */
#include "Note.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject Note::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    if (meetingID)
        o.insert("meetingID"_L1, Json::uuid(*meetingID));
    o.insert("content"_L1, content);
    o.insert("isPinned"_L1, isPinned);
    o.insert("createdAt"_L1, Json::date(createdAt));
    o.insert("updatedAt"_L1, Json::date(updatedAt));
    return o;
}

Note Note::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "note");
    // Only meetingID may be missing; content, pin flag and both timestamps are required.
    return Note{
        Json::requireUuid(o, "id"_L1),
        Json::optionalUuid(o, "meetingID"_L1),
        Json::requireString(o, "content"_L1),
        Json::requireBool(o, "isPinned"_L1),
        Json::requireDate(o, "createdAt"_L1),
        Json::requireDate(o, "updatedAt"_L1),
    };
}

// Hashed by id alone, like the other records.
std::size_t std::hash<Note>::operator()(const Note& n) const noexcept { return qHash(n.id); }
