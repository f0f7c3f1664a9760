/*
 * Decides how far a recurrence's expansion may skip ahead: stride finds the period after which the
 * occurrences repeat, forwardShift moves the first start forward by whole periods toward a limit,
 * and mayStall flags frequent rules whose steps may cross long gaps.
 */
#include "RecurrenceShortcut.h"

#include <algorithm>
#include <numeric>

namespace RecurrenceShortcut {

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 7 * kDay;

// The length of one repeat of a rule of a fixed frequency (secondly to weekly).
qint64 repeatSeconds(const Rule& rule)
{
    // An interval of zero or less counts as one.
    const qint64 interval = std::max(1, rule.interval);
    switch (rule.frequency) {
    case Frequency::minutely: return interval * 60;
    case Frequency::hourly: return interval * 3600;
    case Frequency::daily: return interval * kDay;
    case Frequency::weekly: return interval * kWeek;
    // Only secondly reaches here from stride, so the interval is already in seconds.
    default: return interval;
    }
}

}  // namespace

std::optional<qint64> stride(const Rule& rule)
{
    switch (rule.frequency) {
    case Frequency::secondly:
    case Frequency::minutely:
    case Frequency::hourly:
    case Frequency::daily:
    case Frequency::weekly:
        break;
    default:
        return std::nullopt;
    }
    // A count depends on every occurrence from the first; month-based parts do not repeat in
    // whole days or weeks.
    if (rule.count || rule.byMonthDay || rule.byYearDay || rule.byWeekNumber || rule.byMonth || rule.bySetPosition
        || rule.byDayWithPosition)
        return std::nullopt;
    qint64 result = repeatSeconds(rule);
    // Chosen times of day repeat daily, so the stride becomes a common multiple: every 7 hours
    // with BYHOUR gives lcm(25200, 86400) = 604800.
    if (rule.bySecond || rule.byMinute || rule.byHour)
        result = std::lcm(result, kDay);
    if (rule.byDay)
        result = std::lcm(result, kWeek);
    return result;
}

qint64 forwardShift(const Rule& rule, qint64 firstStart, qint64 latestStart)
{
    const std::optional<qint64> step = stride(rule);
    if (!step)
        return 0;
    const qint64 limit = rule.until ? std::min(latestStart, *rule.until) : latestStart;
    if (limit <= firstStart)
        return 0;
    // Integer division rounds down to whole strides: 1,000,000 s to go with a 604800 s stride
    // shifts the start by 604800.
    return (limit - firstStart) / *step * *step;
}

bool mayStall(const Rule& rule)
{
    const bool coarseParts = rule.byMonthDay || rule.byYearDay || rule.byWeekNumber || rule.byMonth || rule.bySetPosition;
    switch (rule.frequency) {
    case Frequency::secondly: return coarseParts || rule.byDay;
    case Frequency::minutely: return coarseParts;
    default: return false;
    }
}

}  // namespace RecurrenceShortcut
