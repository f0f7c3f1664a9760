/*
 * Maps each ActionType to its stored string and back; fromString searches allCases through
 * toString, so both directions always agree.
 */
#include "ActionType.h"

#include "platform/foundation/EnumStrings.h"

namespace ActionTypes {

QString toString(ActionType t)
{
    switch (t) {
    case ActionType::sendEmail: return QStringLiteral("send_email");
    case ActionType::createReminder: return QStringLiteral("create_reminder");
    case ActionType::exportToNotion: return QStringLiteral("export_notion");
    case ActionType::createTask: return QStringLiteral("create_task");
    case ActionType::sendToSlack: return QStringLiteral("send_slack");
    case ActionType::autoGenerateAgenda: return QStringLiteral("auto_generate_agenda");
    }
    // Reached only for a value outside the six enumerators, which yields an empty string.
    return {};
}

std::optional<ActionType> fromString(QStringView s)
{
    return enumFromString(allCases, toString, s);
}

}  // namespace ActionTypes
