/*
 * Implements the one-shot timer with a timerfd on the chosen clock, watched by a QSocketNotifier
 * that is enabled only while the timer is armed. If timerfd_create fails, a precise single-shot
 * QTimer is used instead. Every path ends in fire(), which emits timeout() only while m_active is
 * set, so a stop() after an expiry has been queued emits nothing.
 */
#include "platform/async/ClockTimer.h"

#include "platform/foundation/Logging.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
LIRRA_LOGGING_CATEGORY(lcAsyncClock, "Async")
}

namespace async {

ClockTimer::ClockTimer(Clock clock, QObject* parent) : QObject(parent), m_clock(clock)
{
    const clockid_t id = clock == Clock::BootTime ? CLOCK_BOOTTIME : CLOCK_MONOTONIC;
    // TFD_NONBLOCK lets the read in onReadable return at once when nothing has expired, instead of
    // blocking the event loop.
    m_fd = ::timerfd_create(id, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        // The notifier stays disabled until start() arms the timer.
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &ClockTimer::onReadable);
        return;
    }
    // The static flag makes the warning appear once per process, shared by all instances.
    static bool warned = false;
    if (!warned) {
        warned = true;
        qCWarning(lcAsyncClock, "timerfd_create failed (%s); timers fall back to the monotonic clock",
                  std::strerror(errno));
    }
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, &ClockTimer::fire);
}

ClockTimer::~ClockTimer()
{
    // Deleting the notifier first means it never watches a closed or reused descriptor.
    delete m_notifier;  // before closing the descriptor it watches
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
}

void ClockTimer::start(std::chrono::nanoseconds duration)
{
    m_active = true;
    if (m_fallback) {
        // Rounding up means the fallback never fires early: 1500 ns becomes 2 ms. The clamp keeps
        // the value within QTimer's int range and turns negatives into 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
        m_fallback->start(static_cast<int>(std::clamp<long long>(ms, 0, INT32_MAX)));
        return;
    }
    // A zero it_value would disarm the timer, so the shortest arming is one nanosecond.
    const long long ns = std::max<long long>(duration.count(), 1);
    // it_interval stays zero, so the timer expires once and does not repeat.
    itimerspec deadline{};
    // For example, 2'500'000'000 ns splits into tv_sec 2 and tv_nsec 500'000'000.
    deadline.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    deadline.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (::timerfd_settime(m_fd, 0, &deadline, nullptr) != 0) {
        qCWarning(lcAsyncClock, "timerfd_settime failed: %s", std::strerror(errno));
        // A failed arming still fires on the next event-loop turn, so nothing waiting on timeout()
        // is left hanging.
        QTimer::singleShot(0, this, &ClockTimer::fire);
        return;
    }
    m_notifier->setEnabled(true);
}

void ClockTimer::stop()
{
    m_active = false;
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
    // An all-zero it_value disarms the timerfd.
    itimerspec deadline{};
    ::timerfd_settime(m_fd, 0, &deadline, nullptr);
    m_notifier->setEnabled(false);
}

void ClockTimer::onReadable()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n != static_cast<ssize_t>(sizeof expirations))
        return;  // EAGAIN after a stop/re-arm race: nothing expired
    // The read has cleared the expiry count. The notifier stays off until the next start().
    m_notifier->setEnabled(false);
    fire();
}

void ClockTimer::fire()
{
    // This guard covers both a stop() and an expiry that was already queued.
    if (!m_active)
        return;
    m_active = false;
    emit timeout();
}

}  // namespace async
