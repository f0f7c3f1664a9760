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

// What the "Toggle Recording" command does in `phase` (the current meeting's). When the window
// shows another meeting that was never recorded (`showsOtherPreparedMeeting`), its page offers
// the command to start it, so that meeting starts, whatever the current one is doing; else: no
// current meeting starts a quick meeting, a prepared current one starts, a recording one
// pauses, a paused one resumes, an ended, enhancing or complete one does nothing.
enum class ToggleAction { none, startQuickMeeting, startShownMeeting, startCurrentMeeting, pause, resume };
ToggleAction toggleAction(MeetingPhase phase, bool showsOtherPreparedMeeting);
}  // namespace MeetingPhases

using MeetingPhase = MeetingPhases::MeetingPhase;
