/*
 * Reads desktop entry files: rawValue finds a key in the [Desktop Entry] group, unescapeString and
 * listValue decode string and list values, and execArguments turns an Exec value into a program
 * and its arguments. An Exec value is unescaped first, then split at unquoted blanks with double
 * quotes grouping, then stripped of field codes; it fails as a whole on a bad escape, an unclosed
 * quote or no program. readEntryFile and readEntryFileAt read at most kEntryLimit bytes of a
 * regular file as UTF-8, giving an empty string on failure, which rawValue reads as an entry
 * without keys.
 */
#include "platform/foundation/DesktopEntry.h"

#include "platform/foundation/FolderAccess.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace desktopentry {

bool unescapeString(const QString& value, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        // A trailing backslash, or an escape other than \s, \n, \t, \r and \\, makes the whole
        // value invalid; out then holds only what was read before it.
        if (++i >= value.size())
            return false;
        switch (value.at(i).unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default: return false;
        }
    }
    return true;
}

QString rawValue(const QString& text, QLatin1String key)
{
    bool inEntryGroup = false;
    // Lines are trimmed, so indented keys match; the first occurrence in the group wins, and keys
    // in any other group are skipped.
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines without '=' or starting with it; a localized key such as Name[de]
        // never matches Name, because the whole left side must equal key.
        if (inEntryGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QStringList listValue(const QString& text, QLatin1String key)
{
    QString value;
    if (!unescapeString(rawValue(text, key), value))
        return {};
    // "Office;Calendar;;" gives Office and Calendar, the empty items dropped.
    QStringList items = value.split(u';', Qt::SkipEmptyParts);
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

namespace {

// One argument with its field codes read: "%%" is "%", the codes for files, links and the
// entry itself stand for nothing here. False when the whole argument was such a code.
bool readFieldCodes(const QString& argument, QString& out)
{
    static const QString dropped = QStringLiteral("fFuUickdDnNvm");
    out.clear();
    bool onlyCode = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        // A '%' as the last character is kept as it is.
        if (c == u'%' && i + 1 < argument.size()) {
            const QChar code = argument.at(i + 1);
            if (code == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            if (dropped.contains(code)) {
                // onlyCode is set only when the argument is nothing but the code: "%U" is dropped,
                // while "--file=%f" is kept as "--file=".
                onlyCode = argument.size() == 2;
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return !onlyCode;
}

}  // namespace

std::optional<QStringList> execArguments(const QString& rawExecValue)
{
    QString value;
    if (!unescapeString(rawExecValue, value))
        return std::nullopt;
    QStringList args;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Inside quotes a backslash keeps the next character, whatever it is; quoted text joins
        // the unquoted text beside it, so a"b c"d is the single argument "ab cd".
        if (c == u'"') {
            inArgument = true;
            for (++i; i < value.size() && value.at(i) != u'"'; ++i) {
                if (value.at(i) == u'\\' && ++i >= value.size())
                    return std::nullopt;
                current.append(value.at(i));
            }
            // An unclosed quote rejects the whole Exec value.
            if (i >= value.size())
                return std::nullopt;
        } else if (c == u' ' || c == u'\t') {
            // inArgument lets "" stand as an empty argument, while runs of blanks make none.
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            current.append(c);
        }
    }
    if (inArgument)
        args.append(current);
    QStringList read;
    for (const QString& arg : args) {
        QString out;
        if (readFieldCodes(arg, out))
            read.append(out);
    }
    // An Exec made only of field codes, or whose first word is an empty quoted string, names no
    // program.
    if (read.isEmpty() || read.first().isEmpty())
        return std::nullopt;
    return read;
}

namespace {

// An entry is a few kilobytes; a larger file is read only this far.
constexpr qint64 kEntryLimit = 256 * 1024;

}  // namespace

QString readEntryFile(const QString& path)
{
    // A link is followed (a folder of entries may link them from elsewhere) to a regular file only.
    const auto bytes = folderaccess::readRegularFile(AT_FDCWD, QFile::encodeName(path), kEntryLimit, true);
    // A failed read gives an empty string, which rawValue reads as an entry with no keys.
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

QString readEntryFileAt(int folderFd, const QString& fileName)
{
    // fileName is looked up in the already open folder folderFd, not in the working directory.
    const auto bytes = folderaccess::readRegularFile(folderFd, QFile::encodeName(fileName), kEntryLimit);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

}  // namespace desktopentry
