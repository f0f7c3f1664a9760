#include "CalendarService.h"

#include "platform/calendar/EdsCalendarStore.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

#include <QDate>
#include <QPointer>

#include <algorithm>

CalendarService::CalendarService(QObject* parent) : CalendarService(std::make_unique<EdsCalendarStore>(), parent) {}

CalendarService::CalendarService(std::unique_ptr<CalendarStore> eventStore, QObject* parent)
    : QObject(parent), m_eventStore(std::move(eventStore))
{
}

CalendarService::~CalendarService() = default;

QCoro::Task<bool> CalendarService::requestAccess()
{
    QPointer<CalendarService> self(this);
    // The store must outlive a request that is still suspended when the service goes away.
    std::shared_ptr<CalendarStore> store = m_eventStore;
    const std::optional<bool> granted = co_await store->requestFullAccessToEvents();
    if (!granted)
        co_return false;
    if (self) {
        const CalendarAuthorizationStatus status = store->authorizationStatus();
        if (status != self->m_authorizationStatus) {
            self->m_authorizationStatus = status;
            emit self->authorizationStatusChanged();
        }
        if (*granted != self->m_hasPermission) {
            self->m_hasPermission = *granted;
            emit self->hasPermissionChanged(*granted);
        }
    }
    co_return *granted;
}

QCoro::Task<> CalendarService::fetchUpcomingMeetings()
{
    QPointer<CalendarService> self(this);
    std::shared_ptr<CalendarStore> store = m_eventStore;
    // From now to the end of the local day; startOfDay keeps days of 23 or 25 hours right.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const Instant start = Instant::fromDateTime(now);
    const Instant end = Instant::fromDateTime(now.toLocalTime().date().addDays(1).startOfDay());
    std::optional<std::vector<CalendarEvent>> answer = co_await store->events(start, end);
    // A calendar service that did not answer leaves the last list on screen (the store logs it).
    if (!answer)
        co_return;
    std::vector<CalendarEvent> events = std::move(*answer);
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    if (events.size() > CalendarStore::kMaxEventsPerRefresh) {
        qCWarning(lcCalendar, "Read %zu calendar events for today; the %zu soonest are shown and the other %zu dropped.",
                  events.size(), CalendarStore::kMaxEventsPerRefresh, events.size() - CalendarStore::kMaxEventsPerRefresh);
        events.erase(events.begin() + std::ptrdiff_t(CalendarStore::kMaxEventsPerRefresh), events.end());
    }
    for (CalendarEvent& event : events)
        event = shownForm(std::move(event));
    if (!self)
        co_return;
    self->m_upcomingMeetings = std::move(events);
    emit self->upcomingMeetingsChanged();
}

void CalendarService::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QString CalendarService::withoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c.category() != QChar::Other_Control)
            out += c;
    }
    return out;
}

CalendarEvent CalendarService::shownForm(CalendarEvent event)
{
    // Calendar data comes from anyone who can send an invitation: no terminal escapes, carriage
    // returns or other control characters reach the meeting list or the stored meeting.
    auto clean = [](std::optional<QString>& text) {
        if (!text)
            return;
        text = withoutControlCharacters(*text);
        if (text->isEmpty())
            text.reset();
    };
    clean(event.title);
    clean(event.organizerURL);
    for (CalendarAttendee& attendee : event.attendees) {
        clean(attendee.name);
        attendee.url = withoutControlCharacters(attendee.url);
    }
    return event;
}

Meeting CalendarService::makeMeeting(const CalendarEvent& event) const
{
    Meeting meeting;
    meeting.id = Uuid::create();
    meeting.title = event.title.value_or(kUntitledMeeting);
    meeting.startTime = event.startDate;
    meeting.endTime = event.endDate;
    meeting.calendarEventID = event.identifier;
    meeting.meetingType = inferMeetingType(event);
    meeting.status = MeetingStatus::recording;
    for (const CalendarAttendee& attendee : event.attendees)
        meeting.participants.push_back(makeParticipant(attendee, event));
    meeting.createdAt = Instant::now();
    meeting.updatedAt = Instant::now();
    return meeting;
}

Participant CalendarService::makeParticipant(const CalendarAttendee& attendee, const CalendarEvent& event) const
{
    static const QString scheme = QStringLiteral("mailto:");
    QString withoutScheme = attendee.url;
    withoutScheme.remove(scheme);
    Participant participant;
    participant.id = Uuid::create();
    participant.name = attendee.name.value_or(withoutScheme);
    if (attendee.url.startsWith(scheme))
        participant.email = withoutScheme;
    // The organiser is the same participant when it has the attendee's address (the service
    // has no object identity); calendar addresses compare without regard to case.
    participant.isOrganizer = attendee.isCurrentUser && event.organizerURL
        && event.organizerURL->compare(attendee.url, Qt::CaseInsensitive) == 0;
    return participant;
}

MeetingType CalendarService::inferMeetingType(const CalendarEvent& event)
{
    return inferMeetingType(event.title);
}

MeetingType CalendarService::inferMeetingType(const std::optional<QString>& title)
{
    static const std::pair<const char*, MeetingType> keywords[] = {
        {"1:1", MeetingType::oneOnOne},        {"one on one", MeetingType::oneOnOne}, {"standup", MeetingType::standup},
        {"discovery", MeetingType::discovery}, {"intro", MeetingType::discovery},     {"review", MeetingType::review},
        {"presentation", MeetingType::presentation}, {"demo", MeetingType::presentation},
    };
    const QString lower = title.value_or(QString()).toLower();
    for (const auto& [keyword, type] : keywords)
        if (lower.contains(QLatin1String(keyword)))
            return type;
    return MeetingType::other;
}
