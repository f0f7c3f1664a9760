#include "EdsCalendarStore.h"

#include "platform/async/AwaitFuture.h"
#include "platform/async/CancellationSource.h"
#include "platform/async/Race.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/calendar/EdsCalendarRead.h"
#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

// The reads themselves (the calendar service's calls, on worker threads) are in EdsCalendarRead;
// here they are scheduled, limited in time and put together, on the main thread.

using namespace EdsCalendarRead;

namespace {

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The threads calendar reads run on: one for each calendar read at a time (and the listing), so
// that a calendar that does not answer holds only its own, never the app's shared pool. Nothing
// waits for this pool by itself: when the application object goes, every read still running is
// cancelled and given a moment to end, so that none runs on into the process's teardown (where
// Qt's and GLib's globals go).
struct CalendarThreads {
    QThreadPool pool;
    std::mutex mutex;
    std::vector<std::weak_ptr<Cancellation>> running;
    static constexpr int kEndWaitMs = 3000;

    std::shared_ptr<Cancellation> newRead()
    {
        auto cancel = std::make_shared<Cancellation>();
        const std::lock_guard lock(mutex);
        std::erase_if(running, [](const std::weak_ptr<Cancellation>& c) { return c.expired(); });
        running.push_back(cancel);
        return cancel;
    }
    void end()
    {
        {
            const std::lock_guard lock(mutex);
            for (const auto& weak : running)
                if (auto cancel = weak.lock())
                    cancel->cancel();
            running.clear();
        }
        pool.waitForDone(kEndWaitMs);
    }
};

CalendarThreads& calendarThreads()
{
    static CalendarThreads* threads = [] {
        auto* t = new CalendarThreads;
        t->pool.setMaxThreadCount(64);
        t->pool.setExpiryTimeout(60 * 1000);
        qAddPostRoutine([] { calendarThreads().end(); });
        return t;
    }();
    return *threads;
}

// The result of running work within a time limit.
template <typename R>
struct Limited {
    std::optional<R> value;  // nothing: given up, or refused
    bool refused = false;    // the previous run of the same work was still going
};

// Runs `work` on a calendar thread and waits at most `limit` for it. While a run that was given
// up still goes on (`busy`), the next is refused rather than started beside it. The run's
// Cancellation is cancelled when it is given up.
template <typename F>
QCoro::Task<Limited<std::invoke_result_t<F&, const Cancellation&>>> runLimited(F work, std::shared_ptr<std::atomic<bool>> busy,
                                                                               std::chrono::milliseconds limit)
{
    using R = std::invoke_result_t<F&, const Cancellation&>;
    if (busy->exchange(true))
        co_return Limited<R>{std::nullopt, true};
    CalendarThreads& threads = calendarThreads();
    std::shared_ptr<Cancellation> cancel = threads.newRead();
    QFuture<R> future = QtConcurrent::run(&threads.pool, [busy, cancel, work = std::move(work)]() mutable {
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag.store(false); }
        } release{*busy};
        return work(*cancel);
    });
    // No time at all is given up at once, however quickly the work might have ended.
    if (limit <= std::chrono::milliseconds(0)) {
        cancel->cancel();
        co_return Limited<R>{};
    }
    async::CancellationSource stopTimer;
    auto outcome = co_await async::race(async::awaitFuture(future), async::sleepFor(limit, stopTimer.token()));
    stopTimer.cancel();
    if (!outcome.firstWon()) {
        cancel->cancel();
        co_return Limited<R>{};
    }
    co_return Limited<R>{std::move(outcome.first()), false};
}

using Shared = EdsCalendarStore::Shared;

qint64 nowOn(const Shared& shared)
{
    return shared.clock ? shared.clock() : steadyMilliseconds();
}

// Logs `message` unless what `key` names was logged already.
void logOnce(Shared& shared, const QString& key, const QString& message)
{
    if (shared.logged.contains(key))
        return;
    if (shared.logged.size() > 2000)
        shared.logged.clear();
    shared.logged.insert(key);
    qCWarning(lcCalendar, "%s", qUtf8Printable(message));
}

// Forgets what was logged under keys beginning with `prefix`, so that it is said again when it
// happens again.
void forget(Shared& shared, const QString& prefix)
{
    for (auto it = shared.logged.begin(); it != shared.logged.end();) {
        if (it->startsWith(prefix))
            it = shared.logged.erase(it);
        else
            ++it;
    }
}

// The calendars the service lists, within `limit`, unless the wait after a listing given up has
// not passed yet. A listing given up is cancelled and begins the next wait. `keeps` says in the
// log what stays as it was.
QCoro::Task<std::optional<Listing>> list(std::shared_ptr<Shared> shared, std::chrono::milliseconds limit, const char* keeps)
{
    const qint64 now = nowOn(*shared);
    if (!shared->backOff.allows(now)) {
        qCWarning(lcCalendar, "The calendar service did not answer in time before and is left alone for %lld s more; %s",
                  static_cast<long long>((shared->backOff.remainingMs(now) + 999) / 1000), keeps);
        co_return std::nullopt;
    }
    auto result = co_await runLimited([](const Cancellation& cancel) { return listCalendars(cancel); }, shared->listingBusy, limit);
    if (result.refused) {
        qCWarning(lcCalendar, "An earlier calendar request is still running; %s", keeps);
        co_return std::nullopt;
    }
    if (!result.value) {
        const qint64 wait = shared->backOff.gaveUp(nowOn(*shared));
        qCWarning(lcCalendar,
                  "Calendar service did not answer in time; the request was cancelled and the service is left alone for %lld s; %s",
                  static_cast<long long>(wait / 1000), keeps);
        co_return std::nullopt;
    }
    shared->backOff.answered();
    const Listing& listing = *result.value;
    using Outcome = CalendarServiceCheck::Outcome;
    switch (listing.outcome) {
    case Outcome::calendars: forget(*shared, QStringLiteral("service|")); break;
    case Outcome::serviceMissing:
        logOnce(*shared, QStringLiteral("service|missing"),
                QStringLiteral("No calendar service on the session bus: calendars are not read (%1; the package %2 brings it).")
                    .arg(listing.problem, QLatin1String(CalendarServiceCheck::kServicePackage)));
        break;
    case Outcome::librariesMissing: break;  // said once by unavailable()
    case Outcome::noAnswer:
        logOnce(*shared, QStringLiteral("service|unreachable"), QStringLiteral("Calendar service not reachable: %1").arg(listing.problem));
        break;
    }
    co_return std::move(result.value);
}

// One refresh's calendars, as their reads end.
struct ReadState {
    qint64 start = 0;
    qint64 end = 0;
    std::vector<SourceInfo> calendars;  // as listed
    std::vector<std::optional<std::vector<CalendarEvent>>> answers;  // by listing: what each gave now
    std::vector<bool> silent;  // did not answer this time
    std::vector<bool> gone;    // no longer there
    std::vector<bool> done;
};

bool overlaps(const CalendarEvent& event, qint64 start, qint64 end)
{
    return overlapsPeriod(event.startDate, event.endDate, start, end);
}

// The read so far: the events each calendar gave now, or else those it gave last (still in the
// period); `final`: every calendar without an answer counts as silent.
CalendarRead assemble(const Shared& shared, const ReadState& state, bool final)
{
    CalendarRead read;
    for (std::size_t i = 0; i < state.calendars.size(); ++i) {
        if (state.gone[i])
            continue;
        if (state.answers[i]) {
            read.events.insert(read.events.end(), state.answers[i]->begin(), state.answers[i]->end());
            continue;
        }
        if (const auto it = shared.calendars.constFind(state.calendars[i].uid); it != shared.calendars.constEnd()) {
            for (const CalendarEvent& event : it->lastEvents)
                if (overlaps(event, state.start, state.end))
                    read.events.push_back(event);
        }
        if (final || state.silent[i])
            read.silentCalendars.push_back(state.calendars[i].name);
    }
    return read;
}

// Reads the calendar `index` of `state` within `limit`, and records how it went.
QCoro::Task<> readCalendar(std::shared_ptr<Shared> shared, std::shared_ptr<ReadState> state, std::size_t index, SourceQuery query,
                           std::chrono::milliseconds limit, CalendarStore::ReadProgress progress)
{
    std::shared_ptr<std::atomic<bool>> busy = shared->calendars[query.uid].busy;
    auto result = co_await runLimited([query](const Cancellation& cancel) { return readSource(query, cancel); }, busy, limit);
    state->done[index] = true;
    const auto it = shared->calendars.find(query.uid);
    if (it == shared->calendars.end())
        co_return;
    const QString key = query.uid + QLatin1Char('|');
    const QString name = query.name;
    if (result.refused) {
        state->silent[index] = true;
        logOnce(*shared, key + QStringLiteral("busy"),
                QStringLiteral("The calendar “%1” is still busy with a read given up earlier; its events shown stay as they were.").arg(name));
    } else if (!result.value) {
        state->silent[index] = true;
        const qint64 wait = it->backOff.gaveUp(nowOn(*shared));
        logOnce(*shared, key + QStringLiteral("late"),
                QStringLiteral("The calendar “%1” did not answer in time; its read was cancelled and it is left alone for %2 s; its "
                               "events shown stay as they were.")
                    .arg(name)
                    .arg(wait / 1000));
    } else {
        SourceAnswer& answer = *result.value;
        for (const QString& note : answer.notes)
            logOnce(*shared, QStringLiteral("note|") + key + note, note);
        switch (answer.outcome) {
        case SourceAnswer::Outcome::read:
            it->backOff.answered();
            it->lastEvents = answer.events;
            state->answers[index] = std::move(answer.events);
            forget(*shared, key);
            break;
        case SourceAnswer::Outcome::gone:
            state->gone[index] = true;
            shared->calendars.erase(it);
            break;
        case SourceAnswer::Outcome::tooLarge: {
            state->silent[index] = true;
            const qint64 wait = it->backOff.gaveUp(nowOn(*shared));
            logOnce(*shared, key + QStringLiteral("large"),
                    QStringLiteral("The calendar “%1” holds more than is read at once (over %2 KB of event texts in the period); it is "
                                   "left alone for %3 s; its events shown stay as they were.")
                        .arg(name)
                        .arg(query.answerLimit / 1024)
                        .arg(wait / 1000));
            break;
        }
        case SourceAnswer::Outcome::failed:
            state->silent[index] = true;
            logOnce(*shared, key + QStringLiteral("failed"),
                    QStringLiteral("The calendar “%1” could not be read: %2; its events shown stay as they were.").arg(name, answer.problem));
            break;
        }
    }
    const bool others = std::find(state->done.begin(), state->done.end(), false) != state->done.end();
    if (progress && others)
        progress(assemble(*shared, *state, false));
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

bool EdsCalendarStore::isBusy() const
{
    if (m_shared->listingBusy->load())
        return true;
    return std::any_of(m_shared->calendars.begin(), m_shared->calendars.end(), [](const Calendar& c) { return c.busy->load(); });
}

std::optional<QString> EdsCalendarStore::unavailable()
{
    const auto missing = MissingLibraries::of({LazyLibraryGroup::calendars});
    if (!missing)
        return std::nullopt;
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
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

QCoro::Task<CalendarServiceCheck> EdsCalendarStore::checkCalendars()
{
    std::shared_ptr<Shared> shared = m_shared;
    const std::optional<Listing> listing = co_await list(shared, m_timeLimit, "access is asked again later");
    CalendarServiceCheck check;
    if (!listing)
        co_return check;
    check.outcome = listing->outcome;
    check.calendars = int(listing->calendars.size());
    if (listing->outcome == CalendarServiceCheck::Outcome::librariesMissing)
        check.librariesAdvice = listing->problem;
    co_return check;
}

QCoro::Task<std::optional<bool>> EdsCalendarStore::requestFullAccessToEvents()
{
    std::shared_ptr<Shared> shared = m_shared;
    const CalendarServiceCheck check = co_await checkCalendars();
    if (check.outcome != CalendarServiceCheck::Outcome::calendars)
        co_return std::nullopt;
    const bool granted = check.calendars > 0;
    shared->status = granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied;
    co_return granted;
}

QCoro::Task<std::optional<CalendarRead>> EdsCalendarStore::events(Instant start, Instant end, ReadProgress progress)
{
    std::shared_ptr<Shared> shared = m_shared;
    const QString userAddress = m_userAddress;
    const qint64 answerLimit = m_answerLimit;
    // Every read of this refresh ends by one deadline: the calendars are read side by side.
    const qint64 deadline = steadyMilliseconds() + m_timeLimit.count();
    const std::optional<Listing> listing = co_await list(shared, m_timeLimit, "the events shown stay as they were");
    if (!listing || listing->outcome != CalendarServiceCheck::Outcome::calendars)
        co_return std::nullopt;

    auto state = std::make_shared<ReadState>();
    state->start = static_cast<qint64>(std::floor(start.secondsSince1970));
    state->end = static_cast<qint64>(std::ceil(end.secondsSince1970));
    state->calendars = listing->calendars;
    const std::size_t n = state->calendars.size();
    state->answers.resize(n);
    state->silent.assign(n, false);
    state->gone.assign(n, false);
    state->done.assign(n, false);
    // Calendars no longer listed are forgotten.
    QSet<QString> listed;
    for (const SourceInfo& calendar : state->calendars)
        listed.insert(calendar.uid);
    for (auto it = shared->calendars.begin(); it != shared->calendars.end();)
        it = listed.contains(it.key()) ? std::next(it) : shared->calendars.erase(it);

    std::vector<QCoro::Task<>> reads;
    for (std::size_t i = 0; i < n; ++i) {
        const SourceInfo& info = state->calendars[i];
        Calendar& calendar = shared->calendars[info.uid];
        calendar.name = info.name;
        const qint64 now = nowOn(*shared);
        if (!calendar.backOff.allows(now)) {
            state->silent[i] = true;
            state->done[i] = true;
            continue;
        }
        SourceQuery query{info.uid, info.name, state->start, state->end, userAddress, answerLimit};
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline - steadyMilliseconds()));
        reads.push_back(readCalendar(shared, state, i, std::move(query), left, progress));
    }
    for (QCoro::Task<>& read : reads)
        co_await read;
    co_return assemble(*shared, *state, true);
}
