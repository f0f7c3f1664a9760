#include "platform/async/SleepAwaiter.h"

namespace async {

SleepAwaiter::SleepAwaiter(std::chrono::nanoseconds duration, CancellationToken token,
                           ClockTimer::Clock clock)
    : m_duration(duration), m_token(std::move(token)), m_clock(clock)
{
}

SleepAwaiter::~SleepAwaiter() = default;

bool SleepAwaiter::await_ready() const
{
    return m_token.isCancelled() || m_duration.count() <= 0;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_wakeup = Wakeup::create(handle);
    m_timer = std::make_unique<ClockTimer>(m_clock);
    // The lambdas hold the Wakeup, not this awaiter: they may outlive the frame's interest.
    std::shared_ptr<Wakeup> wakeup = m_wakeup;
    QObject::connect(m_timer.get(), &ClockTimer::timeout, m_timer.get(), [wakeup] { wakeup->wake(Elapsed); });
    m_registration = m_token.onCancelled([wakeup] { wakeup->wake(Cancelled); });
    if (!wakeup->isWoken())
        m_timer->start(m_duration);
}

bool SleepAwaiter::await_resume()
{
    // Both wake sources are dropped here, before the coroutine goes on.
    m_registration.reset();
    m_timer.reset();
    if (!m_wakeup)
        return !m_token.isCancelled();
    return m_wakeup->reason() == Elapsed;
}

}  // namespace async
