#pragma once

#include "platform/calendar/CalendarAuthorizationStatus.h"
#include "platform/calendar/CalendarEvent.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// What one read of the calendars gave.
struct CalendarRead {
    // Every calendar's events in the period, in the store's order: those read now, and those a
    // calendar that did not answer gave when it last did.
    std::vector<CalendarEvent> events;
    // The calendars (their names) that did not answer this time, in the store's order.
    std::vector<QString> silentCalendars;

    friend bool operator==(const CalendarRead&, const CalendarRead&) = default;
};

// The user's calendars, read-only. Main thread; every call returns within the store's own
// time limit, so a stalled calendar service never holds the app.
class CalendarStore {
public:
    // A day's events are read up to this many from each calendar, the soonest first, each
    // recurring event counted once: anyone who can send an invitation can fill a calendar with
    // events.
    static constexpr std::size_t kMaxEventsPerRefresh = 500;

    // Told the read so far each time another calendar has answered (main thread), before the
    // read's own result: the calendars that answered need not wait for one that does not.
    using ReadProgress = std::function<void(const CalendarRead&)>;

    virtual ~CalendarStore() = default;

    // Whether full access to events is granted; nothing when the request itself failed.
    virtual QCoro::Task<std::optional<bool>> requestFullAccessToEvents() = 0;
    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // The events of all calendars that overlap [start, end), in the store's order, a recurring
    // one at its first occurrence that does (more of its occurrences share its identifier);
    // nothing when the calendars could not be listed at all (the service did not answer in
    // time), which is not the same as a period without events. A calendar that does not answer
    // is named in the result, with the events it last gave.
    virtual QCoro::Task<std::optional<CalendarRead>> events(Instant start, Instant end, ReadProgress progress) = 0;
    QCoro::Task<std::optional<CalendarRead>> events(Instant start, Instant end) { return events(start, end, {}); }
};
