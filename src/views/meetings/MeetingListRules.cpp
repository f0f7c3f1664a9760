/*
 * Pure rules behind the meeting list and the calendar event cards: section keys and titles, which
 * date section a start falls in and its order inside that section, and the texts and style keys
 * the cards show. dateGroup and nextMidnight both read the local day in the given zone. A view
 * that groups again at nextMidnight therefore sees each meeting move on when its day changes.
 * MeetingCardRules::groupTitle maps a section key back to its title by walking kDateGroups through
 * groupKey.
 */
#include "MeetingListRules.h"

#include "platform/foundation/DateTexts.h"

#include <QCoreApplication>


#include <cmath>

namespace meetinglist {

QString groupKey(DateGroup group)
{
    switch (group) {
    case DateGroup::scheduled: return QStringLiteral("scheduled");
    case DateGroup::today: return QStringLiteral("today");
    case DateGroup::yesterday: return QStringLiteral("yesterday");
    case DateGroup::lastSevenDays: return QStringLiteral("lastSevenDays");
    case DateGroup::older: return QStringLiteral("older");
    }
    // The switch has no default case, so a compiler can warn when a group is added but not
    // handled; any other value gives an empty key.
    return {};
}

QString groupTitle(DateGroup group)
{
    switch (group) {
    case DateGroup::scheduled: return QStringLiteral("Scheduled");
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
    // floor rounds toward the earlier millisecond, also below zero: -0.0005 s becomes -1 ms, not
    // 0. A start a hair before midnight therefore stays on the earlier day.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(t.secondsSince1970 * 1000.0)), zone);
}

QDateTime startOfDay(QDate day, const QTimeZone& zone)
{
    return day.startOfDay(zone);
}

} // namespace

DateGroup dateGroup(Instant start, const QDateTime& now, const QTimeZone& zone)
{
    // now is converted into `zone`, so "today" is the local day there, whatever zone `now`
    // carries.
    const QDate today = now.toTimeZone(zone).date();
    const QDate day = inZone(start, zone).date();
    if (day > today)
        return DateGroup::scheduled;
    if (day == today)
        return DateGroup::today;
    if (day == today.addDays(-1))
        return DateGroup::yesterday;
    // For today the 10th, the bound is the start of the 3rd: a meeting at 09:00 on the 3rd is
    // lastSevenDays, and one on the 2nd is older.
    const QDateTime bound = startOfDay(today.addDays(-7), zone);
    // If no valid start of that day can be made, every meeting before yesterday counts as older.
    if (!bound.isValid())
        return DateGroup::older;
    // Compared in milliseconds as doubles, so a fractional start is not rounded before the test.
    return start.secondsSince1970 * 1000.0 >= double(bound.toMSecsSinceEpoch()) ? DateGroup::lastSevenDays
                                                                                : DateGroup::older;
}

bool listedBefore(DateGroup group, Instant a, Instant b)
{
    // Strict comparisons in both branches: equal starts give false either way, which lessThan
    // relies on to fall through to row order.
    if (group == DateGroup::scheduled)
        return a < b;
    return a > b;
}

QDateTime nextMidnight(const QDateTime& now, const QTimeZone& zone)
{
    // For now at 23:30 local on the 5th, this is the start of the 6th in `zone`.
    return startOfDay(now.toTimeZone(zone).date().addDays(1), zone);
}

QString rowIdentifier(const QUuid& id)
{
    // WithoutBraces text starts with the first eight hex digits, so left(8) is that leading group.
    return QStringLiteral("meetingCard_") + id.toString(QUuid::WithoutBraces).toUpper().left(8);
}

std::optional<QString> durationText(Instant start, std::optional<Instant> end, const QLocale& locale)
{
    // An end equal to the start still yields a duration, of zero length.
    if (!end || *end < start)
        return std::nullopt;
    return DateTexts::duration(end->secondsSince(start), locale);
}

QString participantsText(const QStringList& names)
{
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    // With five names: the first two, then "+3 more"; size minus two counts the names not shown.
    // Exactly three are all listed.
    return names.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +%1 more").arg(names.size() - 2);
}

QString meetingAccessibilityLabel(const QString& title, MeetingType type, MeetingStatus status)
{
    return title + QStringLiteral(", ") + MeetingTypes::toString(type) + QStringLiteral(", ")
         + MeetingStatuses::toString(status);
}

QString meetingDateText(Instant start, const QLocale& locale, const QTimeZone& zone)
{
    return DateTexts::date(start, locale, zone);
}

QString dateLine(const QString& date, const QString& type, const std::optional<QString>& duration)
{
    // The dot goes through translation so a locale may use another separator; the spaces around it
    // stay fixed.
    const QString dot = QStringLiteral(" %1 ").arg(QCoreApplication::translate("MeetingCard", "\u00b7"));
    QString line = date + dot + type;
    if (duration)
        line += dot + *duration;
    return line;
}

QString statusBarColor(MeetingStatus status, bool selected)
{
    // Paused and recording colour the bar whether or not the card is selected; selection only
    // matters for the other statuses.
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
    QString text = DateTexts::time(start, locale, zone);
    if (end)
        text += QStringLiteral(" \u2013 ") + DateTexts::time(*end, locale, zone);
    return text;
}

QString eventParticipantsText(const std::vector<CalendarAttendee>& attendees)
{
    if (attendees.empty())
        return {};
    QStringList names;
    for (const CalendarAttendee& attendee : attendees) {
        // Attendees without a name or with an empty one are skipped. With one named and two
        // unnamed, only the one name shows.
        if (attendee.name && !attendee.name->isEmpty())
            names.append(*attendee.name);
    }
    // Reached only when no attendee has a name: three unnamed attendees give "3 participants".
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

// A key that matches no group gives an empty title.
QString MeetingCardRules::groupTitle(const QString& key)
{
    for (meetinglist::DateGroup group : meetinglist::kDateGroups) {
        if (meetinglist::groupKey(group) == key)
            return meetinglist::groupTitle(group);
    }
    return {};
}
