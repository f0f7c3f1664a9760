#include "CalendarService.h"

#include "platform/async/OnWorker.h"
#include "platform/async/TaskHandle.h"
#include "platform/calendar/CalendarTexts.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

#include <QDate>
#include <QPointer>
#include <QHash>
#include <QSet>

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
    // What the calendars that answered gave shows at once, before the others have answered.
    // Each publication is numbered when it is made, so that one shaped late never replaces a later one.
    auto progress = [self](const CalendarRead& read) {
        if (!self)
            return;
        const quint64 publication = ++self->m_publications;
        async::startTask([self, read, publication](async::CancellationToken) -> QCoro::Task<> {
            if (self)
                co_await self->publish(read, publication, false);
        });
    };
    std::optional<CalendarRead> answer = co_await store->events(start, end, progress);
    // A calendar service that did not answer leaves the last list on screen (the store logs it).
    if (answer && self)
        co_await self->publish(std::move(*answer), ++self->m_publications, true);
    if (self)
        emit self->readFinished();
}

QCoro::Task<> CalendarService::publish(CalendarRead read, quint64 publication, bool final)
{
    QPointer<CalendarService> self(this);
    auto shape = [events = std::move(read.events)]() mutable { return upcomingList(std::move(events)); };
    UpcomingList list = co_await async::onWorker(std::move(shape));
    if (final && list.series > CalendarStore::kMaxEventsPerRefresh)
        qCWarning(lcCalendar, "Read %zu calendar events (%zu series) for today; the %zu soonest series are shown and the other %zu dropped.",
                  list.occurrences, list.series, CalendarStore::kMaxEventsPerRefresh, list.series - CalendarStore::kMaxEventsPerRefresh);
    // A publication that ends after a later one has nothing newer to say.
    if (!self || publication < self->m_published)
        co_return;
    self->m_published = publication;
    self->apply(std::move(list), std::move(read.silentCalendars));
}

void CalendarService::apply(UpcomingList list, std::vector<QString> silent)
{
    m_upcomingMeetings = std::move(list.events);
    emit upcomingMeetingsChanged();
    if (silent != m_silentCalendars) {
        m_silentCalendars = std::move(silent);
        emit silentCalendarsChanged();
    }
}

void CalendarService::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

CalendarService::UpcomingList CalendarService::upcomingList(std::vector<CalendarEvent> events)
{
    UpcomingList list;
    list.occurrences = events.size();
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    // Calendar data comes from anyone who can send an invitation: one recurring event takes one
    // place, however often it repeats, so that no rule can push the real meetings out; and an
    // event is known by its calendar and its identifier together, so that another calendar's
    // event with the same identifier (anyone invited knows it) shows beside it, not instead.
    QSet<QString> seen;  // calendar and identifier
    struct Shown {
        QString organizer;
        Instant start;
    };
    QHash<QString, std::vector<Shown>> shownByIdentifier;
    for (CalendarEvent& event : events) {
        if (event.identifier) {
            const QString key = event.calendarIdentifier.value_or(QString()) + QLatin1Char('\n') + *event.identifier;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // The same meeting in two calendars (an invitation accepted into both): one row.
            const QString organizer = event.organizerURL.value_or(QString()).toCaseFolded();
            std::vector<Shown>& shown = shownByIdentifier[*event.identifier];
            if (std::any_of(shown.begin(), shown.end(),
                            [&](const Shown& s) { return s.start == event.startDate && s.organizer == organizer; }))
                continue;
            shown.push_back({organizer, event.startDate});
        }
        ++list.series;
        if (list.events.size() < CalendarStore::kMaxEventsPerRefresh)
            list.events.push_back(CalendarTexts::shownForm(std::move(event)));
    }
    return list;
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
