#pragma once

#include "platform/calendar/CalendarAuthorizationStatus.h"
#include "platform/calendar/CalendarEvent.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

// The user's calendars, read-only. Main thread; every call returns within the store's own
// time limit, so a stalled calendar service never holds the app.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;

    // Whether full access to events is granted; nothing when the request itself failed.
    virtual QCoro::Task<std::optional<bool>> requestFullAccessToEvents() = 0;
    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // The occurrences of all calendars that overlap [start, end), in the store's order.
    virtual QCoro::Task<std::vector<CalendarEvent>> events(Instant start, Instant end) = 0;
};
