/*
 * Converts an action item to and from a JSON object; absent optional fields are left out of the
 * object rather than written as null.
 */
#include "ActionItem.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject ActionItem::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("description"_L1, description);
    if (assignee)
        o.insert("assignee"_L1, *assignee);
    if (dueDate)
        o.insert("dueDate"_L1, Json::date(*dueDate));
    o.insert("isCompleted"_L1, isCompleted);
    return o;
}

ActionItem ActionItem::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "action item");
    // The fields fill the aggregate in declaration order; a missing or mistyped required key makes
    // the whole decode throw Json::Error.
    return ActionItem{
        Json::requireUuid(o, "id"_L1),
        Json::requireString(o, "description"_L1),
        Json::optionalString(o, "assignee"_L1),
        Json::optionalDate(o, "dueDate"_L1),
        Json::requireBool(o, "isCompleted"_L1),
    };
}

// Hashes the id alone; items that are equal under == share an id, so equal items hash alike.
std::size_t std::hash<ActionItem>::operator()(const ActionItem& a) const noexcept { return qHash(a.id); }
