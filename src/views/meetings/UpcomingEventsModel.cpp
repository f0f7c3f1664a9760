#include "UpcomingEventsModel.h"

#include "MeetingListRules.h"
#include "lifecycle/CalendarService.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/async/TaskHandle.h"

#include <QCoreApplication>

using namespace meetinglist;

UpcomingEventsModel::UpcomingEventsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // An event leaves the list once it has ended, even between two calendar reads.
    m_expiry.setInterval(60 * 1000);
    m_expiry.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &UpcomingEventsModel::refresh);
    m_expiry.start();
}

void UpcomingEventsModel::setViewModel(MeetingViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    disconnect(m_connection);
    m_viewModel = viewModel;
    if (viewModel)
        m_connection = connect(viewModel, &MeetingViewModel::calendarEventsChanged, this, &UpcomingEventsModel::refresh);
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
    if (!m_events.empty())
        emit dataChanged(index(0), index(count() - 1), {TimeTextRole, AccessibilityLabelRole});
}

void UpcomingEventsModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    if (!m_events.empty())
        emit dataChanged(index(0), index(count() - 1), {TimeTextRole, AccessibilityLabelRole});
}

std::vector<CalendarEvent> UpcomingEventsModel::upcoming() const
{
    std::vector<CalendarEvent> result;
    if (!m_viewModel)
        return result;
    const double now = (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch() / 1000.0;
    for (const CalendarEvent& event : m_viewModel->calendarEvents()) {
        if (result.size() >= std::size_t(kMaxShown))
            break;
        if (!event.endDate || event.endDate->secondsSince1970 > now)
            result.push_back(event);
    }
    return result;
}

void UpcomingEventsModel::refresh()
{
    std::vector<CalendarEvent> next = upcoming();
    if (next == m_events)
        return;
    // Ended events leave from the front or anywhere, and the next ones move up behind the last
    // row; a calendar read may change everything. Removals and rows added at the end are told
    // row by row (the rows that stay keep their cards); a list with nothing in common is new.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_events.size() && kept < next.size(); ++i) {
        if (m_events[i] == next[kept])
            ++kept;
    }
    if (kept == 0) {
        beginResetModel();
        m_events = std::move(next);
        endResetModel();
        emit countChanged();
        return;
    }
    std::size_t j = 0;
    for (int i = 0; i < count();) {
        if (j < kept && m_events[std::size_t(i)] == next[j]) {
            ++i;
            ++j;
            continue;
        }
        beginRemoveRows(QModelIndex(), i, i);
        m_events.erase(m_events.begin() + i);
        endRemoveRows();
    }
    if (kept < next.size()) {
        beginInsertRows(QModelIndex(), count(), int(next.size()) - 1);
        m_events.insert(m_events.end(), std::make_move_iterator(next.begin() + std::ptrdiff_t(kept)),
                        std::make_move_iterator(next.end()));
        endInsertRows();
    }
    emit countChanged();
}

int UpcomingEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant UpcomingEventsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CalendarEvent& event = m_events[std::size_t(index.row())];
    const QString identifier = event.identifier.value_or(QString());
    const QString time = eventTimeText(event.startDate, event.endDate, m_locale, m_zone);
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
             + MeetingTypes::toString(CalendarService::inferMeetingType(event));
    case CardIdentifierRole: return QStringLiteral("calendarEventCard_") + identifier;
    case StartIdentifierRole: return QStringLiteral("calendarEventCard_startRecording_") + identifier;
    case StartAccessibilityLabelRole:
        return QCoreApplication::translate("CalendarEventCard", "Start recording %1")
            .arg(event.title ? *event.title : QCoreApplication::translate("CalendarEventCard", "event"));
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
    };
}

void UpcomingEventsModel::startRecording(int row)
{
    if (!m_viewModel || row < 0 || row >= count())
        return;
    // The event as the card showed it, even if the calendar is read again meanwhile.
    async::startTask([viewModel = m_viewModel, event = eventAt(row)](async::CancellationToken) -> QCoro::Task<> {
        if (viewModel)
            co_await viewModel->runStartMeetingFromEvent(event);
    });
}
