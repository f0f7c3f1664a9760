#pragma once

#include <QString>
#include <QStringList>

// The desktop's calendar application, where the user adds or enables calendars for the
// calendar service. Found by name on the search path; nothing when none is installed.
struct CalendarApplication {
    QString program;  // absolute path
    QStringList arguments;

    // The first of gnome-calendar and evolution (opened on its calendar view) found in
    // `searchPaths`, or on PATH when that is empty.
    static CalendarApplication find(const QStringList& searchPaths = {});
    bool isValid() const { return !program.isEmpty(); }
    // Starts it detached; false when there is none or it would not start.
    bool start() const;
};
