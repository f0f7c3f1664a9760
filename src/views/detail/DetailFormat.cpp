#include "DetailFormat.h"

#include <QKeySequence>
#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::Locale icuLocale(const QString& locale)
{
    const QString name = locale.isEmpty() ? QLocale().name() : locale;
    return icu::Locale(name.toUtf8().constData());
}

icu::TimeZone* icuTimeZone(const QByteArray& timeZone)
{
    const QByteArray id = timeZone.isEmpty() ? QTimeZone::systemTimeZoneId() : timeZone;
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString format(icu::DateFormat* formatter, Instant when, const QByteArray& timeZone)
{
    if (!formatter)
        return {};
    std::unique_ptr<icu::DateFormat> owned(formatter);
    owned->adoptTimeZone(icuTimeZone(timeZone));
    icu::UnicodeString out;
    owned->format(UDate(when.secondsSince1970 * 1000.0), out);
    return toQString(out);
}

}  // namespace

namespace DetailFormat {

QString monthDay(Instant when, const QString& locale, const QByteArray& timeZone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMd"), status);
    if (U_FAILURE(status))
        return {};
    auto* formatter = new icu::SimpleDateFormat(pattern, loc, status);
    if (U_FAILURE(status)) {
        delete formatter;
        return {};
    }
    return format(formatter, when, timeZone);
}

QString dateTime(Instant when, const QString& locale, const QByteArray& timeZone)
{
    return format(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort,
                                                          icuLocale(locale)),
                  when, timeZone);
}

QString recordShortcutText()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText);
}

}  // namespace DetailFormat
