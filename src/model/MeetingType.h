#pragma once

#include <QString>
#include <array>
#include <optional>

// The kind of a meeting. Its string is at once the stored value, the display text and its identity.
enum class MeetingType { oneOnOne, standup, discovery, presentation, brainstorming, review, other };

namespace MeetingTypes {
inline constexpr std::array<MeetingType, 7> allCases{
    MeetingType::oneOnOne, MeetingType::standup, MeetingType::discovery, MeetingType::presentation,
    MeetingType::brainstorming, MeetingType::review, MeetingType::other};
QString toString(MeetingType t);
std::optional<MeetingType> fromString(QStringView s);  // exact match: case and spacing count
}  // namespace MeetingTypes
