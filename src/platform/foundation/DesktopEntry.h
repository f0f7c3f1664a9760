#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the desktop entries (".desktop" files) that name the installed applications, by the
// XDG Desktop Entry rules: only what this app needs of them, never through a shell.
namespace desktopentry {

// Undoes the escapes of a "string" value (\s \n \t \r \\); false on a stray backslash.
bool unescapeString(const QString& value, QString& out);
// The raw value of `key` in the [Desktop Entry] group of `text` (localised keys such as
// Name[de] are other keys); a null string when it is absent.
QString rawValue(const QString& text, QLatin1String key);
// The value of a list key ("a;b;c;") as its items; empty when absent.
QStringList listValue(const QString& text, QLatin1String key);
// An Exec value, raw as the file holds it, as the program and its arguments: escapes undone,
// split at blanks, quotes removed, "%%" read as "%"; the field codes that stand for files,
// links or the entry itself (%f %F %u %U %i %c %k and the deprecated ones) are left out, as for
// a start with nothing to open. Nothing when the value breaks the rules (an unclosed quote, a
// stray backslash) or holds no program.
std::optional<QStringList> execArguments(const QString& rawExecValue);
// The text of the entry file at `path` (its first 256 KiB); empty when it cannot be read or is
// not a regular file. It is opened without blocking: a named pipe at its name never holds the
// caller up. A link is followed to a regular file only.
QString readEntryFile(const QString& path);
// The same for the file `fileName` in the open folder `folderFd`, a link there not followed.
QString readEntryFileAt(int folderFd, const QString& fileName);

}  // namespace desktopentry
