#pragma once

#include "platform/foundation/Instant.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

// Every date, time and length of time the app shows, in one place, so that one kind reads the
// same on every page: one form per kind, written by ICU in the user's conventions and time
// zone, never with seconds of the clock.
//
//   date      "June 3, 2025"              a day: a meeting's day, a due date
//   dateTime  "June 3, 2025 at 2:30 PM"   a moment: a meeting's start, a note's or a summary's time
//   time      "2:30 PM"                   a time of day (calendar events, a quick meeting's title)
//   relative  "now", "1 minute ago",      how long ago: a note's last change, the last update
//             "yesterday"                 check (whole minutes; the views move it on each minute)
//   duration  "45m", "1h 30m", "20s"      how long something lasted (a meeting)
//   elapsed   "01:02:05"                  a running clock and a place in a recording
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

// `when` relative to `now`, with named days and full unit words ("yesterday", "2 hours ago",
// "in 3 days", "now"): the largest unit (year, month, week, day, hour, minute) of which a whole
// one lies between the two, counted in `zone`. It counts the clock's minutes, not seconds: two
// moments in the same minute are "now", and 12:00:50 is "1 minute ago" at 12:01:10. So the
// text only changes when a minute begins, which is when the views refresh it (MinuteClock).
QString relative(Instant when, Instant now, const QLocale& locale = userLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());

// A length of time in the locale's narrow units: whole minutes below an hour ("45m"), else
// whole hours (never capped at a day) and minutes ("1h 0m", "26h 5m"); under a minute the whole
// seconds ("20s", "0s"), never "0m". Truncated toward zero; a negative or impossible length
// counts as none.
QString duration(double seconds, const QLocale& locale = userLocale());

// A running clock or a place in a recording: whole hours (not capped), minutes and seconds of
// two digits each, "%02d:%02d:%02d" ("00:00:52", "01:02:05", "100:00:00"), truncated toward
// zero. A value that is not a finite, non-negative time within 2^53 seconds shows "--:--:--".
QString elapsed(double seconds);
inline constexpr const char* kUnknownElapsed = "--:--:--";

}  // namespace DateTexts
