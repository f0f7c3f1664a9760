#include "MeetingStatus.h"

namespace MeetingStatuses {

QString toString(MeetingStatus s)
{
    switch (s) {
    case MeetingStatus::draft: return QStringLiteral("draft");
    case MeetingStatus::recording: return QStringLiteral("recording");
    case MeetingStatus::paused: return QStringLiteral("paused");
    case MeetingStatus::completed: return QStringLiteral("completed");
    }
    return {};
}

std::optional<MeetingStatus> fromString(QStringView s)
{
    for (MeetingStatus c : allCases)
        if (toString(c) == s)
            return c;
    return std::nullopt;
}

}  // namespace MeetingStatuses
