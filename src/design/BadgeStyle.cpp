/*
 * Maps a meeting status to a badge's translated label and to two AdaptiveColors member names, one
 * for the text and one for the background. The QString methods parse a stored status name first
 * and then use the same table.
 */
#include "BadgeStyle.h"

#include <QCoreApplication>

namespace {
MeetingStatus parse(const QString& status)
{
    // An unknown or empty status name shows as a draft badge.
    return MeetingStatuses::fromString(status).value_or(MeetingStatus::draft);
}
}  // namespace

BadgeStyle::Status BadgeStyle::forStatus(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::draft: return {QCoreApplication::translate("StatusBadge", "Draft"), "textTertiary", "surface"};
    case MeetingStatus::recording: return {QCoreApplication::translate("StatusBadge", "Recording"), "red", "redTint"};
    case MeetingStatus::paused: return {QCoreApplication::translate("StatusBadge", "Paused"), "amber", "amberTint"};
    // "Complete", not the stored name.
    case MeetingStatus::completed: return {QCoreApplication::translate("StatusBadge", "Complete"), "statusGreen", "greenTint"};
    }
    // Reached only for a value outside the enum; it recurses once into the draft case.
    return forStatus(MeetingStatus::draft);
}

QString BadgeStyle::typeName(MeetingType type)
{
    return MeetingTypes::toString(type);
}

QString BadgeStyle::statusLabel(const QString& status) const
{
    return forStatus(parse(status)).label;
}

QString BadgeStyle::statusTextColor(const QString& status) const
{
    // The colour names are plain ASCII member names such as "redTint", so the Latin-1 conversion
    // keeps them intact.
    return QString::fromLatin1(forStatus(parse(status)).textColor);
}

QString BadgeStyle::statusBackground(const QString& status) const
{
    return QString::fromLatin1(forStatus(parse(status)).background);
}
