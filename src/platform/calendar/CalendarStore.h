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
    // A day's events are read up to this many, the soonest first: a calendar can expand an
    // event recurring every second into 86,400 occurrences a day.
    static constexpr std::size_t kMaxEventsPerRefresh = 500;

    virtual ~CalendarStore() = default;

    // Whether full access to events is granted; nothing when the request itself failed.
    virtual QCoro::Task<std::optional<bool>> requestFullAccessToEvents() = 0;
    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // The occurrences of all calendars that overlap [start, end), in the store's order; nothing
    // when the calendars could not be read (the service did not answer in time), which is not
    // the same as a period without events.
    virtual QCoro::Task<std::optional<std::vector<CalendarEvent>>> events(Instant start, Instant end) = 0;
};
