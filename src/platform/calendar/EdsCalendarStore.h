#pragma once

#include "platform/async/LimitedWorker.h"
#include "platform/calendar/CalendarStore.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The calendars of the desktop's calendar service (Evolution Data Server) over the session
// bus: every enabled calendar source, occurrences with recurrences expanded, each on the local
// days it overlaps (an all-day event on its own calendar dates, whatever the zone). The service's
// calls block, so they run on a worker thread and are given up after a time limit; a late
// answer is ignored, and no new request starts while one given up still runs. A period is read
// in slices from its start, and no further once the soonest kMaxEventsPerRefresh are in hand.
// The current user is the attendee whose address equals `userAddress` (the EMAIL environment
// variable by default).
class EdsCalendarStore : public CalendarStore {
public:
    static constexpr std::chrono::seconds kDefaultTimeLimit{10};
    // The slices a period is read in: a short first one, for what is about to begin.
    static constexpr qint64 kFirstSliceSeconds = 15 * 60;
    static constexpr qint64 kSliceSeconds = 60 * 60;

    explicit EdsCalendarStore(QString userAddress = qEnvironmentVariable("EMAIL"),
                              std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override;
    // How many calendars the service holds (its enabled calendar sources); nothing when it is
    // not there or did not answer in time.
    QCoro::Task<std::optional<int>> countCalendars();
    CalendarAuthorizationStatus authorizationStatus() const override { return m_shared->status; }
    QCoro::Task<std::optional<std::vector<CalendarEvent>>> events(Instant start, Instant end) override;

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
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
