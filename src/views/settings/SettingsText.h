#pragma once

#include "platform/foundation/DateTexts.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The settings window's computed texts, as pure functions.
namespace settingstext {

// A file size in decimal units, KB, MB or GB only (never bytes): 2,048 gives "2 KB",
// 1,500,000 gives "1.5 MB".
QString byteCount(qint64 bytes);
// "1.2 (45)"; a missing part shows as "—".
QString version(const QString& shortVersion, const QString& build);
// This build's version and build number, by `version`: the one text the settings' About row and
// the main window's About box show.
QString appVersion();
// The "Local storage" value: what the app's folder holds (AppPaths::storedBytes), or "—" when
// it cannot be read.
QString storedSize(const std::optional<qint64>& bytes);
// "Never" when there was no check, else how long ago, as every relative time of the app reads
// ("now", "3 hours ago").
QString lastChecked(const QDateTime& when, const QDateTime& now, const QLocale& locale = DateTexts::userLocale());
// An accessibility identifier: prefix + title with every blank replaced by "_".
QString identifier(const QString& prefix, const QString& title);

// The calendar row's status: the four platform states, "checking" while the calendar service is
// asked, and two that deny nothing: the calendar service (or its libraries) is not installed,
// or it did not answer.
enum class CalendarAccess { notDetermined, restricted, denied, fullAccess, writeOnly, checking, unavailable, noAnswer };
QString calendarStatusText(CalendarAccess status);
// The palette member the status text is drawn in.
QString calendarStatusColor(CalendarAccess status);

} // namespace settingstext
