#pragma once

#include <QtGlobal>

#include <optional>

// Where the expansion of a recurrence rule may begin. A rule is expanded from its first
// occurrence on, one step at a time: a rule repeating every minute since 2000 takes millions of
// steps before it reaches today. For rules whose occurrences repeat with a fixed stride, the first
// occurrence can be moved forward by whole strides without changing any occurrence from there on.
//
// Times are wall-clock seconds: the rule's local date and time read as if it were UTC, the way
// the rule steps through them.
namespace RecurrenceShortcut {

enum class Frequency { secondly, minutely, hourly, daily, weekly, monthly, yearly, unknown };

// What matters of a rule (RRULE) here.
struct Rule {
    Frequency frequency = Frequency::unknown;
    int interval = 1;
    std::optional<int> count;
    std::optional<qint64> until;  // wall-clock seconds
    // How many values each BY part lists (0: the part is absent).
    int bySecond = 0;
    int byMinute = 0;
    int byHour = 0;
    int byDay = 0;
    bool byDayWithPosition = false;  // e.g. "2MO" or "-1FR": not a plain weekday
    int byMonthDay = 0;
    int byYearDay = 0;
    int byWeekNumber = 0;
    int byMonth = 0;
    int bySetPosition = 0;
};

// The stride in seconds after which the rule's occurrences repeat exactly (a whole number of its
// repeats; a day or a week when its BY parts pick times of day or weekdays); nothing when they do
// not repeat with a fixed stride (COUNT, month-based parts, monthly and yearly rules).
std::optional<qint64> stride(const Rule& rule);

// How far the first occurrence may move forward, in whole strides: as far as possible while it
// stays at or before `latestStart` (and before `until`, when the rule ends). Zero when it cannot
// move.
qint64 forwardShift(const Rule& rule, qint64 firstStart, qint64 latestStart);

// Whether one step of the rule's expansion may have to pass over a month or more of seconds or
// minutes (a rule every second or minute that keeps only some months, days of the month or year,
// weeks, or positions; every second on some weekdays). No meeting repeats like that.
bool mayStall(const Rule& rule);

}  // namespace RecurrenceShortcut
