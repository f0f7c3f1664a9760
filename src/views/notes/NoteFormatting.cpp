#include "NoteFormatting.h"

#include <QTextBoundaryFinder>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <string>

namespace NoteFormatting {

namespace {

icu::Locale icuLocale(const QLocale& locale) { return icu::Locale(locale.name().toLatin1().constData()); }

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// ICU formatters are costly to build and the cards format one date each: one per locale
// and thread, kept.
const icu::RelativeDateTimeFormatter* relativeFormatter(const QLocale& locale)
{
    thread_local std::map<QString, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
    auto& slot = cache[locale.name()];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            return nullptr;
        slot = std::move(f);
    }
    return slot.get();
}

icu::SimpleDateFormat* monthDayFormatter(const QLocale& locale, const QTimeZone& zone)
{
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> cache;
    auto& slot = cache[locale.name()];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status))
            return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMd"), status);
        if (U_FAILURE(status))
            return nullptr;
        auto f = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale(locale), status);
        if (U_FAILURE(status))
            return nullptr;
        slot = std::move(f);
    }
    slot->adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromLatin1(zone.id()))));
    return slot.get();
}

}  // namespace

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString preview(const QString& text, qsizetype limit)
{
    // Only the start of a long note matters: analyse a prefix, wider until it holds one
    // character more than the limit (a boundary at the very end of a prefix may be a cut
    // through a character, so only boundaries before it count).
    qsizetype window = std::min(text.size(), limit * 4 + 8);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        qsizetype clusters = 0, cut = 0, pos = 0;
        bool more = false;
        while ((pos = finder.toNextBoundary()) != -1) {
            if (pos == 0)
                continue;
            ++clusters;
            if (clusters == limit)
                cut = pos;
            if (clusters == limit + 1) {
                more = window == text.size() || pos < window;
                break;
            }
        }
        if (more)
            return text.left(cut) + QStringLiteral("...");
        if (window == text.size())
            return text;
        window = std::min(text.size(), window * 2);
    }
}

QString firstLine(const QString& content)
{
    const qsizetype n = content.size();
    auto isSplit = [&](qsizetype i) { return content[i] == u'\n' && !(i > 0 && content[i - 1] == u'\r'); };
    qsizetype start = 0;
    while (start < n && isSplit(start))
        ++start;
    qsizetype end = start;
    while (end < n && !isSplit(end))
        ++end;
    return content.mid(start, end - start);
}

QString noteTitle(const QString& content)
{
    const QString line = firstLine(content);
    return line.isEmpty() ? QStringLiteral("Untitled Note") : line;
}

QString relativeDate(Instant date, Instant now, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime a = date.toDateTime().toTimeZone(zone);
    const QDateTime b = now.toDateTime().toTimeZone(zone);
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
    const icu::RelativeDateTimeFormatter* formatter = relativeFormatter(locale);
    if (!formatter)
        return QLocale(locale).toString(a, QLocale::ShortFormat);
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(double(past ? -value : value), unit, out, status);
    if (U_FAILURE(status))
        return QLocale(locale).toString(a, QLocale::ShortFormat);
    return fromIcu(out);
}

QString monthDay(Instant date, const QTimeZone& zone, const QLocale& locale)
{
    icu::SimpleDateFormat* formatter = monthDayFormatter(locale, zone);
    if (!formatter)
        return locale.toString(date.toDateTime().toTimeZone(zone).date(), QStringLiteral("MMM d"));
    icu::UnicodeString out;
    formatter->format(UDate(date.secondsSince1970 * 1000.0), out);
    return fromIcu(out);
}

QString dateTime(Instant date, const QTimeZone& zone, const QLocale& locale)
{
    return locale.toString(date.toDateTime().toTimeZone(zone), QLocale::ShortFormat);
}

QString searchFolded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

}  // namespace NoteFormatting
