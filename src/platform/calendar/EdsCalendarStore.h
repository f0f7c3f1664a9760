#pragma once

#include "platform/calendar/CalendarServiceCheck.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/ReadBackOff.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The calendars of the desktop's calendar service (Evolution Data Server) over the session
// bus: every enabled calendar source, each event once (a recurring one at its occurrence that
// overlaps the period first, detached occurrences counted as its own), each on the local days
// it overlaps (an all-day event on its own calendar dates, whatever the zone).
//
// Each calendar is read on its own: its own connection on a worker thread of its own, its own
// time limit, its own cancellation and its own wait after it did not answer (ReadBackOff). The
// calendars are read side by side, and every read of a refresh ends by the same deadline, one
// time limit after the refresh began: one calendar whose service works out a rule for minutes
// holds neither the others nor the refresh. A calendar that does not answer keeps the events it
// gave last and is named in the result. The service's calls block, so they run on worker
// threads; a read given up is cancelled, its late answer ignored, and no new read of that
// calendar starts while it still runs.
//
// Only the fields the app shows are asked for (a view with fields of interest), so large
// properties (descriptions, attachments) never cross the bus; a calendar whose answer is still
// larger than kMaxAnswerBytes counts as one that did not answer. Recurring events are fetched
// as their rules and expanded here, each only to its first occurrence in the period and from
// shortly before it where the rule allows (RecurrenceShortcut), within kMaxExpansionSteps per
// series and kMaxExpansionStepsPerRead per calendar: the service's own expansion counts off
// every occurrence since a rule's first one, without a way to stop it. Single events are read
// in slices of the period from its start, and no further once the soonest kMaxEventsPerRefresh
// are in hand. Every text is capped where it is read (CalendarTexts). Time zones whose changes
// repeat more often than yearly are not used (the times are read as local ones): libical would
// work out every change since the zone's first one.
//
// The current user is the attendee whose address equals `userAddress` (the EMAIL environment
// variable by default).
class EdsCalendarStore : public CalendarStore {
public:
    // How long each calendar is given to answer a read (and the service to list them): a few
    // seconds, from the start of the refresh.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{5000};
    // The slices a period's single events are read in: a short first one, for what is about
    // to begin, then each as long as all before it.
    static constexpr qint64 kFirstSliceSeconds = 15 * 60;
    // An event whose rules take more steps than this to reach their first occurrence in the
    // period (from near it, where they allow) is left out, with a warning: no meeting repeats
    // like that. About a second of the worker's time.
    static constexpr std::size_t kMaxExpansionSteps = 200'000;
    // All recurring events of one calendar in one read together: the rest are left out.
    static constexpr std::size_t kMaxExpansionStepsPerRead = 3 * kMaxExpansionSteps;
    // What one calendar's answer to a read may hold at most (its texts, about).
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    explicit EdsCalendarStore(QString userAddress = qEnvironmentVariable("EMAIL"),
                              std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override;
    // Which calendars the service holds (its enabled calendar sources), or why it cannot say.
    QCoro::Task<CalendarServiceCheck> checkCalendars();
    CalendarAuthorizationStatus authorizationStatus() const override { return m_shared->status; }
    using CalendarStore::events;
    QCoro::Task<std::optional<CalendarRead>> events(Instant start, Instant end, ReadProgress progress) override;

    // The monotonic clock the wait after a given-up request is measured with, in milliseconds
    // (the system's by default).
    void setClock(std::function<qint64()> clock);
    // Whether a request (one given up included) still runs on a worker.
    bool isBusy() const;
    // What one calendar's answer may hold at most (tests: less than kMaxAnswerBytes).
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    // Why no calendar can be read on this computer, for the user: the calendar service's
    // libraries cannot be opened (not installed; the log says why, once). Nothing when they open.
    static std::optional<QString> unavailable();

    // "MAILTO:x" becomes "mailto:x"; other text stays as it is.
    static QString normalizedAddress(const QString& address);

    // What the store keeps of one calendar between reads.
    struct Calendar {
        QString name;
        ReadBackOff backOff;
        // Whether a read of it (one given up included) still runs.
        std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
        // What it gave when it last answered.
        std::vector<CalendarEvent> lastEvents;
    };
    // Outlives the store while a request is suspended, so a late resume never writes into a
    // destroyed object.
    struct Shared {
        CalendarAuthorizationStatus status = CalendarAuthorizationStatus::notDetermined;
        std::shared_ptr<std::atomic<bool>> listingBusy = std::make_shared<std::atomic<bool>>(false);
        ReadBackOff backOff;  // the listing's
        std::function<qint64()> clock;
        QHash<QString, Calendar> calendars;  // by source identifier
        // Problems already logged, so that a refresh every few minutes does not repeat them; a
        // calendar's are forgotten once it answers again.
        QSet<QString> logged;
        int reads = 0;  // refreshes begun
    };

private:
    QString m_userAddress;
    std::chrono::milliseconds m_timeLimit;
    qint64 m_answerLimit = kMaxAnswerBytes;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
