#pragma once

#include <QString>
#include <QStringList>

// The desktop's calendar application, where the user adds or turns on the calendars that the
// desktop's calendar service holds. Found by the installed applications' desktop entries: one
// in the "Calendar" category first, else one that opens calendar files (text/calendar), else
// one for calendar links (webcal). Entries that are hidden, not shown in menus, or whose
// program is missing do not count. Nothing when none is installed.
struct CalendarApplication {
    QString name;  // as its entry names it
    QString program;  // absolute path
    QStringList arguments;

    // Looks in the applications folders of the XDG data folders, the user's first.
    static CalendarApplication find();
    // Looks in `applicationFolders` (and their subfolders), an entry in an earlier folder
    // hiding one of the same name in a later one.
    static CalendarApplication find(const QStringList& applicationFolders);
    bool isValid() const { return !program.isEmpty(); }
    // Starts it detached, as its own process without a shell; false when there is none or it
    // would not start.
    bool start() const;
};
