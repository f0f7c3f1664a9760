#pragma once

#include "platform/foundation/Instant.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

// Every date and time the app shows, in one place, so that one kind of date reads the same on
// every page: written by ICU in the user's conventions and time zone, never with seconds.
//
//   date      "June 3, 2025"              a meeting's day
//   dateTime  "June 3, 2025 at 2:30 PM"   a meeting's start, a note's or a summary's time
//   time      "2:30 PM"                   a time of day (calendar events)
//   monthDay  "Jun 3"                     a due date
//   relative  "1 minute ago", "yesterday" how long ago (plural forms from the locale)
//   ago       "3 hr. ago"                 the short form of the same (the last update check)
namespace DateTexts {

// The locale dates are written in: LC_ALL, else LC_TIME, else LANG, as the C library reads
// them. Without any (or with C/POSIX, which have no conventions for people) it is US English,
// the language of the app's own texts.
QLocale userLocale();
// The same rule for a given locale: C stands for US English.
QLocale resolved(const QLocale& locale);

QString date(Instant when, const QLocale& locale = userLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());
QString dateTime(Instant when, const QLocale& locale = userLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());
QString time(Instant when, const QLocale& locale = userLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());
QString monthDay(Instant when, const QLocale& locale = userLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());

// `when` relative to `now`, with named days and full unit words ("yesterday", "2 hours ago",
// "in 3 days", "now"): the largest calendar unit (year, month, week, day, hour, minute, second)
// in which the two differ, counted in `zone`.
QString relative(Instant when, Instant now, const QLocale& locale = userLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());
// The time since `when` in the short style ("3 hr. ago", "5 min. ago"), in whole weeks, days,
// hours, minutes or seconds, the largest that fits.
QString ago(Instant when, Instant now, const QLocale& locale = userLocale());

}  // namespace DateTexts
