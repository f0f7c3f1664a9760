/*
 * Looks up a calendar program by executable name in a fixed order and starts the first one found,
 * detached from this process.
 */
#include "CalendarApplication.h"

#include <QProcess>
#include <QStandardPaths>

CalendarApplication CalendarApplication::find(const QStringList& searchPaths)
{
    struct Candidate {
        const char* name;
        QStringList arguments;
    };
    // The array order sets the preference; evolution is given an argument that opens its calendar
    // view.
    const Candidate candidates[] = {
        {"gnome-calendar", {}},
        {"evolution", {QStringLiteral("--component=calendar")}},
    };
    for (const Candidate& candidate : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.name), searchPaths);
        if (!path.isEmpty())
            return {path, candidate.arguments};
    }
    return {};
}

bool CalendarApplication::start() const
{
    // isValid() is checked first, so an empty program is never handed to QProcess.
    return isValid() && QProcess::startDetached(program, arguments);
}
