/*
 * List model of the calendar events still to come, at most kMaxShown of them, followed by one
 * notice row per calendar that is not answering. refresh builds the wanted rows with upcoming().
 * When the old rows still hold a run of the new ones in order, it turns the difference into row
 * removals and an append; otherwise it resets. It runs on a one-minute timer, on the view model's
 * event and silent-calendar signals, and when the view model or clock is set. Each row is an event
 * or a notice, and data answers every role for both kinds.
 */
#include "UpcomingEventsModel.h"

#include "MeetingListRules.h"
#include "lifecycle/CalendarService.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/async/TaskHandle.h"

#include <QCoreApplication>

#include <algorithm>

using namespace meetinglist;

UpcomingEventsModel::UpcomingEventsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // An event leaves the list once it has ended, even between two calendar reads.
    m_expiry.setInterval(60 * 1000);
    // A very coarse timer fires to the whole second; an ended event leaves within about a minute.
    m_expiry.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &UpcomingEventsModel::refresh);
    m_expiry.start();
}

void UpcomingEventsModel::setViewModel(MeetingViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // The old view model's connections go before new ones are made, so only the current one
    // triggers refresh.
    disconnect(m_connection);
    disconnect(m_silenceConnection);
    m_viewModel = viewModel;
    if (viewModel) {
        m_connection = connect(viewModel, &MeetingViewModel::calendarEventsChanged, this, &UpcomingEventsModel::refresh);
        m_silenceConnection =
            connect(&viewModel->calendarService(), &CalendarService::silentCalendarsChanged, this, &UpcomingEventsModel::refresh);
    }
    refresh();
}

void UpcomingEventsModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    refresh();
}

void UpcomingEventsModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    // Only the roles built from the time zone are announced again; the rows themselves stay.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), {TimeTextRole, AccessibilityLabelRole});
}

void UpcomingEventsModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1), {TimeTextRole, AccessibilityLabelRole});
}

QString UpcomingEventsModel::silenceNotice(const QString& calendarName)
{
    if (calendarName.isEmpty())
        return QCoreApplication::translate("CalendarEventCard", "A calendar is not answering");
    return QCoreApplication::translate("CalendarEventCard", "Calendar \u201C%1\u201D is not answering").arg(calendarName);
}

std::vector<UpcomingEventsModel::Row> UpcomingEventsModel::upcoming() const
{
    std::vector<Row> result;
    if (!m_viewModel)
        return result;
    // In seconds since 1970, like the events' dates; the settable clock stands in for the system
    // time.
    const double now = (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch() / 1000.0;
    for (const CalendarEvent& event : m_viewModel->calendarEvents()) {
        // The cap counts kept events, so ended ones take no slot; notices are added after it and
        // are not capped.
        if (result.size() >= std::size_t(kMaxShown))
            break;
        // An event without an end never expires; one ending exactly now is dropped.
        if (!event.endDate || event.endDate->secondsSince1970 > now)
            result.push_back({event, {}});
    }
    for (const QString& name : m_viewModel->calendarService().silentCalendars())
        result.push_back({std::nullopt, silenceNotice(name)});
    return result;
}

bool UpcomingEventsModel::fromSeveralCalendars() const
{
    // Notices are skipped and a missing calendar id counts as an empty one; with fewer than two
    // events the answer is false.
    std::optional<QString> first;
    for (const Row& row : m_rows) {
        if (!row.event)
            continue;
        const QString calendar = row.event->calendarIdentifier.value_or(QString());
        if (!first)
            first = calendar;
        else if (*first != calendar)
            return true;
    }
    return false;
}

void UpcomingEventsModel::refresh()
{
    std::vector<Row> next = upcoming();
    if (next != m_rows) {
        // Ended events leave from the front or anywhere, and the next ones move up behind the
        // last row; a calendar read may change everything. Removals and rows added at the end are
        // told row by row (the rows that stay keep their cards); a list with nothing in common is
        // new.
        std::size_t kept = 0;
        // Counts how many of the new rows, from the front, appear in the same order among the old
        // ones. Old [A,B,C] and new [B,C,D] give kept = 2.
        for (std::size_t i = 0; i < m_rows.size() && kept < next.size(); ++i) {
            if (m_rows[i] == next[kept])
                ++kept;
        }
        // Nothing in common: the whole list is replaced in one reset, with the calendar flag set
        // inside it.
        if (kept == 0) {
            beginResetModel();
            m_rows = std::move(next);
            m_namesCalendars = fromSeveralCalendars();
            endResetModel();
            emit countChanged();
            return;
        }
        std::size_t j = 0;
        // The same greedy match as above: each old row matching the next kept row stays, every
        // other one is removed, and i stays put after a removal. For the example, A goes, B and C
        // stay.
        for (int i = 0; i < count();) {
            if (j < kept && m_rows[std::size_t(i)] == next[j]) {
                ++i;
                ++j;
                continue;
            }
            beginRemoveRows(QModelIndex(), i, i);
            m_rows.erase(m_rows.begin() + i);
            endRemoveRows();
        }
        if (kept < next.size()) {
            // The new rows past the kept ones, D in the example, are appended after the rows that
            // stay.
            beginInsertRows(QModelIndex(), count(), int(next.size()) - 1);
            m_rows.insert(m_rows.end(), std::make_move_iterator(next.begin() + std::ptrdiff_t(kept)),
                          std::make_move_iterator(next.end()));
            endInsertRows();
        }
        emit countChanged();
    }
    // Whether the cards name their calendar depends on all of them.
    if (const bool names = fromSeveralCalendars(); names != m_namesCalendars) {
        m_namesCalendars = names;
        if (!m_rows.empty())
            emit dataChanged(index(0), index(count() - 1), {CalendarTextRole, AccessibilityLabelRole, CardIdentifierRole});
    }
}

int UpcomingEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

const CalendarEvent* UpcomingEventsModel::eventAt(int row) const
{
    // Notice rows have no event and give null, like rows out of range.
    if (row < 0 || row >= count() || !m_rows[std::size_t(row)].event)
        return nullptr;
    return &*m_rows[std::size_t(row)].event;
}

QString UpcomingEventsModel::cardIdentifier(int row) const
{
    // Called only from data for event rows, where the optional event is set.
    const CalendarEvent& event = *m_rows[std::size_t(row)].event;
    const QString identifier = event.identifier.value_or(QString());
    // Events of two calendars may share an identifier: each card keeps a name of its own.
    const bool shared = std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& other) {
        // Rows are told apart by address. Id "x" in calendars "a" and "b" gives "x_a" and "x_b";
        // the same id twice in one calendar gets no suffix.
        return other.event && &*other.event != &event && other.event->identifier == event.identifier
            && other.event->calendarIdentifier != event.calendarIdentifier;
    });
    return shared ? identifier + QLatin1Char('_') + event.calendarIdentifier.value_or(QString()) : identifier;
}

QVariant UpcomingEventsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (!row.event) {
        switch (role) {
        case Qt::DisplayRole:
        case NoticeRole:
        case AccessibilityLabelRole: return row.notice;
        case HasAttendeesRole: return false;
        // Notice identifiers use the row number, since a notice has no event id.
        case CardIdentifierRole: return QStringLiteral("upcomingCalendarNotice_%1").arg(index.row());
        case TitleRole:
        case TimeTextRole:
        case ParticipantsTextRole:
        case MeetingTypeRole:
        case StartIdentifierRole:
        case StartAccessibilityLabelRole:
        case CalendarTextRole: return QString();
        default: return {};
        }
    }
    const CalendarEvent& event = *row.event;
    const QString time = eventTimeText(event.startDate, event.endDate, m_locale, m_zone);
    // The calendar name shows only while the events come from several calendars.
    const QString calendar = m_namesCalendars ? event.calendarName.value_or(QString()) : QString();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return event.title ? *event.title : QCoreApplication::translate("CalendarEventCard", "Untitled Event");
    case TimeTextRole: return time;
    case ParticipantsTextRole: return eventParticipantsText(event.attendees);
    case HasAttendeesRole: return !event.attendees.empty();
    case MeetingTypeRole: return MeetingTypes::toString(CalendarService::inferMeetingType(event));
    case AccessibilityLabelRole:
        return (event.title ? *event.title : QCoreApplication::translate("CalendarEventCard", "Event"))
             + QStringLiteral(", ") + time + QStringLiteral(", ")
             + MeetingTypes::toString(CalendarService::inferMeetingType(event))
             + (calendar.isEmpty() ? QString() : QStringLiteral(", ") + calendar);
    case CardIdentifierRole: return QStringLiteral("calendarEventCard_") + cardIdentifier(index.row());
    case StartIdentifierRole: return QStringLiteral("calendarEventCard_startRecording_") + cardIdentifier(index.row());
    case StartAccessibilityLabelRole:
        return QCoreApplication::translate("CalendarEventCard", "Start recording %1")
            .arg(event.title ? *event.title : QCoreApplication::translate("CalendarEventCard", "event"));
    case CalendarTextRole: return calendar;
    case NoticeRole: return QString();
    default: return {};
    }
}

QHash<int, QByteArray> UpcomingEventsModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {TimeTextRole, "timeText"},
        {ParticipantsTextRole, "participantsText"},
        {HasAttendeesRole, "hasAttendees"},
        {MeetingTypeRole, "meetingType"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {CardIdentifierRole, "cardIdentifier"},
        {StartIdentifierRole, "startIdentifier"},
        {StartAccessibilityLabelRole, "startAccessibilityLabel"},
        {CalendarTextRole, "calendarText"},
        {NoticeRole, "notice"},
    };
}

void UpcomingEventsModel::startRecording(int row)
{
    const CalendarEvent* shown = eventAt(row);
    if (!m_viewModel || !shown)
        return;
    // The event as the card showed it, even if the calendar is read again meanwhile.
    async::startTask([viewModel = m_viewModel, event = *shown](async::CancellationToken) -> QCoro::Task<> {
        if (viewModel)
            co_await viewModel->runStartMeetingFromEvent(event);
    });
}
