#pragma once

#include <QString>

// What asking the desktop's calendar service which calendars it holds found out.
struct CalendarServiceCheck {
    enum class Outcome {
        calendars,         // it answered: it holds `calendars` calendars (perhaps none)
        serviceMissing,    // no calendar service on the session bus to start: it is not installed
        librariesMissing,  // its client libraries cannot be opened: they are not installed
        noAnswer,          // it (or the session bus) did not answer in time
    };

    // The package that brings the desktop's calendar service.
    static constexpr const char* kServicePackage = "evolution-data-server";

    Outcome outcome = Outcome::noAnswer;
    int calendars = 0;
    // For librariesMissing: the sentence that names the packages of the libraries that did not
    // open.
    QString librariesAdvice;

    // Why no calendar events can be shown and what to install, for the user; empty unless
    // something is not installed.
    QString installAdvice() const
    {
        switch (outcome) {
        case Outcome::serviceMissing:
            return QStringLiteral("Calendar events need the desktop's calendar service. Install the package %1.")
                .arg(QLatin1String(kServicePackage));
        case Outcome::librariesMissing:
            return librariesAdvice;
        default:
            return {};
        }
    }

    friend bool operator==(const CalendarServiceCheck&, const CalendarServiceCheck&) = default;
};
