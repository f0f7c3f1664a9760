#pragma once

#include "platform/foundation/Instant.h"

#include <QByteArray>
#include <QString>

// Dates and key hints of the meeting detail, in the user's locale and time zone through ICU.
// The locale ("en_US") and time zone ("Europe/Berlin") can be given for tests; empty takes the
// process's own.
namespace DetailFormat {

// The abbreviated month and the day of the month, nothing else ("Mar 5" in US English).
QString monthDay(Instant when, const QString& locale = {}, const QByteArray& timeZone = {});
// The default date-and-time style: a short date with a short time ("3/5/25, 2:30 PM").
QString dateTime(Instant when, const QString& locale = {}, const QByteArray& timeZone = {});
// The recording shortcut as this desktop writes it ("Ctrl+R").
QString recordShortcutText();

}  // namespace DetailFormat
