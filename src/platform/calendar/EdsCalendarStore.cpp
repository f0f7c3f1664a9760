// GLib and the calendar headers come before Qt's: Qt's `signals` macro would break GIO's.
#include <libecal/libecal.h>

#include "EdsCalendarStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/calendar/CalendarTexts.h"
#include "platform/calendar/RecurrenceShortcut.h"
#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <chrono>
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

constexpr qint64 kDay = 86400;
// Before the earliest start an occurrence overlapping the period can have, a rule's expansion
// begins this much earlier: wall-clock and elapsed time differ by a zone's offset changes.
constexpr qint64 kShortcutMargin = 2 * 3600;

QString text(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// At most `maxCharacters` of a text of the calendar service, read no further than that.
QString capped(const gchar* s, qsizetype maxCharacters)
{
    return s ? CalendarTexts::capped(QByteArrayView(s, qsizetype(std::strlen(s))), maxCharacters) : QString();
}

QString addressWithoutScheme(const QString& address)
{
    return address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? address.mid(7) : address;
}

QDate dateOf(const ICalTime* t)
{
    return QDate(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t));
}

// The date and time of `t` as written, read as if it were UTC (RecurrenceShortcut's wall clock).
qint64 wallSeconds(const ICalTime* t)
{
    const QDate date = dateOf(t);
    if (!date.isValid())
        return 0;
    const qint64 time = i_cal_time_is_date(t)
        ? 0
        : qint64(i_cal_time_get_hour(t)) * 3600 + i_cal_time_get_minute(t) * 60 + i_cal_time_get_second(t);
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kDay + time;
}

// The moment `seconds` (since 1970) in the wall clock of `zone`.
qint64 wallSecondsIn(qint64 seconds, ICalTimezone* zone)
{
    GPtr<ICalTime> t(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(seconds), FALSE, zone));
    return t ? wallSeconds(t.get()) : seconds;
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

// The zone a time property is written in: UTC for "Z" times, the zone its TZID names, `local`
// for floating times and dates.
ICalTimezone* zoneOf(ICalProperty* property, const ICalTime* value, ECalClient* client, GCancellable* cancel,
                     ICalTimezone* local)
{
    if (i_cal_time_is_utc(value))
        return i_cal_timezone_get_utc_timezone();
    if (i_cal_time_is_date(value))
        return local;
    GPtr<ICalParameter> tzid(i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER));
    if (tzid) {
        if (const gchar* id = i_cal_parameter_get_tzid(tzid.get()); id && *id) {
            if (ICalTimezone* zone = e_cal_client_tzlookup_cb(id, client, cancel, nullptr))
                return zone;
        }
    }
    return local;
}

int listed(GArray* values)
{
    if (!values)
        return 0;
    int n = 0;
    while (guint(n) < values->len && g_array_index(values, gshort, n) != I_CAL_RECURRENCE_ARRAY_MAX)
        ++n;
    g_array_unref(values);
    return n;
}

// What RecurrenceShortcut needs of a rule whose first occurrence is written in `zone`.
RecurrenceShortcut::Rule ruleOf(ICalRecurrence* recurrence, ICalTimezone* zone)
{
    using RecurrenceShortcut::Frequency;
    RecurrenceShortcut::Rule rule;
    switch (i_cal_recurrence_get_freq(recurrence)) {
    case I_CAL_SECONDLY_RECURRENCE: rule.frequency = Frequency::secondly; break;
    case I_CAL_MINUTELY_RECURRENCE: rule.frequency = Frequency::minutely; break;
    case I_CAL_HOURLY_RECURRENCE: rule.frequency = Frequency::hourly; break;
    case I_CAL_DAILY_RECURRENCE: rule.frequency = Frequency::daily; break;
    case I_CAL_WEEKLY_RECURRENCE: rule.frequency = Frequency::weekly; break;
    case I_CAL_MONTHLY_RECURRENCE: rule.frequency = Frequency::monthly; break;
    case I_CAL_YEARLY_RECURRENCE: rule.frequency = Frequency::yearly; break;
    default: rule.frequency = Frequency::unknown; break;
    }
    rule.interval = std::max<int>(1, i_cal_recurrence_get_interval(recurrence));
    if (const gint count = i_cal_recurrence_get_count(recurrence); count > 0)
        rule.count = count;
    if (GPtr<ICalTime> until(i_cal_recurrence_get_until(recurrence)); until && !i_cal_time_is_null_time(until.get())) {
        if (i_cal_time_is_date(until.get())) {
            rule.until = wallSeconds(until.get()) + kDay - 1;
        } else {
            if (i_cal_time_is_utc(until.get()) && zone != i_cal_timezone_get_utc_timezone())
                i_cal_time_convert_to_zone_inplace(until.get(), zone);
            rule.until = wallSeconds(until.get());
        }
    }
    rule.bySecond = listed(i_cal_recurrence_get_by_second_array(recurrence));
    rule.byMinute = listed(i_cal_recurrence_get_by_minute_array(recurrence));
    rule.byHour = listed(i_cal_recurrence_get_by_hour_array(recurrence));
    if (GArray* days = i_cal_recurrence_get_by_day_array(recurrence)) {
        for (guint i = 0; i < days->len && g_array_index(days, gshort, i) != I_CAL_RECURRENCE_ARRAY_MAX; ++i) {
            ++rule.byDay;
            rule.byDayWithPosition |= i_cal_recurrence_day_position(g_array_index(days, gshort, i)) != 0;
        }
        g_array_unref(days);
    }
    rule.byMonthDay = listed(i_cal_recurrence_get_by_month_day_array(recurrence));
    rule.byYearDay = listed(i_cal_recurrence_get_by_year_day_array(recurrence));
    rule.byWeekNumber = listed(i_cal_recurrence_get_by_week_no_array(recurrence));
    rule.byMonth = listed(i_cal_recurrence_get_by_month_array(recurrence));
    rule.bySetPosition = listed(i_cal_recurrence_get_by_set_pos_array(recurrence));
    return rule;
}

// One occurrence: its start and, when it has one, its end.
struct Occurrence {
    Instant start;
    std::optional<Instant> end;
};

// Whether the occurrence overlaps the period [start, end); a moment (or one without an end)
// belongs to it when it lies inside.
bool overlaps(const Occurrence& o, qint64 start, qint64 end)
{
    const double from = o.start.secondsSince1970;
    const double to = o.end ? o.end->secondsSince1970 : from;
    if (to > from)
        return from < double(end) && to > double(start);
    return from >= double(start) && from < double(end);
}

// The occurrence of `component` that the service expanded as [instanceStart, instanceEnd].
std::optional<Occurrence> occurrenceOf(ICalComponent* component, const ICalTime* instanceStart, const ICalTime* instanceEnd)
{
    const std::optional<Instant> start = instantOf(instanceStart);
    if (!start)
        return std::nullopt;  // an occurrence without a start cannot be placed in the day
    Occurrence o{*start, std::nullopt};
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
        o.end = Instant::fromDateTime(dateOf(instanceStart).addDays(days).startOfDay());
    } else {
        o.end = instantOf(instanceEnd);
    }
    return o;
}

// The events kept so far, each series (by identifier) once, at most kMaxEventsPerRefresh of the
// soonest once trimmed; memory stays bounded by twice that.
class Collector {
public:
    // Whether an occurrence of `key` starting at `start` would be kept (so that its texts are
    // read only then).
    bool wants(const QString& key, Instant start) const
    {
        if (m_dropped.contains(key))
            return false;
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() || start < m_kept[*it].event.startDate;
    }

    void keep(const QString& key, CalendarEvent event)
    {
        if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
            m_kept[*it].event = std::move(event);
            return;
        }
        m_index.insert(key, m_kept.size());
        m_kept.push_back({key, std::move(event)});
        if (m_kept.size() >= 2 * CalendarStore::kMaxEventsPerRefresh)
            trim();
    }

    // Keeps the soonest kMaxEventsPerRefresh, whatever order they came in.
    void trim()
    {
        const std::size_t keep = CalendarStore::kMaxEventsPerRefresh;
        if (m_kept.size() <= keep)
            return;
        std::stable_sort(m_kept.begin(), m_kept.end(),
                         [](const Kept& a, const Kept& b) { return a.event.startDate < b.event.startDate; });
        for (std::size_t i = keep; i < m_kept.size(); ++i)
            m_dropped.insert(m_kept[i].key);
        m_kept.erase(m_kept.begin() + std::ptrdiff_t(keep), m_kept.end());
        m_index.clear();
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            m_index.insert(m_kept[i].key, i);
    }

    // Whether every occurrence from `moment` on comes too late for the soonest kept.
    bool fullBefore(qint64 moment)
    {
        trim();
        return m_kept.size() >= CalendarStore::kMaxEventsPerRefresh
            && std::all_of(m_kept.begin(), m_kept.end(),
                           [moment](const Kept& k) { return k.event.startDate.secondsSince1970 < double(moment); });
    }

    std::size_t dropped() const { return std::size_t(m_dropped.size()); }

    std::vector<CalendarEvent> take()
    {
        trim();
        std::vector<CalendarEvent> events;
        events.reserve(m_kept.size());
        for (Kept& k : m_kept)
            events.push_back(std::move(k.event));
        m_kept.clear();
        m_index.clear();
        return events;
    }

private:
    struct Kept {
        QString key;
        CalendarEvent event;
    };
    std::vector<Kept> m_kept;
    QHash<QString, std::size_t> m_index;
    QSet<QString> m_dropped;
};

// One read of the period on the worker thread.
class Reader {
public:
    Reader(const Query& query, GCancellable* cancel, ICalTimezone* local)
        : m_query(query), m_cancel(cancel), m_local(local), m_user(query.userAddress.trimmed())
    {
    }

    bool cancelled() const { return g_cancellable_is_cancelled(m_cancel); }
    Collector& collector() { return m_collector; }

    // The recurring events of a calendar (their rules and detached occurrences), each at its
    // first occurrence that overlaps the period.
    void readSeries(ECalClient* client, int source)
    {
        GSList* objects = nullptr;
        GError* error = nullptr;
        // No time range: asked whether a rule occurs in one, the service would count off every
        // occurrence since the rule's first.
        if (!e_cal_client_get_object_list_sync(client, "(has-recurrences?)", &objects, m_cancel, &error)) {
            warnUnlessCancelled("Recurring events", error);
            return;
        }
        struct Series {
            std::vector<ICalComponent*> rules;
            std::vector<ICalComponent*> detached;
        };
        std::unordered_map<std::string_view, Series> series;
        std::vector<ICalComponent*> withoutIdentifier;
        for (GSList* item = objects; item; item = item->next) {
            auto* component = static_cast<ICalComponent*>(item->data);
            const gchar* uid = i_cal_component_get_uid(component);
            if (!uid || !*uid) {
                withoutIdentifier.push_back(component);
                continue;
            }
            GPtr<ICalProperty> rid(i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY));
            Series& s = series[std::string_view(uid)];
            (rid ? s.detached : s.rules).push_back(component);
        }
        for (const auto& [uid, s] : series) {
            if (cancelled())
                break;
            const QString identifier = CalendarTexts::cappedIdentifier(QByteArrayView(uid.data(), qsizetype(uid.size())));
            // The occurrences that detached ones replace are not the rule's any more.
            std::vector<double> replaced;
            for (ICalComponent* d : s.detached) {
                if (const auto at = recurrenceIdOf(d, client))
                    replaced.push_back(at->secondsSince1970);
            }
            std::optional<Occurrence> best;
            ICalComponent* bestComponent = nullptr;
            auto consider = [&](ICalComponent* component, const std::vector<double>& skip) {
                const std::optional<Occurrence> o = firstOf(component, client, skip, identifier);
                if (o && (!best || o->start < best->start)) {
                    best = o;
                    bestComponent = component;
                }
            };
            for (ICalComponent* rule : s.rules)
                consider(rule, replaced);
            for (ICalComponent* d : s.detached)
                consider(d, {});
            if (best && m_collector.wants(identifier, best->start))
                m_collector.keep(identifier, eventOf(bestComponent, *best, identifier));
        }
        for (ICalComponent* component : withoutIdentifier) {
            if (cancelled())
                break;
            const std::optional<Occurrence> o = firstOf(component, client, {}, QStringLiteral("without identifier"));
            const QString key = QStringLiteral("\x01%1/%2").arg(source).arg(o ? o->start.secondsSince1970 : 0, 0, 'f', 3);
            if (o && m_collector.wants(key, o->start))
                m_collector.keep(key, eventOf(component, *o, QString()));
        }
        g_slist_free_full(objects, g_object_unref);
    }

    // The single (not recurring) events of a calendar that overlap [from, to).
    void readSingles(ECalClient* client, int source, qint64 from, qint64 to)
    {
        const QByteArray query = QStringLiteral("(and (not (has-recurrences?)) (occur-in-time-range? (make-time \"%1\") (make-time \"%2\")))")
                                     .arg(isoStamp(from), isoStamp(to))
                                     .toLatin1();
        GSList* objects = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_get_object_list_sync(client, query.constData(), &objects, m_cancel, &error)) {
            warnUnlessCancelled("Events", error);
            return;
        }
        for (GSList* item = objects; item && !cancelled(); item = item->next)
            readSingle(static_cast<ICalComponent*>(item->data), client, source);
        g_slist_free_full(objects, g_object_unref);
    }

private:
    // Whether a component repeats by rules or added dates (RRULE, RDATE).
    static bool recurs(ICalComponent* component)
    {
        return i_cal_component_count_properties(component, I_CAL_RRULE_PROPERTY) > 0
            || i_cal_component_count_properties(component, I_CAL_RDATE_PROPERTY) > 0;
    }

    // The first occurrence of `component` that overlaps the period, leaving out those starting
    // at one of `replaced`.
    std::optional<Occurrence> firstOf(ICalComponent* component, ECalClient* client, const std::vector<double>& replaced,
                                      const QString& identifier)
    {
        return recurs(component) ? firstOfSeries(component, client, replaced, identifier)
                                 : firstOccurrence(component, client, &replaced);
    }

    static QString isoStamp(qint64 seconds)
    {
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    }

    void warnUnlessCancelled(const char* what, GError* error)
    {
        if (!cancelled())
            qCWarning(lcCalendar, "%s of a calendar could not be read: %s", what, error ? error->message : "unknown error");
        g_clear_error(&error);
    }

    void readSingle(ICalComponent* component, ECalClient* client, int source)
    {
        const std::optional<Occurrence> o = firstOccurrence(component, client, nullptr);
        if (!o)
            return;
        const gchar* uid = i_cal_component_get_uid(component);
        // A calendar gives every event an identifier; one without is told apart by its start.
        const QString identifier = uid && *uid ? CalendarTexts::cappedIdentifier(QByteArrayView(uid, qsizetype(std::strlen(uid))))
                                               : QString();
        const QString key = !identifier.isEmpty()
            ? identifier
            : QStringLiteral("\x01%1/%2").arg(source).arg(o->start.secondsSince1970, 0, 'f', 3);
        if (m_collector.wants(key, o->start))
            m_collector.keep(key, eventOf(component, *o, identifier));
    }

    // The original start of a detached occurrence (its RECURRENCE-ID).
    std::optional<Instant> recurrenceIdOf(ICalComponent* component, ECalClient* client)
    {
        GPtr<ICalProperty> property(i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY));
        if (!property)
            return std::nullopt;
        GPtr<ICalTime> value(i_cal_property_get_recurrenceid(property.get()));
        if (!value || i_cal_time_is_null_time(value.get()))
            return std::nullopt;
        if (!i_cal_time_is_date(value.get()) && !i_cal_time_is_utc(value.get()))
            i_cal_time_set_timezone(value.get(), zoneOf(property.get(), value.get(), client, m_cancel, m_local));
        return instantOf(value.get());
    }

    // A time of a component's property as an instant, placed in the zone its TZID names (or as
    // UTC, or floating in local time).
    std::optional<Instant> instantOfProperty(ICalProperty* property, ICalTime* value, ECalClient* client)
    {
        if (!i_cal_time_is_date(value) && !i_cal_time_is_utc(value)) {
            GPtr<ICalParameter> tzid(i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER));
            if (tzid)
                i_cal_time_set_timezone(value, zoneOf(property, value, client, m_cancel, m_local));
        }
        return instantOf(value);
    }

    // The first occurrence of a recurring component (its first start, its rules and its added
    // dates, less its excluded dates and the occurrences in `replaced`) that overlaps the period.
    // The rules are expanded here with libical's iterator, each from shortly before the period
    // where it allows (RecurrenceShortcut) and only until that occurrence: the service's own
    // expansion takes time that grows with the square of the occurrences it meets. A rule that
    // takes more than kMaxExpansionSteps steps leaves the event out.
    std::optional<Occurrence> firstOfSeries(ICalComponent* component, ECalClient* client, const std::vector<double>& replaced,
                                            const QString& identifier)
    {
        GPtr<ICalProperty> startProperty(i_cal_component_get_first_property(component, I_CAL_DTSTART_PROPERTY));
        if (!startProperty)
            return std::nullopt;
        GPtr<ICalTime> start(i_cal_property_get_dtstart(startProperty.get()));
        if (!start || i_cal_time_is_null_time(start.get()) || !i_cal_time_is_valid_time(start.get()))
            return std::nullopt;
        const bool allDay = i_cal_time_is_date(start.get());
        GPtr<ICalParameter> startZoneName(i_cal_property_get_first_parameter(startProperty.get(), I_CAL_TZID_PARAMETER));
        const bool floating = !allDay && !i_cal_time_is_utc(start.get()) && !startZoneName;
        // Where the occurrences' times belong (nothing: floating, local time) and where their wall
        // clock is read (floating times and dates: local).
        ICalTimezone* zone = allDay || floating ? nullptr : zoneOf(startProperty.get(), start.get(), client, m_cancel, m_local);
        ICalTimezone* wallZone = zone ? zone : m_local;

        // The length of every occurrence: whole days for all-day events, seconds otherwise.
        int days = 1;
        qint64 length = 0;
        const std::optional<Instant> firstStart = instantOfProperty(startProperty.get(), start.get(), client);
        if (!firstStart)
            return std::nullopt;
        if (GPtr<ICalProperty> endProperty(i_cal_component_get_first_property(component, I_CAL_DTEND_PROPERTY)); endProperty) {
            GPtr<ICalTime> end(i_cal_property_get_dtend(endProperty.get()));
            if (end && !i_cal_time_is_null_time(end.get())) {
                if (allDay) {
                    days = std::max<int>(1, int(dateOf(start.get()).daysTo(dateOf(end.get()))));
                } else if (const auto endInstant = instantOfProperty(endProperty.get(), end.get(), client)) {
                    length = std::max<qint64>(0, qint64(endInstant->secondsSince(*firstStart)));
                }
            }
        } else if (GPtr<ICalDuration> duration(i_cal_component_get_duration(component));
                   duration && !i_cal_duration_is_null_duration(duration.get())) {
            const qint64 seconds = std::max(0, i_cal_duration_as_int(duration.get()));
            if (allDay)
                days = std::max<int>(1, int(seconds / kDay));
            else
                length = seconds;
        }
        if (allDay)
            length = qint64(days) * kDay;

        // An occurrence at `t` (a time in the first start's frame, or one with a zone of its own).
        auto place = [&](ICalTime* t, std::optional<Instant> end = std::nullopt) -> std::optional<Occurrence> {
            if (i_cal_time_is_date(t)) {
                const QDate date = dateOf(t);
                if (!date.isValid())
                    return std::nullopt;
                return Occurrence{Instant::fromDateTime(date.startOfDay()), Instant::fromDateTime(date.addDays(days).startOfDay())};
            }
            if (zone && !i_cal_time_get_timezone(t) && !i_cal_time_is_utc(t))
                i_cal_time_set_timezone(t, zone);
            const std::optional<Instant> at = instantOf(t);
            if (!at)
                return std::nullopt;
            return Occurrence{*at, end ? end : std::optional<Instant>(at->addingSeconds(double(length)))};
        };

        // Excluded dates: by their instant, or (date values) by their date.
        std::vector<double> excluded;
        std::vector<QDate> excludedDates;
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_EXDATE_PROPERTY)); p;
             p.reset(i_cal_component_get_next_property(component, I_CAL_EXDATE_PROPERTY))) {
            GPtr<ICalTime> t(i_cal_property_get_exdate(p.get()));
            if (!t || i_cal_time_is_null_time(t.get()))
                continue;
            if (i_cal_time_is_date(t.get()))
                excludedDates.push_back(dateOf(t.get()));
            else if (const auto at = instantOfProperty(p.get(), t.get(), client))
                excluded.push_back(at->secondsSince1970);
        }
        auto contains = [](const std::vector<double>& list, double value) {
            return std::find(list.begin(), list.end(), value) != list.end();
        };

        std::optional<Occurrence> best;
        // Whether `o` (starting on the local date `date`) is the soonest so far.
        auto consider = [&](const std::optional<Occurrence>& o, const QDate& date) {
            if (!o || !overlaps(*o, m_query.start, m_query.end) || contains(excluded, o->start.secondsSince1970)
                || contains(replaced, o->start.secondsSince1970)
                || std::find(excludedDates.begin(), excludedDates.end(), date) != excludedDates.end())
                return false;
            if (!best || o->start < best->start)
                best = o;
            return true;
        };

        std::size_t steps = 0;
        auto tooMany = [&] {
            if (++steps <= EdsCalendarStore::kMaxExpansionSteps)
                return false;
            qCWarning(lcCalendar, "The recurring event %s repeats too often to be read; it is left out.", qUtf8Printable(identifier));
            return true;
        };

        {
            GPtr<ICalTime> first(i_cal_time_clone(start.get()));
            consider(place(first.get()), dateOf(start.get()));
        }
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_RDATE_PROPERTY)); p;
             p.reset(i_cal_component_get_next_property(component, I_CAL_RDATE_PROPERTY))) {
            if (tooMany())
                return std::nullopt;
            GPtr<ICalDatetimeperiod> value(i_cal_property_get_rdate(p.get()));
            if (!value)
                continue;
            GPtr<ICalTime> at(i_cal_datetimeperiod_get_time(value.get()));
            std::optional<Instant> end;
            if (!at || i_cal_time_is_null_time(at.get())) {
                GPtr<ICalPeriod> period(i_cal_datetimeperiod_get_period(value.get()));
                if (!period)
                    continue;
                at.reset(i_cal_period_get_start(period.get()));
                if (GPtr<ICalTime> periodEnd(i_cal_period_get_end(period.get())); periodEnd && !i_cal_time_is_null_time(periodEnd.get()))
                    end = instantOfProperty(p.get(), periodEnd.get(), client);
                if (!at || i_cal_time_is_null_time(at.get()))
                    continue;
            }
            const QDate date = dateOf(at.get());
            if (!i_cal_time_is_date(at.get()) && !i_cal_time_is_utc(at.get()))
                instantOfProperty(p.get(), at.get(), client);  // gives it the zone its TZID names
            consider(place(at.get(), end), date);
        }

        const qint64 firstWall = wallSeconds(start.get());
        const qint64 periodStartWall = wallSecondsIn(m_query.start, wallZone);
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_RRULE_PROPERTY)); p;
             p.reset(i_cal_component_get_next_property(component, I_CAL_RRULE_PROPERTY))) {
            GPtr<ICalRecurrence> recurrence(i_cal_property_get_rrule(p.get()));
            if (!recurrence)
                continue;
            const RecurrenceShortcut::Rule rule = ruleOf(recurrence.get(), wallZone);
            if (RecurrenceShortcut::mayStall(rule)) {
                qCWarning(lcCalendar, "The recurring event %s repeats too often to be read; it is left out.", qUtf8Printable(identifier));
                return std::nullopt;
            }
            qint64 shift = RecurrenceShortcut::forwardShift(rule, firstWall, periodStartWall - length - kShortcutMargin);
            if (allDay)
                shift -= shift % kDay;
            GPtr<ICalTime> from(i_cal_time_clone(start.get()));
            if (shift > 0)
                i_cal_time_adjust(from.get(), int(shift / kDay), 0, 0, int(shift % kDay));
            GPtr<ICalRecurIterator> occurrences(i_cal_recur_iterator_new(recurrence.get(), from.get()));
            if (!occurrences)
                continue;
            for (;;) {
                if (tooMany())
                    return std::nullopt;
                if (steps % 4096 == 0 && cancelled())
                    return std::nullopt;
                GPtr<ICalTime> t(i_cal_recur_iterator_next(occurrences.get()));
                if (!t || i_cal_time_is_null_time(t.get()))
                    break;
                const QDate date = dateOf(t.get());
                const std::optional<Occurrence> o = place(t.get());
                if (!o)
                    continue;
                // The rule's occurrences come in order: none after this one can be sooner.
                if (o->start.secondsSince1970 >= double(m_query.end) || (best && o->start >= best->start))
                    break;
                if (consider(o, date))
                    break;
            }
        }
        return best;
    }

    struct Expansion {
        qint64 start;
        qint64 end;
        const std::vector<double>* skip;
        std::optional<Occurrence> found;
    };

    static gboolean takeFirst(ICalComponent* component, ICalTime* instanceStart, ICalTime* instanceEnd, gpointer data,
                              GCancellable*, GError**)
    {
        auto* expansion = static_cast<Expansion*>(data);
        const std::optional<Occurrence> o = occurrenceOf(component, instanceStart, instanceEnd);
        if (!o || !overlaps(*o, expansion->start, expansion->end))
            return TRUE;
        if (expansion->skip
            && std::find(expansion->skip->begin(), expansion->skip->end(), o->start.secondsSince1970) != expansion->skip->end())
            return TRUE;
        expansion->found = o;
        return FALSE;
    }

    // The occurrence of a component that does not repeat (a single event, a detached occurrence)
    // when it overlaps the period and does not start at one of `skip`; the service places its
    // times (zones, durations, dates).
    std::optional<Occurrence> firstOccurrence(ICalComponent* component, ECalClient* client, const std::vector<double>* skip)
    {
        Expansion expansion{m_query.start, m_query.end, skip, std::nullopt};
        // The service places date-only occurrences by UTC days: a day more on each side, and the
        // period's own bounds decide (overlaps).
        GPtr<ICalTime> dtstart(i_cal_component_get_dtstart(component));
        const qint64 margin = dtstart && i_cal_time_is_date(dtstart.get()) ? kDay : 0;
        ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
        GPtr<ICalTime> from(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(m_query.start - margin), FALSE, utc));
        GPtr<ICalTime> to(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(m_query.end + margin), FALSE, utc));
        GError* error = nullptr;
        e_cal_recur_generate_instances_sync(component, from.get(), to.get(), takeFirst, &expansion, e_cal_client_tzlookup_cb,
                                            client, m_local, m_cancel, &error);
        g_clear_error(&error);
        return expansion.found;
    }

    // The event as the app keeps it, every text capped as it is read.
    CalendarEvent eventOf(ICalComponent* component, const Occurrence& o, const QString& identifier) const
    {
        CalendarEvent event;
        event.startDate = o.start;
        event.endDate = o.end;
        if (!identifier.isEmpty())
            event.identifier = identifier;
        if (QString title = capped(i_cal_component_get_summary(component), CalendarTexts::kMaxTitleCharacters); !title.isEmpty())
            event.title = std::move(title);
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY));
             p && event.attendees.size() < CalendarTexts::kMaxAttendees;
             p.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
            CalendarAttendee attendee;
            attendee.url = EdsCalendarStore::normalizedAddress(
                capped(i_cal_property_get_attendee(p.get()), CalendarTexts::kMaxAddressCharacters));
            gchar* cn = i_cal_property_get_parameter_as_string(p.get(), "CN");
            if (QString name = capped(cn, CalendarTexts::kMaxNameCharacters); !name.isEmpty())
                attendee.name = std::move(name);
            g_free(cn);
            attendee.isCurrentUser =
                !m_user.isEmpty() && addressWithoutScheme(attendee.url).compare(m_user, Qt::CaseInsensitive) == 0;
            event.attendees.push_back(std::move(attendee));
        }
        if (GPtr<ICalProperty> organizer(i_cal_component_get_first_property(component, I_CAL_ORGANIZER_PROPERTY)); organizer) {
            const QString address = EdsCalendarStore::normalizedAddress(
                capped(i_cal_property_get_organizer(organizer.get()), CalendarTexts::kMaxAddressCharacters));
            if (!address.isEmpty())
                event.organizerURL = address;
        }
        return event;
    }

    const Query& m_query;
    GCancellable* m_cancel;
    ICalTimezone* m_local;
    QString m_user;
    Collector m_collector;
};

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
        probes.push_back(std::clamp(start, utcStart, utcStart + kDay - 1));
        if (probes.size() > 400)
            break;  // a period of over a year is not what the list asks for: its all-day events come from the slices
    }
    return probes;
}

// Runs on a worker thread with a main context of its own, so nothing here waits on the
// app's main loop. Every call of the service is given `cancel`, which the app cancels when it
// gives the request up.
//
// Recurring events come first, as their rules, each expanded here to its first occurrence in the
// period. Single events are read in slices from the period's start: once the soonest
// kMaxEventsPerRefresh are read, later slices cannot add to them and are not asked for.
Answer ask(const Query& query, GCancellable* cancel)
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
    GPtr<ESourceRegistry> registry(e_source_registry_new_sync(cancel, &error));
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
            for (GList* item = sources; item && !g_cancellable_is_cancelled(cancel); item = item->next) {
                auto* source = static_cast<ESource*>(item->data);
                // (guint32)-1: do not wait for a remote calendar to come online.
                GPtr<EClient> client(e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                                 cancel, &error));
                if (!client) {
                    if (!g_cancellable_is_cancelled(cancel))
                        qCWarning(lcCalendar, "Calendar source %s could not be opened: %s", e_source_get_uid(source),
                                  error ? error->message : "unknown error");
                    g_clear_error(&error);
                    continue;
                }
                e_cal_client_set_default_timezone(E_CAL_CLIENT(client.get()), zone);
                calendars.push_back(std::move(client));
            }
            Reader reader(query, cancel, zone);
            for (std::size_t i = 0; i < calendars.size() && !reader.cancelled(); ++i)
                reader.readSeries(E_CAL_CLIENT(calendars[i].get()), int(i));
            auto readSingles = [&](qint64 from, qint64 to) {
                for (std::size_t i = 0; i < calendars.size() && !reader.cancelled(); ++i)
                    reader.readSingles(E_CAL_CLIENT(calendars[i].get()), int(i), from, to);
            };
            for (const qint64 probe : dayProbes(query.start, query.end))
                readSingles(probe, probe + 1);
            bool cut = false;
            for (qint64 from = query.start; from < query.end && !reader.cancelled();) {
                const qint64 to = std::min(query.end, from + (from == query.start ? EdsCalendarStore::kFirstSliceSeconds
                                                                                   : EdsCalendarStore::kSliceSeconds));
                readSingles(from, to);
                from = to;
                if (from < query.end && reader.collector().fullBefore(from)) {
                    cut = true;
                    break;
                }
            }
            answer.events = reader.collector().take();
            if (cut)
                qCWarning(lcCalendar, "Calendars hold more events in the period than the %zu read; the later ones were not read.",
                          CalendarStore::kMaxEventsPerRefresh);
            else if (const std::size_t dropped = reader.collector().dropped(); dropped > 0)
                qCWarning(lcCalendar, "Calendars hold %zu more events in the period than the %zu read; the later ones were dropped.",
                          dropped, CalendarStore::kMaxEventsPerRefresh);
        }
        g_list_free_full(sources, g_object_unref);
    }
    registry.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answer;
}

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `query` on the store's worker within `limit`, unless the wait after a request given up
// has not passed yet. A request given up is cancelled (the service's calls return, the worker
// stops) and begins the next wait. `keeps` says in the log what stays as it was.
template <typename Shared>
QCoro::Task<std::optional<Answer>> request(std::shared_ptr<Shared> shared, Query query, std::chrono::milliseconds limit,
                                           const char* keeps)
{
    const qint64 now = shared->clock ? shared->clock() : steadyMilliseconds();
    if (!shared->backOff.allows(now)) {
        qCWarning(lcCalendar, "The calendar service did not answer in time before and is left alone for %lld s more; %s",
                  static_cast<long long>((shared->backOff.remainingMs(now) + 999) / 1000), keeps);
        co_return std::nullopt;
    }
    std::shared_ptr<GCancellable> cancel(g_cancellable_new(), [](GCancellable* c) { g_object_unref(c); });
    auto work = [query = std::move(query), cancel] { return ask(query, cancel.get()); };
    auto result = co_await shared->worker.run(std::move(work), limit);
    if (result.refused) {
        qCWarning(lcCalendar, "An earlier calendar request is still running; %s", keeps);
        co_return std::nullopt;
    }
    if (!result.value) {
        g_cancellable_cancel(cancel.get());
        const qint64 wait = shared->backOff.gaveUp(shared->clock ? shared->clock() : steadyMilliseconds());
        qCWarning(lcCalendar,
                  "Calendar service did not answer in time; the request was cancelled and the service is left alone for %lld s; %s",
                  static_cast<long long>(wait / 1000), keeps);
        co_return std::nullopt;
    }
    shared->backOff.answered();
    co_return std::move(result.value);
}

}  // namespace

EdsCalendarStore::EdsCalendarStore(QString userAddress, std::chrono::milliseconds timeLimit)
    : m_userAddress(std::move(userAddress)), m_timeLimit(timeLimit)
{
}

void EdsCalendarStore::setClock(std::function<qint64()> clock)
{
    m_shared->clock = std::move(clock);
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
    Query query;
    const std::optional<Answer> answer = co_await request(shared, std::move(query), m_timeLimit, "access is asked again later");
    if (!answer)
        co_return std::nullopt;
    if (!answer->reached) {
        qCWarning(lcCalendar, "Calendar service not reachable: %s", qUtf8Printable(answer->problem));
        co_return std::nullopt;
    }
    co_return answer->sources;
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
    Query query;
    query.wantEvents = true;
    query.start = static_cast<qint64>(std::floor(start.secondsSince1970));
    query.end = static_cast<qint64>(std::ceil(end.secondsSince1970));
    query.userAddress = m_userAddress;
    std::shared_ptr<Shared> shared = m_shared;
    std::optional<Answer> answer = co_await request(shared, std::move(query), m_timeLimit, "the events shown stay as they were");
    if (!answer)
        co_return std::nullopt;
    co_return std::move(answer->events);
}
