#pragma once

#include "platform/async/LimitedWorker.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/ReadBackOff.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The calendars of the desktop's calendar service (Evolution Data Server) over the session
// bus: every enabled calendar source, each event once (a recurring one at its occurrence that
// overlaps the period first, detached occurrences counted as its own), each on the local days
// it overlaps (an all-day event on its own calendar dates, whatever the zone).
//
// The service's calls block, so they run on a worker thread and are given up after a time limit:
// the request is cancelled, a late answer is ignored, no new request starts while one given up
// still runs, and the next one waits (ReadBackOff). Recurring events are fetched as their rules
// and expanded here, each only to its first occurrence in the period and from shortly before it
// where the rule allows (RecurrenceShortcut): asked for the occurrences of a period, the service
// counts off every occurrence since a rule's first one (for minutes, and on after a cancel), and
// its own expansion takes time that grows with the square of the occurrences. Single events are
// read in slices of the period from its start, and no further once the soonest
// kMaxEventsPerRefresh are in hand. Every text is capped where it is read (CalendarTexts).
//
// The current user is the attendee whose address equals `userAddress` (the EMAIL environment
// variable by default).
class EdsCalendarStore : public CalendarStore {
public:
    static constexpr std::chrono::seconds kDefaultTimeLimit{10};
    // The slices a period is read in: a short first one, for what is about to begin.
    static constexpr qint64 kFirstSliceSeconds = 15 * 60;
    static constexpr qint64 kSliceSeconds = 60 * 60;
    // An event whose rules take more steps than this to reach their first occurrence in the
    // period (from near it, where they allow) is left out, with a warning: no meeting repeats
    // like that. About a second of the worker's time.
    static constexpr std::size_t kMaxExpansionSteps = 200'000;

    explicit EdsCalendarStore(QString userAddress = qEnvironmentVariable("EMAIL"),
                              std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override;
    // How many calendars the service holds (its enabled calendar sources); nothing when it is
    // not there or did not answer in time.
    QCoro::Task<std::optional<int>> countCalendars();
    CalendarAuthorizationStatus authorizationStatus() const override { return m_shared->status; }
    QCoro::Task<std::optional<std::vector<CalendarEvent>>> events(Instant start, Instant end) override;

    // The monotonic clock the wait after a given-up request is measured with, in milliseconds
    // (the system's by default).
    void setClock(std::function<qint64()> clock);
    // Whether a request (one given up included) still runs on the worker.
    bool isBusy() const { return m_shared->worker.isBusy(); }

    // Why no calendar can be read on this computer, for the user: the calendar service's
    // libraries cannot be opened (not installed; the log says why). Nothing when they open.
    static std::optional<QString> unavailable();

    // "MAILTO:x" becomes "mailto:x"; other text stays as it is.
    static QString normalizedAddress(const QString& address);

private:
    QString m_userAddress;
    std::chrono::milliseconds m_timeLimit;
    // Outlives the store while a request is suspended, so a late resume never writes into a
    // destroyed object.
    struct Shared {
        CalendarAuthorizationStatus status = CalendarAuthorizationStatus::notDetermined;
        async::LimitedWorker worker;
        ReadBackOff backOff;
        std::function<qint64()> clock;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
