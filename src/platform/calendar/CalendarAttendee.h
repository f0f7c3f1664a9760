#pragma once

#include <QString>

#include <optional>

// One attendee of a calendar event as the calendar store gives it.
struct CalendarAttendee {
    std::optional<QString> name;  // the common name, when the event gives one
    QString url;                  // the calendar address, e.g. "mailto:ana@example.org" (scheme in lower case)
    bool isCurrentUser = false;

    friend bool operator==(const CalendarAttendee&, const CalendarAttendee&) = default;
};
