#pragma once

#include <QString>
#include <array>
#include <optional>

// A meeting's place in its lifecycle; stored and shown as the case name.
enum class MeetingStatus { draft, recording, paused, completed };

namespace MeetingStatuses {
inline constexpr std::array<MeetingStatus, 4> allCases{
    MeetingStatus::draft, MeetingStatus::recording, MeetingStatus::paused, MeetingStatus::completed};
QString toString(MeetingStatus s);
std::optional<MeetingStatus> fromString(QStringView s);  // exact match only
// Recording or paused: a meeting that must be completed before the app quits.
constexpr bool isInProgress(MeetingStatus s) { return s == MeetingStatus::recording || s == MeetingStatus::paused; }
}  // namespace MeetingStatuses
