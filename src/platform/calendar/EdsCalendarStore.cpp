// GLib and the calendar headers come before Qt's: Qt's `signals` macro would break GIO's.
#include <libecal/libecal.h>

#include "EdsCalendarStore.h"

#include <algorithm>

#include "platform/async/AwaitFuture.h"
#include "platform/async/CancellationSource.h"
#include "platform/async/Race.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

struct Query {
    bool wantEvents = false;
    qint64 start = 0;  // seconds since 1970
    qint64 end = 0;
    QString userAddress;
};

struct Answer {
    bool reached = false;  // the registry answered
    int sources = 0;       // enabled calendar sources
    std::vector<CalendarEvent> events;
    QString problem;
};

template <typename T>
struct GObjectDeleter {
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

QString text(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QString addressWithoutScheme(const QString& address)
{
    return address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? address.mid(7) : address;
}

QDate dateOf(const ICalTime* t)
{
    return QDate(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t));
}

// A time of the calendar service as an instant: all-day dates start at local midnight,
// floating times are local, zoned times are converted with their own zone.
std::optional<Instant> instantOf(const ICalTime* t)
{
    if (!t || i_cal_time_is_null_time(t) || !i_cal_time_is_valid_time(t))
        return std::nullopt;
    if (i_cal_time_is_date(t)) {
        const QDate date = dateOf(t);
        return date.isValid() ? std::optional<Instant>(Instant::fromDateTime(date.startOfDay())) : std::nullopt;
    }
    ICalTimezone* zone = i_cal_time_get_timezone(t);
    if (!zone) {
        const QDateTime local(dateOf(t), QTime(i_cal_time_get_hour(t), i_cal_time_get_minute(t), i_cal_time_get_second(t)));
        return local.isValid() ? std::optional<Instant>(Instant::fromDateTime(local)) : std::nullopt;
    }
    return Instant::fromSecondsSince1970(static_cast<double>(i_cal_time_as_timet_with_zone(t, zone)));
}

struct Collector {
    QString userAddress;
    std::vector<CalendarEvent>* events;
    qint64 windowStart = 0;  // the period asked for, seconds since 1970
    qint64 windowEnd = 0;
    std::size_t dropped = 0;

    // The service matches date-only occurrences against the period in UTC, whatever default
    // zone it is given: west of UTC it hands over tomorrow's all-day events too, east of it
    // yesterday's. Each occurrence is placed by its own local times here instead.
    bool inWindow(const CalendarEvent& event) const
    {
        const double start = event.startDate.secondsSince1970;
        const double end = event.endDate ? event.endDate->secondsSince1970 : start;
        if (end > start)
            return start < double(windowEnd) && end > double(windowStart);
        return start >= double(windowStart) && start < double(windowEnd);  // a moment, or no end
    }

    // Keeps the soonest kMaxEventsPerRefresh, whatever order the occurrences come in, with
    // memory bounded by twice that.
    void trim()
    {
        const std::size_t keep = CalendarStore::kMaxEventsPerRefresh;
        if (events->size() <= keep)
            return;
        std::stable_sort(events->begin(), events->end(),
                         [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
        dropped += events->size() - keep;
        events->erase(events->begin() + std::ptrdiff_t(keep), events->end());
    }
};

gboolean collectInstance(ICalComponent* component, ICalTime* instanceStart, ICalTime* instanceEnd, gpointer data,
                         GCancellable*, GError**)
{
    auto* collector = static_cast<Collector*>(data);
    const std::optional<Instant> start = instantOf(instanceStart);
    if (!start)
        return TRUE;  // an occurrence without a start cannot be placed in the day: skip it

    CalendarEvent event;
    event.startDate = *start;
    if (const gchar* uid = i_cal_component_get_uid(component); uid && *uid)
        event.identifier = text(uid);
    if (const gchar* summary = i_cal_component_get_summary(component); summary && *summary)
        event.title = text(summary);

    if (i_cal_time_is_date(instanceStart)) {
        // All-day: the end is the start date plus the event's length in days, in local time.
        int days = 1;
        GPtr<ICalTime> dtstart(i_cal_component_get_dtstart(component));
        GPtr<ICalTime> dtend(i_cal_component_get_dtend(component));
        if (dtstart && dtend && i_cal_time_is_date(dtend.get()) && !i_cal_time_is_null_time(dtend.get())) {
            const qint64 length = dateOf(dtstart.get()).daysTo(dateOf(dtend.get()));
            if (length > 0)
                days = static_cast<int>(length);
        }
        event.endDate = Instant::fromDateTime(dateOf(instanceStart).addDays(days).startOfDay());
    } else {
        event.endDate = instantOf(instanceEnd);
    }
    if (!collector->inWindow(event))
        return TRUE;

    const QString user = collector->userAddress.trimmed();
    for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY)); p;
         p.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        CalendarAttendee attendee;
        attendee.url = EdsCalendarStore::normalizedAddress(text(i_cal_property_get_attendee(p.get())));
        gchar* cn = i_cal_property_get_parameter_as_string(p.get(), "CN");
        if (cn && *cn)
            attendee.name = text(cn);
        g_free(cn);
        attendee.isCurrentUser = !user.isEmpty() && addressWithoutScheme(attendee.url).compare(user, Qt::CaseInsensitive) == 0;
        event.attendees.push_back(std::move(attendee));
    }
    if (GPtr<ICalProperty> organizer(i_cal_component_get_first_property(component, I_CAL_ORGANIZER_PROPERTY)); organizer) {
        const QString address = EdsCalendarStore::normalizedAddress(text(i_cal_property_get_organizer(organizer.get())));
        if (!address.isEmpty())
            event.organizerURL = address;
    }
    collector->events->push_back(std::move(event));
    if (collector->events->size() >= 2 * CalendarStore::kMaxEventsPerRefresh)
        collector->trim();
    return TRUE;
}

// Runs on a worker thread with a main context of its own, so nothing here waits on the
// app's main loop.
Answer ask(const Query& query)
{
    Answer answer;
    // The calendar libraries are opened on first use: without them there is no calendar
    // service to reach, as without a session bus.
    if (const auto why = EdsCalendarStore::unavailable()) {
        answer.problem = *why;
        return answer;
    }
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    if (!registry) {
        answer.problem = error ? text(error->message) : QStringLiteral("no calendar registry");
        g_clear_error(&error);
    } else {
        answer.reached = true;
        GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        answer.sources = static_cast<int>(g_list_length(sources));
        if (query.wantEvents) {
            ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(QTimeZone::systemTimeZoneId().constData());
            if (!zone)
                zone = i_cal_timezone_get_utc_timezone();
            Collector collector{query.userAddress, &answer.events, query.start, query.end};
            for (GList* item = sources; item; item = item->next) {
                auto* source = static_cast<ESource*>(item->data);
                // (guint32)-1: do not wait for a remote calendar to come online.
                GPtr<EClient> client(e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                                 nullptr, &error));
                if (!client) {
                    qCWarning(lcCalendar, "Calendar source %s could not be opened: %s", e_source_get_uid(source),
                              error ? error->message : "unknown error");
                    g_clear_error(&error);
                    continue;
                }
                auto* calendar = E_CAL_CLIENT(client.get());
                e_cal_client_set_default_timezone(calendar, zone);
                e_cal_client_generate_instances_sync(calendar, static_cast<time_t>(query.start), static_cast<time_t>(query.end),
                                                     nullptr, collectInstance, &collector);
            }
            collector.trim();
            if (collector.dropped > 0)
                qCWarning(lcCalendar, "Calendars hold %zu more events in the period than the %zu read; the later ones were dropped.",
                          collector.dropped, CalendarStore::kMaxEventsPerRefresh);
        }
        g_list_free_full(sources, g_object_unref);
    }
    registry.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answer;
}

// The worker's answer, or nothing when the time limit passed first.
QCoro::Task<std::optional<Answer>> askWithin(Query query, std::chrono::milliseconds limit)
{
    QFuture<Answer> future = QtConcurrent::run([query] { return ask(query); });
    async::CancellationSource stopTimer;
    auto outcome = co_await async::race(async::awaitFuture(future), async::sleepFor(limit, stopTimer.token()));
    stopTimer.cancel();
    if (!outcome.firstWon())
        co_return std::nullopt;
    co_return std::move(outcome.first());
}

}  // namespace

EdsCalendarStore::EdsCalendarStore(QString userAddress, std::chrono::milliseconds timeLimit)
    : m_userAddress(std::move(userAddress)), m_timeLimit(timeLimit)
{
}

std::optional<QString> EdsCalendarStore::unavailable()
{
    const auto missing = MissingLibraries::of({LazyLibraryGroup::calendars});
    if (!missing)
        return std::nullopt;
    qCWarning(lcCalendar, "The calendar libraries cannot be opened: %s", qUtf8Printable(missing->details()));
    return QStringLiteral("Calendars are unavailable: the calendar service's libraries are not installed. ")
        + missing->installAdvice();
}

QString EdsCalendarStore::normalizedAddress(const QString& address)
{
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QStringLiteral("mailto:") + address.mid(7);
    return address;
}

QCoro::Task<std::optional<bool>> EdsCalendarStore::requestFullAccessToEvents()
{
    std::shared_ptr<Shared> shared = m_shared;
    const std::optional<Answer> answer = co_await askWithin(Query{}, m_timeLimit);
    if (!answer || !answer->reached) {
        if (answer)
            qCWarning(lcCalendar, "Calendar service not reachable: %s", qUtf8Printable(answer->problem));
        else
            qCWarning(lcCalendar, "Calendar service did not answer in time");
        co_return std::nullopt;
    }
    const bool granted = answer->sources > 0;
    shared->status = granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied;
    co_return granted;
}

QCoro::Task<std::optional<std::vector<CalendarEvent>>> EdsCalendarStore::events(Instant start, Instant end)
{
    Query query;
    query.wantEvents = true;
    query.start = static_cast<qint64>(start.secondsSince1970);
    query.end = static_cast<qint64>(end.secondsSince1970);
    query.userAddress = m_userAddress;
    std::optional<Answer> answer = co_await askWithin(query, m_timeLimit);
    if (!answer) {
        qCWarning(lcCalendar, "Calendar service did not answer in time; the events shown stay as they were");
        co_return std::nullopt;
    }
    co_return std::move(answer->events);
}
