/*
 * Maps each meeting type to the text that is both stored and shown, and back.
 */
#include "MeetingType.h"

#include "platform/foundation/EnumStrings.h"

namespace MeetingTypes {

QString toString(MeetingType t)
{
    switch (t) {
    // These strings are persisted; changing one makes meetings written with the old text fail to
    // decode in Meeting::fromJson.
    case MeetingType::oneOnOne: return QStringLiteral("1:1");
    case MeetingType::standup: return QStringLiteral("Standup");
    case MeetingType::discovery: return QStringLiteral("Discovery Call");
    case MeetingType::presentation: return QStringLiteral("Presentation");
    case MeetingType::brainstorming: return QStringLiteral("Brainstorming");
    case MeetingType::review: return QStringLiteral("Review");
    case MeetingType::other: return QStringLiteral("Other");
    }
    return {};
}

std::optional<MeetingType> fromString(QStringView s)
{
    // Only the seven strings above are matched, with case and spacing as written.
    return enumFromString(allCases, toString, s);
}

}  // namespace MeetingTypes
