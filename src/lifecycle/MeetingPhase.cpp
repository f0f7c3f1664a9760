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
    if (isEnhancing)
        return MeetingPhase::enhancing;
    return meeting->enhancedNotes ? MeetingPhase::complete : MeetingPhase::ended;
}

}  // namespace MeetingPhases
