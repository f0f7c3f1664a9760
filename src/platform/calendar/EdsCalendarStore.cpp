// GLib and the calendar headers come before Qt's: Qt's `signals` macro would break GIO's.
#include <libecal/libecal.h>

#include "EdsCalendarStore.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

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

// The occurrences of a period, read in consecutive slices of it (see ask).
struct Collector {
    QString userAddress;
    std::vector<CalendarEvent>* events;
    qint64 windowStart = 0;  // the period asked for, seconds since 1970
    qint64 windowEnd = 0;
    std::size_t dropped = 0;
    // The occurrences kept so far, by calendar, event and start: the slices and the day probes
    // overlap, and an occurrence must count once.
    QSet<QString> seen;
    int source = 0;  // the calendar being read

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

    bool firstTime(const CalendarEvent& event)
    {
        const QString key = QStringLiteral("%1/%2/%3")
                                .arg(source)
                                .arg(event.identifier.value_or(QString()))
                                .arg(event.startDate.secondsSince1970, 0, 'f', 3);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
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

    // Whether every occurrence from `moment` on comes too late for the soonest kept: the kept
    // ones are as many as are read, and all start before it.
    bool fullBefore(qint64 moment)
    {
        trim();
        return events->size() >= CalendarStore::kMaxEventsPerRefresh
            && std::all_of(events->begin(), events->end(),
                           [moment](const CalendarEvent& e) { return e.startDate.secondsSince1970 < double(moment); });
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
    if (!collector->inWindow(event) || !collector->firstTime(event))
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

// The local calendar dates the period [start, end) touches, and for each a second of its UTC
// day (the one nearest the period): asked for on its own, it brings that date's all-day events
// however narrow the period is, and hardly anything else.
std::vector<qint64> dayProbes(qint64 start, qint64 end)
{
    std::vector<qint64> probes;
    const QDate first = QDateTime::fromSecsSinceEpoch(start).date();
    const QDate last = QDateTime::fromSecsSinceEpoch(std::max(start, end - 1)).date();
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        const qint64 utcStart = day.startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
        probes.push_back(std::clamp(start, utcStart, utcStart + 86400 - 1));
        if (probes.size() > 400)
            break;  // a period of over a year is not what the list asks for: its all-day events come from the slices
    }
    return probes;
}

// Runs on a worker thread with a main context of its own, so nothing here waits on the
// app's main loop.
//
// The period is read in slices from its start: the service expands each event's occurrences in
// a period at a cost that grows faster than their number, so one event recurring every second
// would keep it busy for minutes on a whole day, but not on a quarter of an hour. Once the
// soonest kMaxEventsPerRefresh are read, later slices cannot add to them and are not asked for.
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
            std::vector<GPtr<EClient>> calendars;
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
                e_cal_client_set_default_timezone(E_CAL_CLIENT(client.get()), zone);
                calendars.push_back(std::move(client));
            }
            Collector collector{query.userAddress, &answer.events, query.start, query.end, 0, {}, 0};
            auto read = [&](qint64 from, qint64 to) {
                for (std::size_t i = 0; i < calendars.size(); ++i) {
                    collector.source = int(i);
                    e_cal_client_generate_instances_sync(E_CAL_CLIENT(calendars[i].get()), static_cast<time_t>(from),
                                                         static_cast<time_t>(to), nullptr, collectInstance, &collector);
                }
            };
            for (const qint64 probe : dayProbes(query.start, query.end))
                read(probe, probe + 1);
            bool cut = false;
            for (qint64 from = query.start; from < query.end;) {
                const qint64 to = std::min(query.end, from + (from == query.start ? EdsCalendarStore::kFirstSliceSeconds
                                                                                   : EdsCalendarStore::kSliceSeconds));
                read(from, to);
                from = to;
                if (from < query.end && collector.fullBefore(from)) {
                    cut = true;
                    break;
                }
            }
            collector.trim();
            if (cut)
                qCWarning(lcCalendar, "Calendars hold more events in the period than the %zu read; the later ones were not read.",
                          CalendarStore::kMaxEventsPerRefresh);
            else if (collector.dropped > 0)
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

QCoro::Task<std::optional<int>> EdsCalendarStore::countCalendars()
{
    std::shared_ptr<Shared> shared = m_shared;
    const auto result = co_await shared->worker.run([] { return ask(Query{}); }, m_timeLimit);
    if (!result.value || !result.value->reached) {
        if (result.refused)
            qCWarning(lcCalendar, "An earlier calendar request is still running; access is asked again later");
        else if (result.value)
            qCWarning(lcCalendar, "Calendar service not reachable: %s", qUtf8Printable(result.value->problem));
        else
            qCWarning(lcCalendar, "Calendar service did not answer in time");
        co_return std::nullopt;
    }
    co_return result.value->sources;
}

QCoro::Task<std::optional<bool>> EdsCalendarStore::requestFullAccessToEvents()
{
    std::shared_ptr<Shared> shared = m_shared;
    const std::optional<int> calendars = co_await countCalendars();
    if (!calendars)
        co_return std::nullopt;
    const bool granted = *calendars > 0;
    shared->status = granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied;
    co_return granted;
}

QCoro::Task<std::optional<std::vector<CalendarEvent>>> EdsCalendarStore::events(Instant start, Instant end)
{
    std::shared_ptr<Shared> shared = m_shared;
    Query query;
    query.wantEvents = true;
    query.start = static_cast<qint64>(std::floor(start.secondsSince1970));
    query.end = static_cast<qint64>(std::ceil(end.secondsSince1970));
    query.userAddress = m_userAddress;
    auto result = co_await shared->worker.run([query] { return ask(query); }, m_timeLimit);
    if (!result.value) {
        if (result.refused)
            qCWarning(lcCalendar, "An earlier calendar read is still running; the events shown stay as they were");
        else
            qCWarning(lcCalendar, "Calendar service did not answer in time; the events shown stay as they were");
        co_return std::nullopt;
    }
    co_return std::move(result.value->events);
}
