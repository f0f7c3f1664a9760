#include "views/settings/SettingsText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace settingstext {

namespace {
const QString kDash = QStringLiteral("\u2014");

QString trimmed(double value, int decimals)
{
    // Rounded to the unit's precision, without trailing zeros: "1.5", "2", "1.25".
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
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
        const double kb = std::max(1.0, std::round(double(bytes) / 1000.0));
        return QStringLiteral("%1 KB").arg(trimmed(kb, 0));
    }
    if (bytes < 1000LL * 1000 * 1000)
        return QStringLiteral("%1 MB").arg(trimmed(double(bytes) / 1e6, 1));
    return QStringLiteral("%1 GB").arg(trimmed(double(bytes) / 1e9, 2));
}

QString version(const QString& shortVersion, const QString& build)
{
    return QStringLiteral("%1 (%2)").arg(shortVersion.isEmpty() ? kDash : shortVersion, build.isEmpty() ? kDash : build);
}

QString fileSize(const std::optional<QString>& path)
{
    if (!path)
        return kDash;
    const QFileInfo info(*path);
    if (!info.exists() || !info.isFile())
        return kDash;
    return byteCount(info.size());
}

QString lastChecked(const QDateTime& when, const QDateTime& now)
{
    if (!when.isValid())
        return QCoreApplication::translate("Settings", "Never");
    // The largest unit that fits, as the platform's relative formatter chooses it.
    const qint64 seconds = std::max<qint64>(0, when.secsTo(now));
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    double amount = double(seconds);
    if (seconds >= 7 * 86400) {
        unit = UDAT_RELATIVE_WEEKS;
        amount = std::floor(seconds / (7.0 * 86400));
    } else if (seconds >= 86400) {
        unit = UDAT_RELATIVE_DAYS;
        amount = std::floor(seconds / 86400.0);
    } else if (seconds >= 3600) {
        unit = UDAT_RELATIVE_HOURS;
        amount = std::floor(seconds / 3600.0);
    } else if (seconds >= 60) {
        unit = UDAT_RELATIVE_MINUTES;
        amount = std::floor(seconds / 60.0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().bcp47Name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QString::number(seconds);
    icu::UnicodeString out;
    formatter.format(amount, UDAT_DIRECTION_LAST, unit, out, status);
    if (U_FAILURE(status))
        return QString::number(seconds);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString identifier(const QString& prefix, const QString& title)
{
    QString id = title;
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
    default: return QStringLiteral("textTertiary");
    }
}

} // namespace settingstext
