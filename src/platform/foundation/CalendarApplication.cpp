/*
 * Chooses the desktop's calendar application from the installed desktop entries. find() gathers
 * the .desktop files under each given folder by desktop file ID, keeping the first folder's file
 * for each ID. It then reads them in ID order through readEntry, which rejects non-application,
 * hidden or undisplayed entries, grades the rest by Fit and resolves TryExec and Exec to
 * executables. The entry with the best Fit wins; among entries of equal Fit the first in ID order
 * stays. start() launches the chosen program detached.
 */
#include "platform/foundation/CalendarApplication.h"

#include "platform/foundation/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {

// What an entry offers, best first.
enum class Fit { calendarCategory, calendarFiles, calendarLinks, none };

// The program an entry's own name for it stands for: a path as it is, a name on PATH.
QString programPath(const QString& program)
{
    // A name holding a slash is taken as a path and must be an absolute, executable regular file;
    // a relative path such as "bin/cal" gives an empty string, as does a bare name not found on
    // PATH.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

bool isTrue(const QString& text, QLatin1String key)
{
    return desktopentry::rawValue(text, key) == QLatin1String("true");
}

// The entry as a calendar application, or nothing when it cannot be one.
std::optional<std::pair<Fit, CalendarApplication>> readEntry(const QString& text)
{
    if (desktopentry::rawValue(text, QLatin1String("Type")) != QLatin1String("Application")
        || isTrue(text, QLatin1String("Hidden")) || isTrue(text, QLatin1String("NoDisplay")))
        return std::nullopt;
    const QStringList mimeTypes = desktopentry::listValue(text, QLatin1String("MimeType"));
    // The category is tested first, so an entry both in Calendar and opening text/calendar is
    // calendarCategory; the enum lists fits best first, so a smaller value is a better one.
    const Fit fit = desktopentry::listValue(text, QLatin1String("Categories")).contains(QLatin1String("Calendar"))
        ? Fit::calendarCategory
        : mimeTypes.contains(QLatin1String("text/calendar"))        ? Fit::calendarFiles
        : mimeTypes.contains(QLatin1String("x-scheme-handler/webcal")) ? Fit::calendarLinks
                                                                       : Fit::none;
    if (fit == Fit::none)
        return std::nullopt;
    QString tryExec;
    // A TryExec with a bad escape discards the entry; an empty one means there is nothing to
    // check, and one naming no executable means the program is not installed.
    if (!desktopentry::unescapeString(desktopentry::rawValue(text, QLatin1String("TryExec")), tryExec))
        return std::nullopt;
    if (!tryExec.isEmpty() && programPath(tryExec).isEmpty())
        return std::nullopt;
    const std::optional<QStringList> exec = desktopentry::execArguments(desktopentry::rawValue(text, QLatin1String("Exec")));
    if (!exec)
        return std::nullopt;
    CalendarApplication app;
    // execArguments never returns an empty list or an empty first item, so first() has an element
    // here; the program must still resolve to an executable.
    app.program = programPath(exec->first());
    if (app.program.isEmpty())
        return std::nullopt;
    app.arguments = exec->mid(1);
    // An unreadable or empty Name falls back to the program's file name, so /usr/bin/cal is shown
    // as cal.
    if (!desktopentry::unescapeString(desktopentry::rawValue(text, QLatin1String("Name")), app.name) || app.name.isEmpty())
        app.name = QFileInfo(app.program).fileName();
    return std::make_pair(fit, app);
}

}  // namespace

CalendarApplication CalendarApplication::find()
{
    return find(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}

CalendarApplication CalendarApplication::find(const QStringList& applicationFolders)
{
    // Entries by their desktop file ID ("sub/name.desktop" is "sub-name.desktop"), in ID order
    // so that the choice does not depend on the order a folder lists its files in.
    QMap<QString, QString> entries;
    for (const QString& folder : applicationFolders) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A file at sub/org.cal.desktop below the folder gets the ID sub-org.cal.desktop.
            const QString id = root.relativeFilePath(path).replace(u'/', u'-');
            // The first folder to hold an ID keeps it, so an entry in an earlier folder hides the
            // later ones.
            if (!entries.contains(id))
                entries.insert(id, path);
        }
    }
    std::optional<std::pair<Fit, CalendarApplication>> best;
    for (const QString& path : std::as_const(entries)) {
        auto candidate = readEntry(desktopentry::readEntryFile(path));
        // Only a strictly better fit replaces the best so far, which keeps the first of equal fits
        // in ID order.
        if (candidate && (!best || candidate->first < best->first))
            best = std::move(candidate);
    }
    return best ? best->second : CalendarApplication{};
}

bool CalendarApplication::start() const
{
    // isValid is checked first so an empty program is never handed to QProcess.
    return isValid() && QProcess::startDetached(program, arguments);
}
