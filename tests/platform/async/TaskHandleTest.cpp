/*
 * Tests TaskHandle, the handle returned by TaskHandle<>::start and startTask. It runs a coroutine
 * body with a CancellationToken from a later turn of the event loop, records how the body ended
 * (Completed, Cancelled or Failed) and the result of a value task, and resumes waiters and
 * onFinished callbacks when the body ends. Each test starts a body, runs the event loop with
 * waitUntil and checks the handle's state. waitAndRecord shows how a coroutine awaits a handle,
 * and Ticker shows how an owner keeps a periodic loop. Dropping a handle does not stop its task;
 * cancel() ends the task through the token the body was given.
 */
#include "platform/async/CancelledError.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/async/TaskHandle.h"

#include "TestSupport.h"

#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace async;
using namespace std::chrono_literals;
using Outcome = TaskCore::Outcome;

namespace {

// Waits for `task` inside a coroutine and records the order in which waiters resumed.
QCoro::Task<> waitAndRecord(TaskHandle<> task, std::shared_ptr<std::vector<int>> order, int id)
{
    // waitFinished resumes this coroutine once the task has ended. For a handle that has already
    // finished, or one with no task, the tests expect no suspension, so the id is pushed before
    // the call returns.
    co_await task.waitFinished();
    order->push_back(id);
}

// The owner-with-a-loop shape the app uses: a periodic loop that holds its owner weakly.
class Ticker : public QObject {
public:
    explicit Ticker(std::chrono::milliseconds period) : m_period(period) {}
    // Cancels the loop when the owner is destroyed. Without this the loop would keep sleeping and
    // ticking after the Ticker is gone, only skipping the count through the QPointer.
    ~Ticker() override { m_loop.cancel(); }

    void start()
    {
        // The lambda captures a QPointer and a copy of the period rather than this, so a body that
        // outlives the Ticker never reaches a destroyed object through a raw pointer.
        m_loop = TaskHandle<>::start([self = QPointer<Ticker>(this), period = m_period](
                                         CancellationToken token) -> QCoro::Task<> {
            while (!token.isCancelled()) {
                co_await sleepFor(period, token);
                // Checked again after the sleep because sleepFor reports cancellation by returning
                // rather than by throwing, and a halted loop must not count once more.
                if (token.isCancelled())
                    co_return;
                // Null once the Ticker has been destroyed.
                if (self)
                    ++self->ticks;
            }
        });
    }
    void halt() { m_loop.cancel(); }
    // A copy that still reports on the same task, which lets the tests watch the loop finish after
    // the Ticker has been reset.
    TaskHandle<> loop() const { return m_loop; }

    int ticks = 0;

private:
    std::chrono::milliseconds m_period;
    TaskHandle<> m_loop;
};

}  // namespace

TEST(TaskHandle, BodyStartsOnALaterTurnAndCompletes)
{
    auto ran = std::make_shared<bool>(false);
    auto task = TaskHandle<>::start([ran](CancellationToken) -> QCoro::Task<> {
        *ran = true;
        co_return;
    });
    EXPECT_FALSE(*ran) << "the caller stores the handle before the body runs";
    EXPECT_FALSE(task.isFinished());
    // The body runs only once the event loop turns, here inside waitUntil.
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 2000));
    EXPECT_TRUE(*ran);
    EXPECT_EQ(task.outcome(), Outcome::Completed);
}

TEST(TaskHandle, ResultOfAValueTask)
{
    TaskHandle<int> task = startTask([](CancellationToken token) -> QCoro::Task<int> {
        co_await sleepFor(1ms, token);
        co_return 42;
    });
    // Empty until the body has returned its value.
    EXPECT_FALSE(task.result().has_value());
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 2000));
    ASSERT_TRUE(task.result().has_value());
    EXPECT_EQ(*task.result(), 42);
}

TEST(TaskHandle, MoveOnlyCapturesLiveAsLongAsTheBody)
{
    auto seen = std::make_shared<int>(0);
    // A move-only capture. The captures of a coroutine lambda live in the lambda object, not in
    // the coroutine frame, so start must keep the lambda itself alive until the body ends, or the
    // access after the sleep below would read freed memory.
    auto task = TaskHandle<>::start([owned = std::make_unique<int>(9), seen](
                                        CancellationToken token) -> QCoro::Task<> {
        co_await sleepFor(5ms, token);
        *seen = *owned;  // the capture must still be alive after the suspension
    });
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 2000));
    EXPECT_EQ(*seen, 9);
}

TEST(TaskHandle, CancelEndsASleepingTaskPromptlyAsCancelled)
{
    auto afterSleep = std::make_shared<int>(0);
    auto task = TaskHandle<>::start([afterSleep](CancellationToken token) -> QCoro::Task<> {
        co_await sleepFor(30s, token);
        // Turns the cancelled sleep into a CancelledError, which the handle records as Cancelled
        // rather than Failed.
        token.throwIfCancelled();
        ++*afterSleep;
    });
    waitUntil([] { return false; }, 20);
    task.cancel();
    // Reports the request at once, before the body has ended.
    EXPECT_TRUE(task.isCancelled());
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 2000));
    EXPECT_EQ(task.outcome(), Outcome::Cancelled);
    EXPECT_EQ(*afterSleep, 0);
}

TEST(TaskHandle, SeveralWaitersResumeAndALateWaiterResolvesAtOnce)
{
    auto release = std::make_shared<CancellationSource>();
    auto task = TaskHandle<>::start([release](CancellationToken) -> QCoro::Task<> {
        // Sleeps on a token from its own source, not the handle's, so the test can end the body
        // normally with release->cancel().
        co_await sleepFor(30s, release->token());
    });
    auto order = std::make_shared<std::vector<int>>();
    waitAndRecord(task, order, 1);
    waitAndRecord(task, order, 2);
    waitAndRecord(task, order, 3);
    waitUntil([] { return false; }, 20);
    EXPECT_TRUE(order->empty());

    release->cancel();
    ASSERT_TRUE(waitUntil([&] { return order->size() == 3; }, 2000));
    // Waiters resume in the order in which they began to wait.
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));

    waitAndRecord(task, order, 4);  // already finished: no suspension
    EXPECT_EQ(order->size(), 4u);

    waitAndRecord(TaskHandle<>(), order, 5);  // no task: nothing to wait for
    EXPECT_EQ(order->size(), 5u);
    QObject context;
    bool notified = false;
    // Even a handle with no task calls back, but on a later turn, hence the wait.
    TaskHandle<>().onFinished(&context, [&] { notified = true; });
    EXPECT_TRUE(waitUntil([&] { return notified; }, 1000));
}

TEST(TaskHandle, EscapingExceptionsAreLoggedAndContained)
{
    LogCapture log;
    auto failing = TaskHandle<>::start([](CancellationToken token) -> QCoro::Task<> {
        co_await sleepFor(1ms, token);
        throw std::runtime_error("boom");
    });
    auto odd = TaskHandle<int>::start([](CancellationToken) -> QCoro::Task<int> {
        // Throws before its first co_await, and a value of a non-exception type; the handle still
        // records Failed and leaves the result empty.
        throw 7;
        co_return 0;
    });
    auto cancelled = TaskHandle<>::start([](CancellationToken) -> QCoro::Task<> {
        // A CancelledError that escapes the body counts as Cancelled and, as the log check below
        // shows, is not logged.
        throw CancelledError();
        co_return;
    });
    ASSERT_TRUE(waitUntil([&] { return failing.isFinished() && odd.isFinished() && cancelled.isFinished(); },
                          2000));
    EXPECT_EQ(failing.outcome(), Outcome::Failed);
    EXPECT_EQ(odd.outcome(), Outcome::Failed);
    EXPECT_FALSE(odd.result().has_value());
    EXPECT_EQ(cancelled.outcome(), Outcome::Cancelled);
    // Only two warnings, because the cancelled task logs none. The unknown-exception line comes
    // first: that body throws on its first turn, while the other body sleeps 1 ms before throwing.
    EXPECT_EQ(log.messages("Async", QtWarningMsg),
              (QStringList{"Task ended with an unknown exception", "Task ended with an exception: boom"}));
}

TEST(TaskHandle, DroppingTheHandleLetsTheTaskRunToItsEnd)
{
    auto done = std::make_shared<bool>(false);
    {
        auto task = TaskHandle<>::start([done](CancellationToken token) -> QCoro::Task<> {
            // The handle goes out of scope at once and the token is never cancelled, so done
            // becomes true only if the task keeps running without its handle.
            co_await sleepFor(20ms, token);
            *done = !token.isCancelled();
        });
    }
    EXPECT_TRUE(waitUntil([&] { return *done; }, 2000));
}

TEST(TaskHandle, OwnerDestroyedWhileTheLoopSleepsIsNotTouched)
{
    // The owner dies without cancelling: the loop must notice through its QPointer.
    auto owner = std::make_unique<QObject>();
    auto sawOwnerGone = std::make_shared<bool>(false);
    auto task = TaskHandle<>::start([self = QPointer<QObject>(owner.get()), sawOwnerGone](
                                        CancellationToken token) -> QCoro::Task<> {
        co_await sleepFor(30ms, token);
        // The owner is reached only through the QPointer, which is null after owner.reset().
        // Without this check, the setObjectName below would run on a destroyed object.
        if (!self) {
            *sawOwnerGone = true;
            co_return;
        }
        self->setObjectName("touched");
    });
    // Lets the body reach its 30 ms sleep before the owner is destroyed.
    waitUntil([] { return false; }, 5);
    owner.reset();
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, 2000));
    EXPECT_TRUE(*sawOwnerGone);
}

TEST(TaskHandle, PeriodicLoopCountsStopsOnHaltAndOwnerDestructionCancels)
{
    auto ticker = std::make_unique<Ticker>(10ms);
    ticker->start();
    // At 10 ms a tick, three ticks come well within 3 s.
    ASSERT_TRUE(waitUntil([&] { return ticker->ticks >= 3; }, 3000));
    ticker->halt();
    TaskHandle<> loop = ticker->loop();
    ASSERT_TRUE(waitUntil([&] { return loop.isFinished(); }, 2000));
    const int atHalt = ticker->ticks;
    // 50 ms is five periods, ample time for a loop that was still running to tick again.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(ticker->ticks, atHalt) << "a halted loop never counts again";

    ticker->start();
    loop = ticker->loop();
    ticker.reset();  // destructor cancels
    EXPECT_TRUE(waitUntil([&] { return loop.isFinished(); }, 2000));
}

TEST(TaskHandle, FinishedCallbackRunsLaterAndOnlyForALiveContext)
{
    auto task = TaskHandle<>::start([](CancellationToken) -> QCoro::Task<> { co_return; });
    QObject alive;
    auto dead = std::make_unique<QObject>();
    int aliveCalls = 0;
    int deadCalls = 0;
    task.onFinished(&alive, [&] { ++aliveCalls; });
    task.onFinished(dead.get(), [&] { ++deadCalls; });
    // The context is destroyed before the task ends, so the callback bound to it must never run.
    dead.reset();
    ASSERT_TRUE(waitUntil([&] { return aliveCalls == 1; }, 2000));

    task.onFinished(&alive, [&] { ++aliveCalls; });  // after the end: still later, not inline
    EXPECT_EQ(aliveCalls, 1);
    ASSERT_TRUE(waitUntil([&] { return aliveCalls == 2; }, 2000));
    EXPECT_EQ(deadCalls, 0);
}
