/*
 * Formats instants and lengths of time with ICU, falling back to Qt or plain English forms when
 * ICU cannot build a formatter. Each kind of ICU formatter is built once per thread per key (kind,
 * locale and zone for dates; style and locale for relative texts; locale for durations) and then
 * reused, a failed build being kept as null so it is not retried. Locales pass through resolved()
 * first, so C and AnyLanguage map to US English both in the keys and in what ICU gets. relative()
 * brings both instants to their minute, counts whole calendar units in the zone and gives the
 * largest nonzero one to ICU.
 */
#include "DateTexts.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace DateTexts {

namespace {

QString fromIcu(const icu::UnicodeString& s)
{
    // ICU's UnicodeString holds UTF-16 as QString does, so the buffer is copied without
    // conversion, bounded by its length.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::Locale icuLocale(const QLocale& locale)
{
    // The resolved QLocale name, such as "de_DE", is passed to ICU as its locale ID.
    return icu::Locale(resolved(locale).name().toLatin1().constData());
}

enum class Kind { date, dateTime, time };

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
    }
    // A null formatter, from here or from ICU, makes format() use the Qt fallback.
    return nullptr;
}

// Building an ICU formatter costs far more than using one, and a list formats a date per row:
// one per kind, locale and zone, kept for the thread's life.
const icu::DateFormat* formatFor(Kind kind, const QLocale& locale, const QTimeZone& zone)
{
    thread_local std::map<QString, std::unique_ptr<icu::DateFormat>> cache;
    // An invalid zone is keyed by the system zone's ID, so it shares the formatter the system zone
    // gets.
    const QByteArray zoneId = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    const QString key = QStringLiteral("%1|%2|%3").arg(int(kind)).arg(resolved(locale).name(), QString::fromLatin1(zoneId));
    auto found = cache.find(key);
    if (found == cache.end()) {
        std::unique_ptr<icu::DateFormat> format = makeFormat(kind, icuLocale(locale));
        // ICU takes ownership of the zone object it is given.
        if (format)
            format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
        // A null formatter is cached as well, so a locale ICU cannot serve goes straight to the
        // fallback on later calls.
        found = cache.emplace(key, std::move(format)).first;
    }
    return found->second.get();
}

QString format(Kind kind, Instant when, const QLocale& locale, const QTimeZone& zone)
{
    if (const icu::DateFormat* formatter = formatFor(kind, locale, zone)) {
        icu::UnicodeString out;
        // UDate counts milliseconds since 1970, hence the factor of 1000.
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
        // A formatter whose construction reports a failure is dropped and cached as null, so
        // relative() uses its fallback.
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale(locale), nullptr, style, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            formatter.reset();
        found = cache.emplace(key, std::move(formatter)).first;
    }
    return found->second.get();
}

const icu::MeasureFormat* measureFormat(const QLocale& locale)
{
    thread_local std::map<QString, std::unique_ptr<icu::MeasureFormat>> cache;
    const QString key = resolved(locale).name();
    auto found = cache.find(key);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::MeasureFormat>(icuLocale(locale), UMEASFMT_WIDTH_NARROW, status);
        if (U_FAILURE(status))
            formatter.reset();
        found = cache.emplace(key, std::move(formatter)).first;
    }
    return found->second.get();
}

// Whole seconds, or nothing when the value is not a time: converting such a double to an
// integer is undefined. 2^53 keeps every whole second exact, far inside the 64-bit range.
std::optional<qint64> wholeSeconds(double seconds)
{
    // 9007199254740992 is 2^53; NaN, infinity or a negative value such as -1 gives nothing.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9007199254740992.0)
        return std::nullopt;
    return qint64(std::trunc(seconds));
}

// Two moments in the same minute of the clock are the same moment for a relative date.
Instant startOfMinute(Instant when)
{
    // Floors to the minute: 12:00:05 and 12:00:50 both become 12:00:00, so they compare equal.
    return Instant::fromSecondsSince1970(std::floor(when.secondsSince1970 / 60.0) * 60.0);
}

// "de_DE.UTF-8@euro" -> "de_DE".
QString localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // Cuts at the first '.' or '@'. The first variable that is set wins even if its value is
        // unusable; later ones are not tried.
        const qsizetype cut = value.indexOf(QRegularExpression(QStringLiteral("[.@]")));
        return cut < 0 ? value : value.left(cut);
    }
    return {};
}

}  // namespace

QLocale resolved(const QLocale& locale)
{
    // Both C and AnyLanguage become en_US.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QLocale userLocale()
{
    const QString name = localeFromEnvironment();
    // QLocale::c() goes through resolved(), so this also gives en_US.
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

QString relative(Instant when, Instant now, const QLocale& locale, const QTimeZone& zone)
{
    const QTimeZone in = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    const QDateTime a = startOfMinute(when).toDateTime().toTimeZone(in);
    const QDateTime b = startOfMinute(now).toDateTime().toTimeZone(in);
    // from is always the earlier and to the later, so every count below is non-negative; past
    // keeps the direction for the output.
    const bool past = a < b;
    QDateTime from = past ? a : b;
    const QDateTime to = past ? b : a;

    // Whole calendar units from the earlier to the later date, largest first.
    qint64 years = to.date().year() - from.date().year();
    // The year difference can overshoot: from 2024-11-10 to 2025-03-01 counts 1, but 2025-11-10
    // lies after to, so years becomes 0.
    if (years > 0 && from.addYears(int(years)) > to)
        --years;
    from = from.addYears(int(years));
    // Continuing that example: (2025*12+3)-(2024*12+11) = 4 months, but 2025-03-10 lies after
    // 2025-03-01, so 3 months, and from becomes 2025-02-10.
    qint64 months = (to.date().year() * 12 + to.date().month()) - (from.date().year() * 12 + from.date().month());
    if (months > 0 && from.addMonths(int(months)) > to)
        --months;
    from = from.addMonths(int(months));
    // daysTo compares dates only; when from's time of day is later than to's, the last day is not
    // whole and is taken back: 10:00 to the next day's 09:00 gives 0 days and 23 hours.
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    from = from.addDays(days);
    // Clamped so no negative count reaches the parts below.
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));
    // Days split into weeks and leftover days, seconds into hours and leftover minutes: 10 days
    // and 5000 seconds give 1 week, 3 days, 1 hour and 23 minutes.
    const struct {
        qint64 value;
        URelativeDateTimeUnit unit;
    } parts[] = {{years, UDAT_REL_UNIT_YEAR},          {months, UDAT_REL_UNIT_MONTH},
                 {days / 7, UDAT_REL_UNIT_WEEK},       {days % 7, UDAT_REL_UNIT_DAY},
                 {seconds / 3600, UDAT_REL_UNIT_HOUR}, {seconds % 3600 / 60, UDAT_REL_UNIT_MINUTE}};
    // Nothing whole between them: zero seconds, which the locale names ("now").
    qint64 value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The first nonzero part in largest-first order is the one shown; every smaller part is
    // dropped, not rounded, so the example above reads as 1 week.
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
        // A negative value gives the past form ("2 hours ago"), a positive one the future form
        // ("in 3 days").
        formatter->format(double(past ? -value : value), unit, out, status);
        if (U_SUCCESS(status))
            return fromIcu(out);
    }
    // When ICU cannot give a relative text, the full date and time is shown instead.
    return dateTime(when, locale, in);
}

QString duration(double seconds, const QLocale& locale)
{
    // A negative or impossible length counts as 0 and shows as "0s".
    const qint64 s = wholeSeconds(seconds).value_or(0);
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> parts;
    // Example: 5430 seconds is 5430/3600 = 1 hour and 5430/60%60 = 30 minutes, "1h 30m"; 90
    // seconds gives 1 minute, the 30 seconds dropped.
    if (s < 60) {
        parts.emplace_back(double(s), icu::MeasureUnit::createSecond(status), status);
    } else if (s < 3600) {
        parts.emplace_back(double(s / 60), icu::MeasureUnit::createMinute(status), status);
    } else {
        parts.emplace_back(double(s / 3600), icu::MeasureUnit::createHour(status), status);
        parts.emplace_back(double(s / 60 % 60), icu::MeasureUnit::createMinute(status), status);
    }
    // status also carries any failure from creating the units above, so a failed unit falls back
    // too.
    if (const auto* formatter = measureFormat(locale); formatter && U_SUCCESS(status)) {
        icu::UnicodeString out;
        icu::FieldPosition position;
        // ICU joins the measures in the locale's narrow width.
        formatter->formatMeasures(parts.data(), int32_t(parts.size()), out, position, status);
        if (U_SUCCESS(status))
            return fromIcu(out);
    }
    // Without ICU's data: the same parts in the English narrow form.
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1m").arg(s / 60);
    return QStringLiteral("%1h %2m").arg(s / 3600).arg(s / 60 % 60);
}

QString elapsed(double seconds)
{
    const auto t = wholeSeconds(seconds);
    if (!t)
        return QString::fromLatin1(kUnknownElapsed);
    // %02 pads to two digits but does not cap the width; 4000 seconds gives 01:06:40.
    return QString::asprintf("%02lld:%02lld:%02lld", *t / 3600, *t % 3600 / 60, *t % 60);
}

}  // namespace DateTexts
