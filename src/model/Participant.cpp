/*
 * Converts an attendee to and from JSON and hashes all of its fields, consistent with the
 * field-wise ==.
 */
#include "Participant.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject Participant::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("name"_L1, name);
    if (email)
        o.insert("email"_L1, *email);
    o.insert("isOrganizer"_L1, isOrganizer);
    return o;
}

Participant Participant::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "participant");
    return Participant{
        Json::requireUuid(o, "id"_L1),
        Json::requireString(o, "name"_L1),
        Json::optionalString(o, "email"_L1),
        Json::requireBool(o, "isOrganizer"_L1),
    };
}

std::size_t hashValue(const Participant& p)
{
    std::size_t seed = qHash(p.id);
    // The presence flag keeps absent and empty e-mails apart: an absent one mixes in false and
    // stops, while an empty one mixes in true and then the empty string.
    seed = qHashMulti(seed, p.name, p.email.has_value());
    if (p.email)
        seed = qHashMulti(seed, *p.email);
    return qHashMulti(seed, p.isOrganizer);
}
