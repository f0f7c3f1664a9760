/*
 * Turns raw values into the settings window's row texts: byte counts in decimal units with
 * trailing zeros trimmed, version pairs, relative check times, accessibility identifiers, and the
 * calendar status label and palette colour. Missing parts show as one shared em dash.
 */
#include "views/settings/SettingsText.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace settingstext {

namespace {
const QString kDash = QStringLiteral("\u2014");

QString trimmed(double value, int decimals)
{
    // Rounded to the unit's precision, without trailing zeros: "1.5", "2", "1.25".
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
    // Trimming only when a decimal point is present keeps whole numbers intact, so a KB count of
    // "100" is not cut down to "1". A text of "2.50" becomes "2.5", and "3.00" becomes "3".
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}
} // namespace

QString byteCount(qint64 bytes)
{
    if (bytes <= 0)
        return QCoreApplication::translate("Settings", "Zero KB");
    if (bytes < 1000 * 1000) {
        // For example, 400 bytes rounds to 0 KB and is raised to 1, so any positive size under
        // 1,000 shows as "1 KB".
        const double kb = std::max(1.0, std::round(double(bytes) / 1000.0));
        return QStringLiteral("%1 KB").arg(trimmed(kb, 0));
    }
    if (bytes < 1000LL * 1000 * 1000)
        return QStringLiteral("%1 MB").arg(trimmed(double(bytes) / 1e6, 1));
    // For example, 1,250,000,000 bytes gives 1.25, shown as "1.25 GB".
    return QStringLiteral("%1 GB").arg(trimmed(double(bytes) / 1e9, 2));
}

QString version(const QString& shortVersion, const QString& build)
{
    return QStringLiteral("%1 (%2)").arg(shortVersion.isEmpty() ? kDash : shortVersion, build.isEmpty() ? kDash : build);
}

QString appVersion()
{
    return version(QStringLiteral(LIRRA_VERSION), QStringLiteral(LIRRA_BUILD_NUMBER));
}

QString storedSize(const std::optional<qint64>& bytes)
{
    return bytes ? byteCount(*bytes) : kDash;
}

QString lastChecked(const QDateTime& when, const QDateTime& now, const QLocale& locale)
{
    if (!when.isValid())
        return QCoreApplication::translate("Settings", "Never");
    // A check is never ahead of now: a clock set back since reads "now", not "in 5 minutes".
    return DateTexts::relative(std::min(Instant::fromDateTime(when), Instant::fromDateTime(now)),
                               Instant::fromDateTime(now), locale);
}

QString identifier(const QString& prefix, const QString& title)
{
    QString id = title;
    // Only spaces are replaced: ("row_", "Local storage") gives "row_Local_storage", and tabs are
    // kept.
    id.replace(u' ', u'_');
    return prefix + id;
}

QString calendarStatusText(CalendarAccess status)
{
    switch (status) {
    case CalendarAccess::restricted:
    case CalendarAccess::denied: return QCoreApplication::translate("Settings", "Denied");
    case CalendarAccess::fullAccess: return QCoreApplication::translate("Settings", "Granted");
    case CalendarAccess::writeOnly: return QCoreApplication::translate("Settings", "Write Only");
    case CalendarAccess::notDetermined: return QCoreApplication::translate("Settings", "Grant Access");
    case CalendarAccess::unavailable: return QCoreApplication::translate("Settings", "Not installed");
    case CalendarAccess::noAnswer: return QCoreApplication::translate("Settings", "No answer");
    // checking falls out of the switch and reads "Unknown".
    case CalendarAccess::checking: break;
    }
    return QCoreApplication::translate("Settings", "Unknown");
}

QString calendarStatusColor(CalendarAccess status)
{
    switch (status) {
    case CalendarAccess::restricted:
    case CalendarAccess::denied: return QStringLiteral("red");
    case CalendarAccess::fullAccess: return QStringLiteral("statusGreen");
    // The colour is a palette member name, not a colour value; every status other than the denied
    // ones and fullAccess uses the tertiary text colour.
    default: return QStringLiteral("textTertiary");
    }
}

} // namespace settingstext
