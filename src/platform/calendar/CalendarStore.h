#pragma once

#include "platform/calendar/CalendarAuthorizationStatus.h"
#include "platform/calendar/CalendarEvent.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <optional>
#include <vector>

// The user's calendars, read-only. Main thread; every call returns within the store's own
// time limit, so a stalled calendar service never holds the app.
class CalendarStore {
public:
    // A day's events are read up to this many, the soonest first, each recurring event counted
    // once: anyone who can send an invitation can fill a calendar with events.
    static constexpr std::size_t kMaxEventsPerRefresh = 500;

    virtual ~CalendarStore() = default;

    // Whether full access to events is granted; nothing when the request itself failed.
    virtual QCoro::Task<std::optional<bool>> requestFullAccessToEvents() = 0;
    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // The events of all calendars that overlap [start, end), in the store's order, a recurring
    // one at its first occurrence that does (more of its occurrences share its identifier);
    // nothing when the calendars could not be read (the service did not answer in time), which
    // is not the same as a period without events.
    virtual QCoro::Task<std::optional<std::vector<CalendarEvent>>> events(Instant start, Instant end) = 0;
};
