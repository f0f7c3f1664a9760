/*
 * Converts a Template to and from a JSON object and hashes it by id. Sections are written and read
 * in vector order, and decoding fails with Json::Error on any missing or wrongly typed key.
 */
#include "Template.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject Template::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("name"_L1, name);
    o.insert("meetingType"_L1, MeetingTypes::toString(meetingType));
    QJsonArray a;
    for (const TemplateSection& s : sections)
        a.append(s.toJson());
    o.insert("sections"_L1, a);
    o.insert("isBuiltIn"_L1, isBuiltIn);
    o.insert("createdAt"_L1, Json::date(createdAt));
    return o;
}

Template Template::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "template");
    Template t;
    t.id = Json::requireUuid(o, "id"_L1);
    t.name = Json::requireString(o, "name"_L1);
    // MeetingTypes::fromString gives an empty optional for an unknown name. The throw below turns
    // that into a decoding error, so a bad name never leaves the field at its default of other.
    const auto type = MeetingTypes::fromString(Json::requireString(o, "meetingType"_L1));
    if (!type)
        throw Json::Error("Cannot initialize MeetingType from the given string.");
    t.meetingType = *type;
    // Each array element goes through TemplateSection::fromJson, in array order.
    t.sections = Json::mapArray<TemplateSection>(Json::requireArray(o, "sections"_L1), &TemplateSection::fromJson);
    t.isBuiltIn = Json::requireBool(o, "isBuiltIn"_L1);
    t.createdAt = Json::requireDate(o, "createdAt"_L1);
    return t;
}

// Hashing only the id agrees with the defaulted ==, because equal templates always share an id.
std::size_t std::hash<Template>::operator()(const Template& t) const noexcept { return qHash(t.id); }
