#pragma once

#include "model/Meeting.h"

#include <QObject>
#include <optional>

// The display phase of a meeting. Positions 0-6 are shared by every view that derives it.
namespace MeetingPhases {
Q_NAMESPACE
enum class MeetingPhase { idle, prepared, recording, paused, ended, enhancing, complete };
Q_ENUM_NS(MeetingPhase)

// No meeting: idle. Draft/recording/paused map directly. A completed meeting is enhancing
// while an enhancement runs (tested first), otherwise ended without enhanced notes and
// complete with them.
MeetingPhase derive(const std::optional<Meeting>& meeting, bool isEnhancing);
}  // namespace MeetingPhases

using MeetingPhase = MeetingPhases::MeetingPhase;
