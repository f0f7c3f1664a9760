#include "MeetingListRules.h"

#include <QCoreApplication>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>

namespace meetinglist {

QString groupKey(DateGroup group)
{
    switch (group) {
    case DateGroup::today: return QStringLiteral("today");
    case DateGroup::yesterday: return QStringLiteral("yesterday");
    case DateGroup::lastSevenDays: return QStringLiteral("lastSevenDays");
    case DateGroup::older: return QStringLiteral("older");
    }
    return {};
}

QString groupTitle(DateGroup group)
{
    switch (group) {
    case DateGroup::today: return QStringLiteral("Today");
    case DateGroup::yesterday: return QStringLiteral("Yesterday");
    case DateGroup::lastSevenDays: return QStringLiteral("Last 7 Days");
    case DateGroup::older: return QStringLiteral("Older");
    }
    return {};
}

namespace {

QDateTime inZone(Instant t, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(t.secondsSince1970 * 1000.0)), zone);
}

QDateTime startOfDay(QDate day, const QTimeZone& zone)
{
    return day.startOfDay(zone);
}

} // namespace

DateGroup dateGroup(Instant start, const QDateTime& now, const QTimeZone& zone)
{
    const QDate today = now.toTimeZone(zone).date();
    const QDate day = inZone(start, zone).date();
    if (day == today)
        return DateGroup::today;
    if (day == today.addDays(-1))
        return DateGroup::yesterday;
    const QDateTime bound = startOfDay(today.addDays(-7), zone);
    if (!bound.isValid())
        return DateGroup::older;
    return start.secondsSince1970 * 1000.0 >= double(bound.toMSecsSinceEpoch()) ? DateGroup::lastSevenDays
                                                                                : DateGroup::older;
}

QDateTime nextMidnight(const QDateTime& now, const QTimeZone& zone)
{
    return startOfDay(now.toTimeZone(zone).date().addDays(1), zone);
}

QString rowIdentifier(const QUuid& id)
{
    return QStringLiteral("meetingCard_") + id.toString(QUuid::WithoutBraces).toUpper().left(8);
}

std::optional<QString> durationText(Instant start, std::optional<Instant> end)
{
    if (!end)
        return std::nullopt;
    const double seconds = end->secondsSince(start);
    // Truncation toward zero; an end before the start counts as no time at all.
    const qint64 s = seconds > 0 && std::isfinite(seconds) ? qint64(seconds) : 0;
    if (s < 3600)
        return QStringLiteral("%1m").arg(s / 60);
    return QStringLiteral("%1h %2m").arg(s / 3600).arg((s / 60) % 60);
}

QString participantsText(const QStringList& names)
{
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return names.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +%1 more").arg(names.size() - 2);
}

QString meetingAccessibilityLabel(const QString& title, MeetingType type, MeetingStatus status)
{
    return title + QStringLiteral(", ") + MeetingTypes::toString(type) + QStringLiteral(", ")
         + MeetingStatuses::toString(status);
}

DateTextFormatter::DateTextFormatter(const QLocale& locale, const QTimeZone& zone, Style style)
    : m_locale(locale)
    , m_zone(zone)
    , m_style(style)
{
    // The locale's long date style without a time: "June 3, 2025" in US English. Qt's own
    // long format carries the weekday, so the date comes from ICU.
    const QByteArray localeName = locale.name().toUtf8();
    const QString zoneId = QString::fromUtf8(zone.id());
    UErrorCode status = U_ZERO_ERROR;
    const bool time = style == Style::shortTime;
    UDateFormat* format = udat_open(time ? UDAT_SHORT : UDAT_NONE, time ? UDAT_NONE : UDAT_LONG, localeName.constData(),
                                    reinterpret_cast<const UChar*>(zoneId.utf16()), int32_t(zoneId.size()),
                                    nullptr, -1, &status);
    if (U_SUCCESS(status))
        m_icu = format;
    else if (format)
        udat_close(format);
}

DateTextFormatter::~DateTextFormatter()
{
    if (m_icu)
        udat_close(static_cast<UDateFormat*>(m_icu));
}

QString DateTextFormatter::format(Instant start) const
{
    if (m_icu) {
        UErrorCode status = U_ZERO_ERROR;
        UChar buffer[128];
        const int32_t length = udat_format(static_cast<const UDateFormat*>(m_icu), start.secondsSince1970 * 1000.0,
                                           buffer, 128, nullptr, &status);
        if (U_SUCCESS(status))
            return QString(reinterpret_cast<const QChar*>(buffer), length);
    }
    return m_style == Style::shortTime ? m_locale.toString(inZone(start, m_zone).time(), QLocale::ShortFormat)
                                       : m_locale.toString(inZone(start, m_zone).date(), QLocale::ShortFormat);
}

QString meetingDateText(Instant start, const QLocale& locale, const QTimeZone& zone)
{
    return DateTextFormatter(locale, zone).format(start);
}

QString statusBarColor(MeetingStatus status, bool selected)
{
    if (status == MeetingStatus::paused)
        return QStringLiteral("amber");
    if (status == MeetingStatus::recording)
        return QStringLiteral("red");
    return selected ? QStringLiteral("green") : QString();
}

QString cardBackground(bool selected, bool hovered)
{
    if (selected)
        return QStringLiteral("selected");
    return hovered ? QStringLiteral("hovered") : QString();
}

bool titleMatches(const QString& title, const QString& search)
{
    return search.isEmpty() || title.contains(search, Qt::CaseInsensitive);
}

QString eventTimeText(Instant start, std::optional<Instant> end, const QLocale& locale, const QTimeZone& zone)
{
    const DateTextFormatter time(locale, zone, DateTextFormatter::Style::shortTime);
    QString text = time.format(start);
    if (end)
        text += QStringLiteral(" \u2013 ") + time.format(*end);
    return text;
}

QString eventParticipantsText(const std::vector<CalendarAttendee>& attendees)
{
    if (attendees.empty())
        return {};
    QStringList names;
    for (const CalendarAttendee& attendee : attendees) {
        if (attendee.name && !attendee.name->isEmpty())
            names.append(*attendee.name);
    }
    if (names.isEmpty()) {
        const auto count = attendees.size();
        return count == 1 ? QStringLiteral("1 participant") : QStringLiteral("%1 participants").arg(count);
    }
    return participantsText(names);
}

QString deleteMessage(const QString& title)
{
    return QCoreApplication::translate("MeetingListView",
                                       "Are you sure you want to delete \"%1\"? This will also remove its transcript and notes.")
        .arg(title);
}

} // namespace meetinglist

#include "MeetingCardRules.h"

QString MeetingCardRules::groupTitle(const QString& key)
{
    using meetinglist::DateGroup;
    for (DateGroup group : {DateGroup::today, DateGroup::yesterday, DateGroup::lastSevenDays, DateGroup::older}) {
        if (meetinglist::groupKey(group) == key)
            return meetinglist::groupTitle(group);
    }
    return {};
}
