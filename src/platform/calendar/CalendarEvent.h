#pragma once

#include "platform/calendar/CalendarAttendee.h"
#include "platform/foundation/Instant.h"

#include <QString>

#include <optional>
#include <vector>

// One occurrence of a calendar event (of a recurring one, the occurrence the list shows).
struct CalendarEvent {
    std::optional<QString> identifier;  // the event's UID, shared by all occurrences
    std::optional<QString> title;
    Instant startDate;
    std::optional<Instant> endDate;
    std::vector<CalendarAttendee> attendees;
    std::optional<QString> organizerURL;  // the organiser's calendar address, same form as an attendee's url
    // The calendar the event is in: its identifier (with the UID, what tells two events apart:
    // anyone who receives an invitation knows its UID) and the name the user gave it.
    std::optional<QString> calendarIdentifier;
    std::optional<QString> calendarName;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};
