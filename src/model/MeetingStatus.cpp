/*
 * Maps each status to its stored case name and back.
 */
#include "MeetingStatus.h"

#include "platform/foundation/EnumStrings.h"

namespace MeetingStatuses {

QString toString(MeetingStatus s)
{
    // fromString is built from allCases and this switch, so a new status needs an entry in both.
    switch (s) {
    case MeetingStatus::draft: return QStringLiteral("draft");
    case MeetingStatus::recording: return QStringLiteral("recording");
    case MeetingStatus::paused: return QStringLiteral("paused");
    case MeetingStatus::completed: return QStringLiteral("completed");
    }
    // Reached only for a value outside the four cases, which gets an empty string.
    return {};
}

std::optional<MeetingStatus> fromString(QStringView s)
{
    return enumFromString(allCases, toString, s);
}

}  // namespace MeetingStatuses
