#pragma once

#include "model/MeetingStatus.h"
#include "model/MeetingType.h"
#include "platform/calendar/CalendarAttendee.h"
#include "platform/foundation/Instant.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

// The rules of the meeting list, its cards and the calendar event cards, as pure functions:
// the views only show what these return.
namespace meetinglist {

// The list's date sections, in the order they are shown: meetings planned for a later day
// first, then today's and the past ones, newest first.
enum class DateGroup { scheduled, today, yesterday, lastSevenDays, older };

// The section key bound to the list's sections ("scheduled", "today", "yesterday",
// "lastSevenDays", "older").
QString groupKey(DateGroup group);
// The section's title, shown as it stands ("Scheduled", "Today", "Yesterday", "Last 7 Days",
// "Older").
QString groupTitle(DateGroup group);
// Every group in the order of the sections.
inline constexpr DateGroup kDateGroups[] = {DateGroup::scheduled, DateGroup::today, DateGroup::yesterday,
                                            DateGroup::lastSevenDays, DateGroup::older};
// Where a meeting that starts at `start` goes when it is `now` in `zone`: a later day than
// today, today (also later today), yesterday, on or after the start of the day seven days
// back, or older. A meeting in the future never lands among the past days.
DateGroup dateGroup(Instant start, const QDateTime& now, const QTimeZone& zone);
// Whether a meeting of `group` starting at `a` is listed before one of the same group starting
// at `b`: the scheduled ones soonest first, as a plan is read; every other group newest first,
// the order the store reads them in, so that a meeting added while the app runs stands where a
// reload puts it (a meeting planned for later today above one made now). Equal starts: neither.
bool listedBefore(DateGroup group, Instant a, Instant b);
// The first instant of the next local day after `now` (when the groups move on).
QDateTime nextMidnight(const QDateTime& now, const QTimeZone& zone);

// "meetingCard_" and the first 8 characters of the identifier's upper-case text form.
QString rowIdentifier(const QUuid& id);

// The card's duration: none without an end; else as every length of time reads
// (DateTexts::duration: "20s", "45m", "2h 5m"). An end before the start (stored by an earlier
// version for a meeting started before its event's own start) shows none either: that length
// is not known.
std::optional<QString> durationText(Instant start, std::optional<Instant> end, const QLocale& locale);
// One to three names joined by ", "; four or more: the first two and "+N more".
QString participantsText(const QStringList& names);
// "<title>, <type>, <stored status>".
QString meetingAccessibilityLabel(const QString& title, MeetingType type, MeetingStatus status);
// The card's date: the date alone, as every meeting date reads ("June 3, 2025").
QString meetingDateText(Instant start, const QLocale& locale, const QTimeZone& zone);
// The card's date line: the date, the type and, when there is one, the duration, joined by
// middle dots, so that the line elides as one text.
QString dateLine(const QString& date, const QString& type, const std::optional<QString>& duration);

// The colour of the card's state bar: "amber" while paused, "red" while recording, else
// "green" when selected, else "" (a transparent bar).
QString statusBarColor(MeetingStatus status, bool selected);
// The card's fill: "selected" (green 0.1), "hovered" (surface 0.5) or "" (none); selection wins.
QString cardBackground(bool selected, bool hovered);

// Case-insensitive containment of the search text in the title; an empty search matches all.
// Nothing is trimmed: a search of one space matches titles holding a space.
bool titleMatches(const QString& title, const QString& search);

// The event card's time: the start as a time of day (DateTexts::time, never seconds), and
// " – " (en dash) and the end the same way when there is an end.
QString eventTimeText(Instant start, std::optional<Instant> end, const QLocale& locale, const QTimeZone& zone);
// Who attends: the named attendees as participantsText does; with no name at all, the number
// of attendees and "participant(s)". Empty without attendees (the line is hidden then).
QString eventParticipantsText(const std::vector<CalendarAttendee>& attendees);

// The delete confirmation's message for a meeting titled `title`.
QString deleteMessage(const QString& title);

} // namespace meetinglist
