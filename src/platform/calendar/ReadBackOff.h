#pragma once

#include <QtGlobal>

#include <optional>

// How long the calendar service, or one of its calendars, is left alone after it did not answer
// in time: a request that outlasts its time limit is cancelled, and the next one waits a minute,
// then twice as long after each further give-up, 30 minutes at most. An answer ends the wait.
// Times are milliseconds of a monotonic clock.
class ReadBackOff {
public:
    static constexpr qint64 kFirstDelayMs = 60 * 1000;
    static constexpr qint64 kMaxDelayMs = 30 * 60 * 1000;

    // Whether a request may go out at `nowMs`.
    bool allows(qint64 nowMs) const { return !m_until || nowMs >= *m_until; }
    // How long a request must still wait at `nowMs` (0 when it may go out).
    qint64 remainingMs(qint64 nowMs) const { return allows(nowMs) ? 0 : *m_until - nowMs; }
    // A request was given up at `nowMs`; returns the wait that now begins.
    qint64 gaveUp(qint64 nowMs);
    // A request was answered.
    void answered();

private:
    int m_giveUps = 0;
    std::optional<qint64> m_until;
};
