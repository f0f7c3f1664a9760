#include "DateTexts.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <memory>

namespace DateTexts {

namespace {

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::Locale icuLocale(const QLocale& locale)
{
    return icu::Locale(resolved(locale).name().toLatin1().constData());
}

enum class Kind { date, dateTime, time, monthDay };

std::unique_ptr<icu::DateFormat> makeFormat(Kind kind, const icu::Locale& locale)
{
    switch (kind) {
    case Kind::date:
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
    case Kind::dateTime:
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, locale));
    case Kind::time:
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    case Kind::monthDay: {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMd"), status);
        if (U_FAILURE(status))
            return nullptr;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        return U_SUCCESS(status) ? std::move(format) : nullptr;
    }
    }
    return nullptr;
}

// Building an ICU formatter costs far more than using one, and a list formats a date per row:
// one per kind, locale and zone, kept for the thread's life.
const icu::DateFormat* formatFor(Kind kind, const QLocale& locale, const QTimeZone& zone)
{
    thread_local std::map<QString, std::unique_ptr<icu::DateFormat>> cache;
    const QByteArray zoneId = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    const QString key = QStringLiteral("%1|%2|%3").arg(int(kind)).arg(resolved(locale).name(), QString::fromLatin1(zoneId));
    auto found = cache.find(key);
    if (found == cache.end()) {
        std::unique_ptr<icu::DateFormat> format = makeFormat(kind, icuLocale(locale));
        if (format)
            format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
        found = cache.emplace(key, std::move(format)).first;
    }
    return found->second.get();
}

QString format(Kind kind, Instant when, const QLocale& locale, const QTimeZone& zone)
{
    if (const icu::DateFormat* formatter = formatFor(kind, locale, zone)) {
        icu::UnicodeString out;
        formatter->format(UDate(when.secondsSince1970 * 1000.0), out);
        return fromIcu(out);
    }
    // Without ICU's data the same parts from Qt, still without seconds.
    const QDateTime at = when.toDateTime().toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone());
    const QLocale qt = resolved(locale);
    switch (kind) {
    case Kind::date: return qt.toString(at.date(), QLocale::LongFormat);
    case Kind::dateTime:
        return qt.toString(at.date(), QLocale::LongFormat) + QLatin1Char(' ') + qt.toString(at.time(), QStringLiteral("HH:mm"));
    case Kind::time: return qt.toString(at.time(), QStringLiteral("HH:mm"));
    case Kind::monthDay: return qt.toString(at.date(), QStringLiteral("MMM d"));
    }
    return {};
}

const icu::RelativeDateTimeFormatter* relativeFormatter(const QLocale& locale, UDateRelativeDateTimeFormatterStyle style)
{
    thread_local std::map<QString, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
    const QString key = QStringLiteral("%1|%2").arg(int(style)).arg(resolved(locale).name());
    auto found = cache.find(key);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale(locale), nullptr, style, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            formatter.reset();
        found = cache.emplace(key, std::move(formatter)).first;
    }
    return found->second.get();
}

// "de_DE.UTF-8@euro" -> "de_DE".
QString localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        const qsizetype cut = value.indexOf(QRegularExpression(QStringLiteral("[.@]")));
        return cut < 0 ? value : value.left(cut);
    }
    return {};
}

}  // namespace

QLocale resolved(const QLocale& locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QLocale userLocale()
{
    const QString name = localeFromEnvironment();
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return resolved(QLocale::c());
    return resolved(QLocale(name));
}

QString date(Instant when, const QLocale& locale, const QTimeZone& zone)
{
    return format(Kind::date, when, locale, zone);
}

QString dateTime(Instant when, const QLocale& locale, const QTimeZone& zone)
{
    return format(Kind::dateTime, when, locale, zone);
}

QString time(Instant when, const QLocale& locale, const QTimeZone& zone)
{
    return format(Kind::time, when, locale, zone);
}

QString monthDay(Instant when, const QLocale& locale, const QTimeZone& zone)
{
    return format(Kind::monthDay, when, locale, zone);
}

QString relative(Instant when, Instant now, const QLocale& locale, const QTimeZone& zone)
{
    const QTimeZone in = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QDateTime a = when.toDateTime().toTimeZone(in);
    const QDateTime b = now.toDateTime().toTimeZone(in);
    const bool past = a < b;
    QDateTime from = past ? a : b;
    const QDateTime to = past ? b : a;

    // Whole calendar units from the earlier to the later date, largest first.
    qint64 years = to.date().year() - from.date().year();
    if (years > 0 && from.addYears(int(years)) > to)
        --years;
    from = from.addYears(int(years));
    qint64 months = (to.date().year() * 12 + to.date().month()) - (from.date().year() * 12 + from.date().month());
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    from = from.addMonths(int(months));
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    from = from.addDays(days);
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));
    const struct {
        qint64 value;
        URelativeDateTimeUnit unit;
    } parts[] = {{years, UDAT_REL_UNIT_YEAR},          {months, UDAT_REL_UNIT_MONTH},
                 {days / 7, UDAT_REL_UNIT_WEEK},       {days % 7, UDAT_REL_UNIT_DAY},
                 {seconds / 3600, UDAT_REL_UNIT_HOUR}, {seconds % 3600 / 60, UDAT_REL_UNIT_MINUTE},
                 {seconds % 60, UDAT_REL_UNIT_SECOND}};
    qint64 value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& part : parts) {
        if (part.value != 0) {
            value = part.value;
            unit = part.unit;
            break;
        }
    }
    if (const auto* formatter = relativeFormatter(locale, UDAT_STYLE_LONG)) {
        icu::UnicodeString out;
        UErrorCode status = U_ZERO_ERROR;
        formatter->format(double(past ? -value : value), unit, out, status);
        if (U_SUCCESS(status))
            return fromIcu(out);
    }
    return dateTime(when, locale, in);
}

QString ago(Instant when, Instant now, const QLocale& locale)
{
    const qint64 seconds = std::max<qint64>(0, qint64(now.secondsSince(when)));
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
    if (const auto* formatter = relativeFormatter(locale, UDAT_STYLE_SHORT)) {
        icu::UnicodeString out;
        UErrorCode status = U_ZERO_ERROR;
        formatter->format(amount, UDAT_DIRECTION_LAST, unit, out, status);
        if (U_SUCCESS(status))
            return fromIcu(out);
    }
    return dateTime(when, locale);
}

}  // namespace DateTexts
