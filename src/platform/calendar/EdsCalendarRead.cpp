// GLib and the calendar headers come before Qt's: Qt's `signals` macro would break GIO's.
#include <libecal/libecal.h>

#include "EdsCalendarRead.h"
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
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <mutex>

using namespace EdsCalendarRead;

namespace {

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
// The names on the session bus of the calendar service's registry and calendar factory, without
// the version the service appends ("...Sources5", "...Calendar8").
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources";
constexpr const char* kCalendarFactoryName = "org.gnome.evolution.dataserver.Calendar";
// A time zone whose changes are listed in more parts than this, or a part with more dates than
// this, is not used.
constexpr int kMaxZoneParts = 64;
constexpr int kMaxZonePartDates = 1000;
// A component's share of the answer besides its texts (property names, times, parameters).
constexpr qint64 kPropertyBytes = 64;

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

// Whether libical can work with `zone` without stalling: its changes repeat at most yearly (as
// every real zone's do), in a bounded number of parts. A zone whose parts repeat daily since
// 1601 would have libical list every one of its changes since then, on each calendar read.
bool zoneIsUsable(ICalTimezone* zone)
{
    GPtr<ICalComponent> definition(i_cal_timezone_get_component(zone));
    if (!definition)
        return true;  // a zone of libical's own
    int parts = 0;
    for (GPtr<ICalComponent> part(i_cal_component_get_first_component(definition.get(), I_CAL_ANY_COMPONENT)); part;
         part.reset(i_cal_component_get_next_component(definition.get(), I_CAL_ANY_COMPONENT))) {
        if (++parts > kMaxZoneParts)
            return false;
        if (i_cal_component_count_properties(part.get(), I_CAL_RDATE_PROPERTY) > kMaxZonePartDates)
            return false;
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(part.get(), I_CAL_RRULE_PROPERTY)); p;
             p.reset(i_cal_component_get_next_property(part.get(), I_CAL_RRULE_PROPERTY))) {
            GPtr<ICalRecurrence> rule(i_cal_property_get_rrule(p.get()));
            if (rule && i_cal_recurrence_get_freq(rule.get()) != I_CAL_YEARLY_RECURRENCE)
                return false;
        }
    }
    return true;
}

// Looks zones up through the calendar's client (its own zones, then libical's), and leaves out
// those zoneIsUsable refuses: their times are read as local ones. Remembers what it decided.
class Zones {
public:
    Zones(ECalClient* client, GCancellable* cancel, ICalTimezone* local) : m_client(client), m_cancel(cancel), m_local(local) {}

    // The zone `tzid` names, when there is one that can be used.
    ICalTimezone* find(const gchar* tzid)
    {
        if (!tzid || !*tzid)
            return nullptr;
        const QByteArray key(tzid);
        if (const auto it = m_found.constFind(key); it != m_found.constEnd())
            return *it;
        ICalTimezone* zone = e_cal_client_tzlookup_cb(tzid, m_client, m_cancel, nullptr);
        // libical's own zones are trusted; a calendar's own definition is checked.
        ICalTimezone* builtin = i_cal_timezone_get_builtin_timezone_from_tzid(tzid);
        if (!builtin)
            builtin = i_cal_timezone_get_builtin_timezone(tzid);
        if (zone && zone != builtin && !zoneIsUsable(zone)) {
            m_refused << CalendarTexts::capped(QByteArrayView(key), CalendarTexts::kMaxNameCharacters);
            zone = nullptr;
        }
        m_found.insert(key, zone);
        return zone;
    }
    ICalTimezone* local() const { return m_local; }
    const QStringList& refused() const { return m_refused; }

    // For the service's own expansion (e_cal_recur_generate_instances_sync).
    static ICalTimezone* lookup(const gchar* tzid, gpointer zones, GCancellable*, GError**)
    {
        return static_cast<Zones*>(zones)->find(tzid);
    }

private:
    ECalClient* m_client;
    GCancellable* m_cancel;
    ICalTimezone* m_local;
    QHash<QByteArray, ICalTimezone*> m_found;  // owned by the client's cache, or libical's
    QStringList m_refused;
};

// The zone a time property is written in: UTC for "Z" times, the zone its TZID names, `local`
// for floating times, dates and zones that cannot be used.
ICalTimezone* zoneOf(ICalProperty* property, const ICalTime* value, Zones& zones)
{
    if (i_cal_time_is_utc(value))
        return i_cal_timezone_get_utc_timezone();
    if (i_cal_time_is_date(value))
        return zones.local();
    GPtr<ICalParameter> tzid(i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER));
    if (tzid) {
        if (ICalTimezone* zone = zones.find(i_cal_parameter_get_tzid(tzid.get())))
            return zone;
    }
    return zones.local();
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

bool overlaps(const Occurrence& o, qint64 start, qint64 end)
{
    return overlapsPeriod(o.start, o.end, start, end);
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


// The fields of an event the app uses, the only ones the service is asked to send: descriptions,
// attachments, locations, alarms and any other property stay in the service, however large.
const char* const kFieldsOfInterest[] = {"UID",   "DTSTART",       "DTEND",   "DURATION", "RRULE",     "RDATE",
                                         "EXDATE", "RECURRENCE-ID", "SUMMARY", "ATTENDEE", "ORGANIZER"};
// A rule that ended this long before the period is not expanded: more than a zone's offset
// between wall clock and UTC.
constexpr qint64 kEndMargin = 2 * kDay;

// About how much of an answer `component` is: its properties' values, and a share for each.
qint64 weightOf(ICalComponent* component)
{
    auto length = [](const gchar* s) { return s ? qint64(std::strlen(s)) : 0; };
    qint64 bytes = 0;
    for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_ANY_PROPERTY)); p;
         p.reset(i_cal_component_get_next_property(component, I_CAL_ANY_PROPERTY))) {
        bytes += kPropertyBytes;
        switch (i_cal_property_isa(p.get())) {
        case I_CAL_SUMMARY_PROPERTY: bytes += length(i_cal_property_get_summary(p.get())); break;
        case I_CAL_UID_PROPERTY: bytes += length(i_cal_property_get_uid(p.get())); break;
        case I_CAL_ATTENDEE_PROPERTY: bytes += length(i_cal_property_get_attendee(p.get())); break;
        case I_CAL_ORGANIZER_PROPERTY: bytes += length(i_cal_property_get_organizer(p.get())); break;
        default: {
            // Any other property counts as it came, should the service send more than was asked.
            gchar* value = i_cal_property_get_value_as_string(p.get());
            bytes += length(value);
            g_free(value);
            break;
        }
        }
        for (GPtr<ICalParameter> cn(i_cal_property_get_first_parameter(p.get(), I_CAL_CN_PARAMETER)); cn;
             cn.reset(i_cal_property_get_next_parameter(p.get(), I_CAL_CN_PARAMETER)))
            bytes += length(i_cal_parameter_get_cn(cn.get()));
    }
    return bytes;
}

// The last start a rule allows, in wall-clock seconds (near enough: within a zone's offset): its
// UNTIL, or for a COUNT the last occurrence the service itself worked out when it stored the event
// (X-EVOLUTION-ENDDATE); nothing when the rule does not end or its end is not known.
std::optional<qint64> lastStartOf(ICalProperty* property, ICalRecurrence* recurrence)
{
    if (GPtr<ICalTime> until(i_cal_recurrence_get_until(recurrence)); until && !i_cal_time_is_null_time(until.get()))
        return wallSeconds(until.get()) + (i_cal_time_is_date(until.get()) ? kDay - 1 : 0);
    if (i_cal_recurrence_get_count(recurrence) <= 0)
        return std::nullopt;
    gchar* end = i_cal_property_get_parameter_as_string(property, "X-EVOLUTION-ENDDATE");
    std::optional<qint64> result;
    if (end && *end) {
        GPtr<ICalTime> t(i_cal_time_new_from_string(end));
        if (t && !i_cal_time_is_null_time(t.get()) && i_cal_time_is_valid_time(t.get()))
            result = wallSeconds(t.get());
    }
    g_free(end);
    return result;
}

// The length of a component's occurrences in seconds (whole days for all-day ones), from its
// DTEND or DURATION; 0 without either.
qint64 lengthOf(ICalComponent* component)
{
    GPtr<ICalTime> start(i_cal_component_get_dtstart(component));
    GPtr<ICalTime> end(i_cal_component_get_dtend(component));
    if (start && end && !i_cal_time_is_null_time(start.get()) && !i_cal_time_is_null_time(end.get()))
        return std::max<qint64>(0, wallSeconds(end.get()) - wallSeconds(start.get()));
    GPtr<ICalDuration> duration(i_cal_component_get_duration(component));
    return duration && !i_cal_duration_is_null_duration(duration.get()) ? std::max(0, i_cal_duration_as_int(duration.get())) : 0;
}

// Whether every occurrence of a recurring component ended well before `start` (seconds since
// 1970), by its first start and its rules' ends alone: nothing is expanded. A detached occurrence
// or one with added dates is never ended here.
bool endedBefore(ICalComponent* component, qint64 start)
{
    if (i_cal_component_count_properties(component, I_CAL_RECURRENCEID_PROPERTY) > 0
        || i_cal_component_count_properties(component, I_CAL_RDATE_PROPERTY) > 0)
        return false;
    GPtr<ICalTime> first(i_cal_component_get_dtstart(component));
    if (!first || i_cal_time_is_null_time(first.get()))
        return false;
    qint64 last = wallSeconds(first.get());
    for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_RRULE_PROPERTY)); p;
         p.reset(i_cal_component_get_next_property(component, I_CAL_RRULE_PROPERTY))) {
        GPtr<ICalRecurrence> recurrence(i_cal_property_get_rrule(p.get()));
        const std::optional<qint64> end = recurrence ? lastStartOf(p.get(), recurrence.get()) : std::nullopt;
        if (!end)
            return false;
        last = std::max(last, *end);
    }
    return last + lengthOf(component) + kEndMargin < start;
}

// About how many steps the rules of `component` take to reach `start` (wall-clock seconds): few
// where RecurrenceShortcut moves them there, else one a repeat since the first start. Series are
// expanded in this order, so that those that cost the most come last.
qint64 estimatedSteps(ICalComponent* component, qint64 start)
{
    GPtr<ICalTime> first(i_cal_component_get_dtstart(component));
    if (!first || i_cal_time_is_null_time(first.get()))
        return 0;
    const qint64 since = std::max<qint64>(0, start - wallSeconds(first.get()));
    qint64 steps = 0;
    for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_RRULE_PROPERTY)); p;
         p.reset(i_cal_component_get_next_property(component, I_CAL_RRULE_PROPERTY))) {
        GPtr<ICalRecurrence> recurrence(i_cal_property_get_rrule(p.get()));
        if (!recurrence)
            continue;
        const RecurrenceShortcut::Rule rule = ruleOf(recurrence.get(), i_cal_timezone_get_utc_timezone());
        if (RecurrenceShortcut::stride(rule)) {
            ++steps;
            continue;
        }
        qint64 repeat = rule.interval;
        switch (rule.frequency) {
        case RecurrenceShortcut::Frequency::secondly: break;
        case RecurrenceShortcut::Frequency::minutely: repeat *= 60; break;
        case RecurrenceShortcut::Frequency::hourly: repeat *= 3600; break;
        case RecurrenceShortcut::Frequency::daily: repeat *= kDay; break;
        case RecurrenceShortcut::Frequency::weekly: repeat *= 7 * kDay; break;
        case RecurrenceShortcut::Frequency::monthly: repeat *= 28 * kDay; break;
        default: repeat *= 365 * kDay; break;
        }
        steps += since / std::max<qint64>(1, repeat) + 1;
    }
    return steps;
}

// What a view of the service delivers, as it arrives on the reading thread.
struct ViewState {
    std::vector<GPtr<ICalComponent>>* into;
    const std::function<bool(ICalComponent*)>* keep;
    qint64* bytesLeft;
    bool complete = false;
    bool tooLarge = false;
    QString problem;
};

void viewObjectsAdded(ECalClientView*, const GSList* objects, gpointer data)
{
    auto* state = static_cast<ViewState*>(data);
    for (const GSList* item = objects; item && !state->tooLarge; item = item->next) {
        auto* component = static_cast<ICalComponent*>(item->data);
        if (*state->keep && !(*state->keep)(component))
            continue;
        *state->bytesLeft -= weightOf(component);
        if (*state->bytesLeft < 0) {
            state->tooLarge = true;
            break;
        }
        state->into->emplace_back(static_cast<ICalComponent*>(g_object_ref(component)));
    }
}

void viewComplete(ECalClientView*, const GError* error, gpointer data)
{
    auto* state = static_cast<ViewState*>(data);
    state->complete = true;
    if (error)
        state->problem = text(error->message);
}

gboolean wakeUp(GCancellable*, gpointer)
{
    return G_SOURCE_REMOVE;
}

// One read of one calendar, on its worker thread.
class Reader {
public:
    Reader(const SourceQuery& query, GCancellable* cancel, Zones& zones)
        : m_query(query), m_cancel(cancel), m_zones(zones), m_user(query.userAddress.trimmed()), m_bytesLeft(query.answerLimit)
    {
    }

    bool cancelled() const { return g_cancellable_is_cancelled(m_cancel); }
    // Whether the read cannot go on: cancelled, failed or too large.
    bool stopped() const { return cancelled() || m_tooLarge || !m_problem.isEmpty(); }
    bool tooLarge() const { return m_tooLarge; }
    const QString& problem() const { return m_problem; }
    Collector& collector() { return m_collector; }
    QStringList notes()
    {
        QStringList all = m_notes;
        if (m_leftOut > 0)
            all << QStringLiteral("%1 recurring events of the calendar “%2” were left out: together they take too long to read.")
                       .arg(m_leftOut)
                       .arg(m_query.name);
        for (const QString& zone : m_zones.refused())
            all << QStringLiteral("The time zone %1 of the calendar “%2” changes more often than every year; its times are read as local ones.")
                       .arg(zone, m_query.name);
        return all;
    }

    // The recurring events of the calendar (their rules and detached occurrences), each at its
    // first occurrence that overlaps the period. The service cannot be asked for only the rules
    // that occur in the period without working out every occurrence since each rule's first (in
    // its 3.46, a query with a time range does that, with no way to stop it): every rule comes,
    // as its fields of interest alone, and those that ended before the period are dropped as
    // they arrive.
    void readSeries(ECalClient* client)
    {
        std::vector<GPtr<ICalComponent>> objects;
        const qint64 start = m_query.start;
        if (!view(client, "(has-recurrences?)", objects, [start](ICalComponent* c) { return !endedBefore(c, start); }))
            return;
        struct Series {
            std::vector<ICalComponent*> rules;
            std::vector<ICalComponent*> detached;
            qint64 cost = 0;
        };
        std::unordered_map<std::string_view, Series> byIdentifier;
        std::vector<ICalComponent*> withoutIdentifier;
        const qint64 startWall = wallSecondsIn(m_query.start, m_zones.local());
        for (const GPtr<ICalComponent>& object : objects) {
            ICalComponent* component = object.get();
            const gchar* uid = i_cal_component_get_uid(component);
            if (!uid || !*uid) {
                withoutIdentifier.push_back(component);
                continue;
            }
            GPtr<ICalProperty> rid(i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY));
            Series& s = byIdentifier[std::string_view(uid)];
            (rid ? s.detached : s.rules).push_back(component);
            if (!rid)
                s.cost += estimatedSteps(component, startWall);
        }
        // The cheapest first: a weekly meeting is read before rules that count off years of minutes.
        std::vector<std::pair<std::string_view, Series*>> ordered;
        ordered.reserve(byIdentifier.size());
        for (auto& [uid, s] : byIdentifier)
            ordered.emplace_back(uid, &s);
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second->cost < b.second->cost; });
        for (const auto& [uid, s] : ordered) {
            if (cancelled())
                return;
            const QString identifier = CalendarTexts::cappedIdentifier(QByteArrayView(uid.data(), qsizetype(uid.size())));
            // The occurrences that detached ones replace are not the rule's any more.
            std::vector<double> replaced;
            for (ICalComponent* d : s->detached) {
                if (const auto at = recurrenceIdOf(d))
                    replaced.push_back(at->secondsSince1970);
            }
            std::optional<Occurrence> best;
            ICalComponent* bestComponent = nullptr;
            bool leftOut = false;
            auto consider = [&](ICalComponent* component, const std::vector<double>& skip) {
                m_overBudget = false;
                const std::optional<Occurrence> o = firstOf(component, skip, identifier);
                leftOut |= m_overBudget;
                if (o && (!best || o->start < best->start)) {
                    best = o;
                    bestComponent = component;
                }
            };
            for (ICalComponent* rule : s->rules)
                consider(rule, replaced);
            for (ICalComponent* d : s->detached)
                consider(d, {});
            if (leftOut) {
                ++m_leftOut;
                continue;
            }
            if (best && m_collector.wants(identifier, best->start))
                m_collector.keep(identifier, eventOf(bestComponent, *best, identifier));
        }
        for (ICalComponent* component : withoutIdentifier) {
            if (cancelled())
                return;
            const std::optional<Occurrence> o = firstOf(component, {}, QStringLiteral("without identifier"));
            const QString key = QStringLiteral("\x01%1").arg(o ? o->start.secondsSince1970 : 0, 0, 'f', 3);
            if (o && m_collector.wants(key, o->start))
                m_collector.keep(key, eventOf(component, *o, QString()));
        }
    }

    // The single (not recurring) events of the calendar that overlap one of `ranges` ([from, to)
    // each), read together.
    void readSingles(ECalClient* client, const std::vector<std::pair<qint64, qint64>>& ranges)
    {
        if (ranges.empty())
            return;
        QString within;
        for (const auto& [from, to] : ranges)
            within += QStringLiteral(" (occur-in-time-range? (make-time \"%1\") (make-time \"%2\"))").arg(isoStamp(from), isoStamp(to));
        const QByteArray sexp = (QStringLiteral("(and (not (has-recurrences?)) ")
                                 + (ranges.size() == 1 ? within.mid(1) : QStringLiteral("(or") + within + QLatin1Char(')'))
                                 + QLatin1Char(')'))
                                    .toLatin1();
        std::vector<GPtr<ICalComponent>> objects;
        if (!view(client, sexp.constData(), objects))
            return;
        for (const GPtr<ICalComponent>& object : objects) {
            if (cancelled())
                return;
            readSingle(object.get());
        }
    }

private:
    // Runs a view of `sexp` with the fields of interest alone, until it is complete (or the read
    // is cancelled, or its answer grows too large); `keep` says which components to hold on to.
    // Returns whether it completed.
    bool view(ECalClient* client, const char* sexp, std::vector<GPtr<ICalComponent>>& into,
              std::function<bool(ICalComponent*)> keep = {})
    {
        GError* error = nullptr;
        ECalClientView* made = nullptr;
        if (!e_cal_client_get_view_sync(client, sexp, &made, m_cancel, &error)) {
            fail(error);
            return false;
        }
        GPtr<ECalClientView> calendarView(made);
        GSList* fields = nullptr;
        for (const char* field : kFieldsOfInterest)
            fields = g_slist_prepend(fields, const_cast<char*>(field));
        e_cal_client_view_set_fields_of_interest(calendarView.get(), fields, &error);
        g_slist_free(fields);
        if (!error)
            e_cal_client_view_set_flags(calendarView.get(), E_CAL_CLIENT_VIEW_FLAGS_NOTIFY_INITIAL, &error);
        if (error) {
            fail(error);
            return false;
        }
        ViewState state{&into, &keep, &m_bytesLeft, false, false, {}};
        const gulong added = g_signal_connect(calendarView.get(), "objects-added", G_CALLBACK(viewObjectsAdded), &state);
        const gulong completed = g_signal_connect(calendarView.get(), "complete", G_CALLBACK(viewComplete), &state);
        // A cancel from the main thread wakes the wait below.
        GSource* cancelled = g_cancellable_source_new(m_cancel);
        g_source_set_callback(cancelled, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&wakeUp)), nullptr, nullptr);
        GMainContext* context = g_main_context_get_thread_default();
        g_source_attach(cancelled, context);
        e_cal_client_view_start(calendarView.get(), &error);
        while (!error && !state.complete && !state.tooLarge && !this->cancelled())
            g_main_context_iteration(context, TRUE);
        g_source_destroy(cancelled);
        g_source_unref(cancelled);
        g_signal_handler_disconnect(calendarView.get(), added);
        g_signal_handler_disconnect(calendarView.get(), completed);
        if (!this->cancelled())
            e_cal_client_view_stop(calendarView.get(), nullptr);
        if (error) {
            fail(error);
            return false;
        }
        if (state.tooLarge) {
            m_tooLarge = true;
            return false;
        }
        if (!state.problem.isEmpty() && !this->cancelled())
            m_problem = state.problem;
        return state.complete && state.problem.isEmpty();
    }

    void fail(GError* error)
    {
        if (!cancelled() && m_problem.isEmpty())
            m_problem = error ? text(error->message) : QStringLiteral("unknown error");
        g_clear_error(&error);
    }

    void warn(const QString& note)
    {
        if (m_notes.size() < 20 && !m_notes.contains(note))
            m_notes << note;
    }

    // Whether a component repeats by rules or added dates (RRULE, RDATE).
    static bool recurs(ICalComponent* component)
    {
        return i_cal_component_count_properties(component, I_CAL_RRULE_PROPERTY) > 0
            || i_cal_component_count_properties(component, I_CAL_RDATE_PROPERTY) > 0;
    }

    // The first occurrence of `component` that overlaps the period, leaving out those starting
    // at one of `replaced`.
    std::optional<Occurrence> firstOf(ICalComponent* component, const std::vector<double>& replaced,
                                      const QString& identifier)
    {
        return recurs(component) ? firstOfSeries(component, replaced, identifier)
                                 : firstOccurrence(component, &replaced);
    }

    static QString isoStamp(qint64 seconds)
    {
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    }

    void readSingle(ICalComponent* component)
    {
        const std::optional<Occurrence> o = firstOccurrence(component, nullptr);
        if (!o)
            return;
        const gchar* uid = i_cal_component_get_uid(component);
        // A calendar gives every event an identifier; one without is told apart by its start.
        const QString identifier = uid && *uid ? CalendarTexts::cappedIdentifier(QByteArrayView(uid, qsizetype(std::strlen(uid))))
                                               : QString();
        const QString key = !identifier.isEmpty()
            ? identifier
            : QStringLiteral("\x01%1").arg(o->start.secondsSince1970, 0, 'f', 3);
        if (m_collector.wants(key, o->start))
            m_collector.keep(key, eventOf(component, *o, identifier));
    }

    // The original start of a detached occurrence (its RECURRENCE-ID).
    std::optional<Instant> recurrenceIdOf(ICalComponent* component)
    {
        GPtr<ICalProperty> property(i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY));
        if (!property)
            return std::nullopt;
        GPtr<ICalTime> value(i_cal_property_get_recurrenceid(property.get()));
        if (!value || i_cal_time_is_null_time(value.get()))
            return std::nullopt;
        if (!i_cal_time_is_date(value.get()) && !i_cal_time_is_utc(value.get()))
            i_cal_time_set_timezone(value.get(), zoneOf(property.get(), value.get(), m_zones));
        return instantOf(value.get());
    }

    // A time of a component's property as an instant, placed in the zone its TZID names (or as
    // UTC, or floating in local time).
    std::optional<Instant> instantOfProperty(ICalProperty* property, ICalTime* value)
    {
        if (!i_cal_time_is_date(value) && !i_cal_time_is_utc(value)) {
            GPtr<ICalParameter> tzid(i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER));
            if (tzid)
                i_cal_time_set_timezone(value, zoneOf(property, value, m_zones));
        }
        return instantOf(value);
    }

    // The first occurrence of a recurring component (its first start, its rules and its added
    // dates, less its excluded dates and the occurrences in `replaced`) that overlaps the period.
    // The rules are expanded here with libical's iterator, each from shortly before the period
    // where it allows (RecurrenceShortcut) and only until that occurrence: the service's own
    // expansion takes time that grows with the square of the occurrences it meets. A rule that
    // takes more than kMaxExpansionSteps steps leaves the event out.
    std::optional<Occurrence> firstOfSeries(ICalComponent* component, const std::vector<double>& replaced,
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
        ICalTimezone* zone = allDay || floating ? nullptr : zoneOf(startProperty.get(), start.get(), m_zones);
        ICalTimezone* wallZone = zone ? zone : m_zones.local();

        // The length of every occurrence: whole days for all-day events, seconds otherwise.
        int days = 1;
        qint64 length = 0;
        const std::optional<Instant> firstStart = instantOfProperty(startProperty.get(), start.get());
        if (!firstStart)
            return std::nullopt;
        if (GPtr<ICalProperty> endProperty(i_cal_component_get_first_property(component, I_CAL_DTEND_PROPERTY)); endProperty) {
            GPtr<ICalTime> end(i_cal_property_get_dtend(endProperty.get()));
            if (end && !i_cal_time_is_null_time(end.get())) {
                if (allDay) {
                    days = std::max<int>(1, int(dateOf(start.get()).daysTo(dateOf(end.get()))));
                } else if (const auto endInstant = instantOfProperty(endProperty.get(), end.get())) {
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
            else if (const auto at = instantOfProperty(p.get(), t.get()))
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
        // Each step counts against the series' own limit and against the read's.
        auto tooMany = [&] {
            if (m_stepsLeft == 0) {
                m_overBudget = true;
                return true;
            }
            --m_stepsLeft;
            if (++steps <= EdsCalendarStore::kMaxExpansionSteps)
                return false;
            warn(QStringLiteral("The recurring event %1 repeats too often to be read; it is left out.").arg(identifier));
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
                    end = instantOfProperty(p.get(), periodEnd.get());
                if (!at || i_cal_time_is_null_time(at.get()))
                    continue;
            }
            const QDate date = dateOf(at.get());
            if (!i_cal_time_is_date(at.get()) && !i_cal_time_is_utc(at.get()))
                instantOfProperty(p.get(), at.get());  // gives it the zone its TZID names
            consider(place(at.get(), end), date);
        }

        const qint64 firstWall = wallSeconds(start.get());
        const qint64 periodStartWall = wallSecondsIn(m_query.start, wallZone);
        for (GPtr<ICalProperty> p(i_cal_component_get_first_property(component, I_CAL_RRULE_PROPERTY)); p;
             p.reset(i_cal_component_get_next_property(component, I_CAL_RRULE_PROPERTY))) {
            GPtr<ICalRecurrence> recurrence(i_cal_property_get_rrule(p.get()));
            if (!recurrence)
                continue;
            // A rule that ended well before the period (by its UNTIL, or the last occurrence of its
            // COUNT that the service worked out) has none of its occurrences there.
            if (const auto last = lastStartOf(p.get(), recurrence.get()); last && *last + length + kEndMargin < periodStartWall)
                continue;
            const RecurrenceShortcut::Rule rule = ruleOf(recurrence.get(), wallZone);
            if (RecurrenceShortcut::mayStall(rule)) {
                warn(QStringLiteral("The recurring event %1 repeats too often to be read; it is left out.").arg(identifier));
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
    std::optional<Occurrence> firstOccurrence(ICalComponent* component, const std::vector<double>* skip)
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
        e_cal_recur_generate_instances_sync(component, from.get(), to.get(), takeFirst, &expansion, &Zones::lookup, &m_zones,
                                            m_zones.local(), m_cancel, &error);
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
        event.calendarIdentifier = m_query.uid;
        if (!m_query.name.isEmpty())
            event.calendarName = m_query.name;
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


    const SourceQuery& m_query;
    GCancellable* m_cancel;
    Zones& m_zones;
    QString m_user;
    Collector m_collector;
    std::size_t m_stepsLeft = EdsCalendarStore::kMaxExpansionStepsPerRead;
    bool m_overBudget = false;  // the last expansion ran out of the read's steps
    int m_leftOut = 0;          // series left out for that
    qint64 m_bytesLeft;
    bool m_tooLarge = false;
    QString m_problem;
    QStringList m_notes;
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
        if (probes.size() >= 32)
            break;  // a period of over a month is not what the list asks for: its all-day events come from the slices
    }
    return probes;
}

// The calendar service's registry. Its client library hands out one registry object for the
// whole process and keeps no reference of its own: one that a thread drops while another asks for
// it comes back half torn down, without its calendars. So one reference is kept here, for the
// process's life (its thread then follows the service, restarts included).
ESourceRegistry* sharedRegistry(GCancellable* cancel, GError** error)
{
    static std::mutex lock;
    static ESourceRegistry* kept = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (kept)
            return static_cast<ESourceRegistry*>(g_object_ref(kept));
    }
    ESourceRegistry* made = e_source_registry_new_sync(cancel, error);
    if (made) {
        std::lock_guard<std::mutex> guard(lock);
        if (!kept)
            kept = static_cast<ESourceRegistry*>(g_object_ref(made));
    }
    return made;
}

// The thread-default main context of a worker for as long as it lives, so that nothing the
// calendar libraries do on that thread waits on the app's main loop.
class OwnContext {
public:
    OwnContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~OwnContext()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

private:
    GMainContext* m_context;
};

}  // namespace

namespace EdsCalendarRead {

Cancellation::Cancellation() : m_cancellable(g_cancellable_new()) {}

Cancellation::~Cancellation()
{
    g_object_unref(m_cancellable);
}

void Cancellation::cancel()
{
    g_cancellable_cancel(m_cancellable);
}

// Reads one calendar, on a worker thread. Every call of the service is given `cancel`, which the
// app cancels when it gives the read up.
//
// Recurring events come first, as their rules, each expanded here to its first occurrence in the
// period. Single events are read in slices from the period's start: once the soonest
// kMaxEventsPerRefresh are read, later slices cannot add to them and are not asked for.
bool overlapsPeriod(const Instant& start, const std::optional<Instant>& end, qint64 periodStart, qint64 periodEnd)
{
    const double from = start.secondsSince1970;
    const double to = end ? end->secondsSince1970 : from;
    if (to > from)
        return from < double(periodEnd) && to > double(periodStart);
    return from >= double(periodStart) && from < double(periodEnd);
}

SourceAnswer readSource(const SourceQuery& query, const Cancellation& cancellation)
{
    GCancellable* cancel = cancellation.cancellable();
    SourceAnswer answer;
    if (const auto why = EdsCalendarStore::unavailable()) {
        answer.problem = *why;
        return answer;
    }
    OwnContext context;
    GError* error = nullptr;
    GPtr<ESourceRegistry> registry(sharedRegistry(cancel, &error));
    if (!registry) {
        answer.problem = error ? text(error->message) : QStringLiteral("no calendar registry");
        g_clear_error(&error);
        return answer;
    }
    const QByteArray uid = query.uid.toUtf8();
    GPtr<ESource> source(e_source_registry_ref_source(registry.get(), uid.constData()));
    if (!source || !e_source_get_enabled(source.get()) || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR)) {
        answer.outcome = SourceAnswer::Outcome::gone;
        return answer;
    }
    // (guint32)-1: do not wait for a remote calendar to come online.
    GPtr<EClient> client(
        e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), cancel, &error));
    if (!client) {
        answer.problem = error ? text(error->message) : QStringLiteral("unknown error");
        g_clear_error(&error);
        // Removed meanwhile: the calendar is gone, not silent.
        if (GPtr<ESource> still(e_source_registry_ref_source(registry.get(), uid.constData())); !still)
            answer.outcome = SourceAnswer::Outcome::gone;
        return answer;
    }
    ECalClient* calendar = E_CAL_CLIENT(client.get());
    ICalTimezone* local = i_cal_timezone_get_builtin_timezone(QTimeZone::systemTimeZoneId().constData());
    if (!local)
        local = i_cal_timezone_get_utc_timezone();
    e_cal_client_set_default_timezone(calendar, local);

    Zones zones(calendar, cancel, local);
    Reader reader(query, cancel, zones);
    reader.readSeries(calendar);
    std::vector<std::pair<qint64, qint64>> probes;
    for (const qint64 probe : dayProbes(query.start, query.end))
        probes.emplace_back(probe, probe + 1);
    if (!reader.stopped())
        reader.readSingles(calendar, probes);
    bool cut = false;
    for (qint64 from = query.start; from < query.end && !reader.stopped();) {
        // Each slice as long as all before it: few views for a day, and a short first one.
        const qint64 length = std::max(EdsCalendarStore::kFirstSliceSeconds, from - query.start);
        const qint64 to = std::min(query.end, from + length);
        reader.readSingles(calendar, {{from, to}});
        from = to;
        if (from < query.end && reader.collector().fullBefore(from)) {
            cut = true;
            break;
        }
    }
    answer.notes = reader.notes();
    if (reader.tooLarge()) {
        answer.outcome = SourceAnswer::Outcome::tooLarge;
        return answer;
    }
    if (!reader.problem().isEmpty()) {
        answer.problem = reader.problem();
        return answer;
    }
    if (reader.cancelled())
        return answer;
    answer.outcome = SourceAnswer::Outcome::read;
    answer.events = reader.collector().take();
    if (cut)
        answer.notes << QStringLiteral("The calendar “%1” holds more events in the period than the %2 read; the later ones were not read.")
                            .arg(query.name)
                            .arg(CalendarStore::kMaxEventsPerRefresh);
    else if (const std::size_t dropped = reader.collector().dropped(); dropped > 0)
        answer.notes << QStringLiteral("The calendar “%1” holds %2 more events in the period than the %3 read; the later ones were dropped.")
                            .arg(query.name)
                            .arg(dropped)
                            .arg(CalendarStore::kMaxEventsPerRefresh);
    return answer;
}

}  // namespace EdsCalendarRead

namespace {

// Whether the desktop's calendar service can be reached on the session bus: its registry and its
// calendar factory run, or the bus can start them. Nothing when the bus itself did not answer.
std::optional<bool> calendarServiceInstalled(GCancellable* cancel)
{
    GError* error = nullptr;
    GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &error));
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    bool registry = false;
    bool factory = false;
    for (const char* method : {"ListActivatableNames", "ListNames"}) {
        GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      method, nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel, &error);
        if (!reply) {
            g_clear_error(&error);
            return std::nullopt;
        }
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name)) {
            registry |= g_str_has_prefix(name, kRegistryName);
            factory |= g_str_has_prefix(name, kCalendarFactoryName);
        }
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    return registry && factory;
}

}  // namespace

namespace EdsCalendarRead {

Listing listCalendars(const Cancellation& cancellation)
{
    GCancellable* cancel = cancellation.cancellable();
    Listing listing;
    if (const auto why = EdsCalendarStore::unavailable()) {
        listing.outcome = CalendarServiceCheck::Outcome::librariesMissing;
        listing.problem = *why;
        return listing;
    }
    OwnContext context;
    GError* error = nullptr;
    GPtr<ESourceRegistry> registry(sharedRegistry(cancel, &error));
    if (registry) {
        listing.outcome = CalendarServiceCheck::Outcome::calendars;
        GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item; item = item->next) {
            auto* source = static_cast<ESource*>(item->data);
            gchar* name = e_source_dup_display_name(source);
            listing.calendars.push_back({text(e_source_get_uid(source)), capped(name, CalendarTexts::kMaxNameCharacters)});
            g_free(name);
        }
        g_list_free_full(sources, g_object_unref);
    } else {
        listing.problem = error ? text(error->message) : QStringLiteral("no calendar registry");
        g_clear_error(&error);
    }
    // Without the service on the bus, the registry lists no calendar (or fails): is it there at all?
    if (listing.calendars.empty() && !g_cancellable_is_cancelled(cancel)) {
        if (calendarServiceInstalled(cancel) == std::optional<bool>(false)) {
            listing.outcome = CalendarServiceCheck::Outcome::serviceMissing;
            listing.problem = QStringLiteral("no calendar service (%1) on the session bus").arg(QLatin1String(kRegistryName));
        }
    }
    return listing;
}

}  // namespace EdsCalendarRead
