/*
 * Maps each meeting phase to a tray symbol name, with the leaf for every phase that has no symbol
 * of its own.
 */
#include "app/MenuBarSymbol.h"

QString menuBarSymbol(MeetingPhase phase)
{
    switch (phase) {
    case MeetingPhase::recording: return QStringLiteral("record.circle.fill");
    case MeetingPhase::paused: return QStringLiteral("pause.circle.fill");
    case MeetingPhase::enhancing: return QStringLiteral("sparkles");
    case MeetingPhase::idle:
    case MeetingPhase::prepared:
    case MeetingPhase::ended:
    case MeetingPhase::complete: break;
    }
    return QStringLiteral("leaf.fill");
}
