/*
 * Maps a meeting's stored status and an enhancement flag to its display phase, and that phase to
 * what the recording toggle does; both functions are pure and share no state.
 */
#include "MeetingPhase.h"

namespace MeetingPhases {

MeetingPhase derive(const std::optional<Meeting>& meeting, bool isEnhancing)
{
    if (!meeting)
        return MeetingPhase::idle;
    switch (meeting->status) {
    case MeetingStatus::draft: return MeetingPhase::prepared;
    case MeetingStatus::recording: return MeetingPhase::recording;
    case MeetingStatus::paused: return MeetingPhase::paused;
    case MeetingStatus::completed: break;
    }
    // Reached only for a completed meeting: one with enhancedNotes set while isEnhancing is true
    // gives enhancing, not complete.
    if (isEnhancing)
        return MeetingPhase::enhancing;
    return meeting->enhancedNotes ? MeetingPhase::complete : MeetingPhase::ended;
}

ToggleAction toggleAction(MeetingPhase phase, bool showsOtherPreparedMeeting)
{
    // Checked before the phase, so even a recording current meeting yields startShownMeeting here.
    if (showsOtherPreparedMeeting)
        return ToggleAction::startShownMeeting;
    switch (phase) {
    case MeetingPhase::idle: return ToggleAction::startQuickMeeting;
    case MeetingPhase::prepared: return ToggleAction::startCurrentMeeting;
    case MeetingPhase::recording: return ToggleAction::pause;
    case MeetingPhase::paused: return ToggleAction::resume;
    case MeetingPhase::ended:
    case MeetingPhase::enhancing:
    case MeetingPhase::complete: break;
    }
    return ToggleAction::none;
}

}  // namespace MeetingPhases
