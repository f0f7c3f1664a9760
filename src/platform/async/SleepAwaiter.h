#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/ClockTimer.h"
#include "platform/async/Wakeup.h"

#include <chrono>
#include <coroutine>
#include <memory>

namespace async {

// Awaiter behind sleepFor(): suspends until the duration has passed on the chosen clock or the
// token is cancelled, whichever comes first; co_await gives true when it slept fully.
// A token already cancelled, or a duration of zero or less, does not suspend at all.
class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::nanoseconds duration, CancellationToken token, ClockTimer::Clock clock);
    ~SleepAwaiter();
    SleepAwaiter(SleepAwaiter&&) = default;
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    enum Reason { Elapsed = 1, Cancelled = 2 };

    std::chrono::nanoseconds m_duration;
    CancellationToken m_token;
    ClockTimer::Clock m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    std::shared_ptr<Wakeup> m_wakeup;
    CancellationToken::Registration m_registration;
};

// co_await sleepFor(30s, token) -> bool. Boot time is the default clock because the app's
// periodic waits must keep counting while the machine sleeps; pass Monotonic for waits that
// should not. A cancelled sleep resumes on the next event-loop turn and returns false.
inline SleepAwaiter sleepFor(std::chrono::nanoseconds duration, CancellationToken token = {},
                             ClockTimer::Clock clock = ClockTimer::Clock::BootTime)
{
    return SleepAwaiter(duration, std::move(token), clock);
}

}  // namespace async
