#pragma once

#include <QString>
#include <array>
#include <optional>

// The kind of action an assistant rule stands for. The stored strings do not all follow the
// case names ("export_notion", "send_slack").
enum class ActionType { sendEmail, createReminder, exportToNotion, createTask, sendToSlack, autoGenerateAgenda };

namespace ActionTypes {
inline constexpr std::array<ActionType, 6> allCases{
    ActionType::sendEmail, ActionType::createReminder, ActionType::exportToNotion,
    ActionType::createTask, ActionType::sendToSlack, ActionType::autoGenerateAgenda};
QString toString(ActionType t);
std::optional<ActionType> fromString(QStringView s);  // exact match only
}  // namespace ActionTypes
