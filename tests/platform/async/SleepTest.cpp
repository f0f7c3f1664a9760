/*
 * Tests sleepFor and ClockTimer by running one sleep at a time in a small coroutine, sleepInto,
 * which times the sleep and writes the result into a shared SleepOutcome. Each test starts that
 * coroutine and then runs the event loop with waitUntil until the outcome's slept field is set.
 * The parameterised tests repeat on both the Monotonic and BootTime clocks. The plain tests cover
 * inputs that must finish without suspending, a cancel that comes after the timer has fired, and
 * ClockTimer's one-shot, stop and re-arm behaviour.
 */
#include "platform/async/CancellationSource.h"
#include "platform/async/ClockTimer.h"
#include "platform/async/SleepAwaiter.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace async;
using namespace std::chrono_literals;
using Clock = ClockTimer::Clock;

namespace {

// Set only after the awaited sleep returns: slept stays empty while the coroutine is suspended,
// which is how the tests tell a sleeper that is still waiting from one that has finished, and
// elapsedMs keeps -1 until then.
struct SleepOutcome {
    std::optional<bool> slept;
    qint64 elapsedMs = -1;
};

// Parameters are copied into the frame, so nothing the coroutine uses is a temporary.
QCoro::Task<> sleepInto(std::shared_ptr<SleepOutcome> out, std::chrono::nanoseconds duration,
                        CancellationToken token, Clock clock)
{
    QElapsedTimer timer;
    timer.start();
    // True when the whole duration passed and false when cancellation ended the sleep, as the
    // tests below expect.
    const bool slept = co_await sleepFor(duration, token, clock);
    out->elapsedMs = timer.elapsed();
    out->slept = slept;
}

class SleepOnClock : public ::testing::TestWithParam<Clock> {};

}  // namespace

TEST_P(SleepOnClock, SleepsTheFullDurationAndReportsIt)
{
    // Shared with the coroutine frame, which holds its own copy of the pointer, so the outcome
    // stays alive for as long as the sleeper does.
    auto out = std::make_shared<SleepOutcome>();
    CancellationSource source;
    sleepInto(out, 60ms, source.token(), GetParam());
    EXPECT_FALSE(out->slept.has_value()) << "must suspend, not finish inside the call";
    ASSERT_TRUE(waitUntil([&] { return out->slept.has_value(); }, 3000));
    EXPECT_TRUE(*out->slept);
    // 59 rather than 60 allows one millisecond for rounding between QElapsedTimer's whole
    // milliseconds and the timer's deadline.
    EXPECT_GE(out->elapsedMs, 59);
}

TEST_P(SleepOnClock, CancelDuringSleepResumesPromptlyAndReportsCancelled)
{
    auto out = std::make_shared<SleepOutcome>();
    CancellationSource source;
    sleepInto(out, 30s, source.token(), GetParam());
    // Runs the event loop for about 30 ms with a predicate that never holds, so the sleeper is
    // surely suspended before the cancel.
    waitUntil([] { return false; }, 30);
    source.cancel();
    EXPECT_FALSE(out->slept.has_value()) << "the sleeper resumes on a later turn, not inside cancel()";
    ASSERT_TRUE(waitUntil([&] { return out->slept.has_value(); }, 2000));
    EXPECT_FALSE(*out->slept);
    // Far below the 30 s duration, which shows that the cancellation woke the sleeper and the
    // timer did not.
    EXPECT_LT(out->elapsedMs, 2000);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SleepOnClock, ::testing::Values(Clock::Monotonic, Clock::BootTime),
                         [](const auto& info) {
                             return std::string(info.param == Clock::Monotonic ? "Monotonic" : "BootTime");
                         });

TEST(Sleep, AlreadyCancelledOrEmptySleepDoesNotSuspend)
{
    struct Case {
        bool cancelled;
        std::chrono::nanoseconds duration;
        bool expected;
    };
    // A cancelled token wins even over a zero duration and gives false. A zero or negative
    // duration with a live token gives true at once. In every case the outcome must be set before
    // sleepInto returns.
    for (const Case& c : {Case{true, 10s, false}, Case{false, 0ns, true}, Case{false, -5ms, true},
                          Case{true, 0ns, false}}) {
        auto out = std::make_shared<SleepOutcome>();
        CancellationSource source;
        if (c.cancelled)
            source.cancel();
        sleepInto(out, c.duration, source.token(), Clock::BootTime);
        ASSERT_TRUE(out->slept.has_value()) << "cancelled=" << c.cancelled;
        EXPECT_EQ(*out->slept, c.expected) << "cancelled=" << c.cancelled;
    }
}

TEST(Sleep, CancelAfterTheTimerFiredDoesNotDisturbTheResult)
{
    auto out = std::make_shared<SleepOutcome>();
    CancellationSource source;
    // 1 ms, so the timer surely fires well before the cancel below.
    sleepInto(out, 1ms, source.token(), Clock::Monotonic);
    ASSERT_TRUE(waitUntil([&] { return out->slept.has_value(); }, 2000));
    source.cancel();  // the registration is gone with the awaiter
    EXPECT_TRUE(*out->slept);
}

TEST(ClockTimer, FiresOnceAndStopPreventsFiring)
{
    for (Clock clock : {Clock::Monotonic, Clock::BootTime}) {
        ClockTimer timer(clock);
        QSignalSpy spy(&timer, &ClockTimer::timeout);
        timer.start(5ms);
        EXPECT_TRUE(timer.isActive());
        ASSERT_TRUE(spy.wait(2000));
        EXPECT_FALSE(timer.isActive());
        // Waits 30 ms more so that a second timeout, as a repeating timer would emit, would be
        // caught.
        waitUntil([] { return false; }, 30);
        EXPECT_EQ(spy.count(), 1) << "one-shot";

        timer.start(20ms);
        timer.stop();
        // 80 ms is four times the 20 ms that was stopped.
        EXPECT_FALSE(spy.wait(80));
        EXPECT_EQ(spy.count(), 1);

        // Re-arming replaces the earlier deadline.
        timer.start(10s);
        timer.start(5ms);
        // Fires within the 2 s wait only if the 5 ms deadline replaced the 10 s one.
        EXPECT_TRUE(spy.wait(2000));
    }
}
