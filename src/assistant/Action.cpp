/*
 * Converts an assistant Action to and from a JSON object holding its id, its type as the stored
 * string, its parameters as an object of strings, and its description; fromJson throws Json::Error
 * on any malformed part.
 */
#include "Action.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject Action::toJson() const
{
    QJsonObject parametersObject;
    // The std::map holds each key once, so every parameter becomes exactly one member.
    for (const auto& [key, value] : parameters)
        parametersObject.insert(key, value);
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("type"_L1, ActionTypes::toString(type));
    o.insert("parameters"_L1, parametersObject);
    o.insert("description"_L1, description);
    return o;
}

Action Action::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "action");
    Action action;
    action.id = Json::requireUuid(o, "id"_L1);
    const std::optional<ActionType> type = ActionTypes::fromString(Json::requireString(o, "type"_L1));
    // Only an exact stored string from ActionTypes is accepted; anything else is refused, never
    // defaulted.
    if (!type)
        throw Json::Error("type: not an action type");
    action.type = *type;
    const QJsonValue parametersValue = o.value("parameters"_L1);
    if (!parametersValue.isObject())
        throw Json::Error("parameters: expected an object");
    const QJsonObject parametersObject = parametersValue.toObject();
    // Every value must be a string; the first one that is not throws, and no partial action is
    // returned.
    for (auto it = parametersObject.begin(); it != parametersObject.end(); ++it)
        action.parameters[it.key()] = Json::asString(it.value(), "parameter value");
    action.description = Json::requireString(o, "description"_L1);
    return action;
}

// Hashes by id alone; equal actions share an id, so they always hash alike.
std::size_t std::hash<Action>::operator()(const Action& a) const noexcept { return qHash(a.id); }
