/*
 * Converts an enhanced note to and from JSON, handing each action item to ActionItem's own
 * conversion and the string lists to the Json helpers.
 */
#include "EnhancedNote.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonArray EnhancedNote::actionItemsToJson(const std::vector<ActionItem>& items)
{
    QJsonArray a;
    for (const ActionItem& i : items)
        a.append(i.toJson());
    return a;
}

std::vector<ActionItem> EnhancedNote::actionItemsFromJson(const QJsonArray& a)
{
    // Json::mapArray is given ActionItem::fromJson as the per-element decoder, so a malformed item
    // surfaces as that function's Json::Error.
    return Json::mapArray<ActionItem>(a, &ActionItem::fromJson);
}

QJsonObject EnhancedNote::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("meetingID"_L1, Json::uuid(meetingID));
    o.insert("summary"_L1, summary);
    o.insert("keyDecisions"_L1, Json::strings(keyDecisions));
    o.insert("actionItems"_L1, actionItemsToJson(actionItems));
    o.insert("topics"_L1, Json::strings(topics));
    o.insert("generatedAt"_L1, Json::date(generatedAt));
    return o;
}

EnhancedNote EnhancedNote::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "enhanced note");
    // Every key is required here, the three lists included, and toJson always writes all of them.
    return EnhancedNote{
        Json::requireUuid(o, "id"_L1),
        Json::requireUuid(o, "meetingID"_L1),
        Json::requireString(o, "summary"_L1),
        Json::stringList(Json::requireArray(o, "keyDecisions"_L1)),
        actionItemsFromJson(Json::requireArray(o, "actionItems"_L1)),
        Json::stringList(Json::requireArray(o, "topics"_L1)),
        Json::requireDate(o, "generatedAt"_L1),
    };
}

// Hashed by id alone, like ActionItem.
std::size_t std::hash<EnhancedNote>::operator()(const EnhancedNote& n) const noexcept { return qHash(n.id); }
