/*
 * Tests race(), which awaits two awaitables at once and gives a result naming the one that
 * finished first with its value, or rethrows the first failure. Each helper coroutine finishes
 * after a monotonic sleep and sets a shared flag, so the tests can see the loser run on to its own
 * end. finishWithin and signalOrTimeout use a cancellable sleep as the second racer. After the
 * race they cancel the sleep, and finishWithin also cancels the task if the timeout won. Mixed
 * result types and a QCoro signal awaitable are covered as well.
 */
#include "platform/async/CancellationSource.h"
#include "platform/async/Race.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/async/TaskHandle.h"

#include "TestSupport.h"

#include <QCoro/QCoroSignal>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace async;
using namespace std::chrono_literals;

namespace {

// The finished flag is shared with the test so it stays valid while the losing coroutine runs on
// after the race has returned.
QCoro::Task<int> intAfter(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished)
{
    co_await sleepFor(delay, {}, ClockTimer::Clock::Monotonic);
    *finished = true;
    co_return value;
}

QCoro::Task<QString> textAfter(std::chrono::milliseconds delay, QString value, std::shared_ptr<bool> finished)
{
    co_await sleepFor(delay, {}, ClockTimer::Clock::Monotonic);
    *finished = true;
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay)
{
    co_await sleepFor(delay, {}, ClockTimer::Clock::Monotonic);
    // Throws only after the sleep, so the failure is the first completion when its delay is the
    // shorter one.
    throw std::runtime_error("racer failed");
}

struct RaceOutcome {
    bool done = false;
    bool firstWon = false;
    int number = 0;
    QString text;
    QString error;
};

QCoro::Task<> raceIntAndText(std::shared_ptr<RaceOutcome> out, QCoro::Task<int> a, QCoro::Task<QString> b)
{
    try {
        // Held in a named local so it lives in this frame across the co_await.
        auto racing = race(std::move(a), std::move(b));
        auto result = co_await racing;
        out->firstWon = result.firstWon();
        if (result.firstWon())
            out->number = result.first();
        else
            out->text = result.second();
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

}  // namespace

TEST(Race, WhicheverFinishesFirstWinsWithItsValue)
{
    struct Case {
        std::chrono::milliseconds intDelay;
        std::chrono::milliseconds textDelay;
        bool firstWins;
    };
    // In the first case 5 ms beats 80 ms and the int side wins with 7; in the second the text side
    // wins with "seven".
    for (const Case& c : {Case{5ms, 80ms, true}, Case{80ms, 5ms, false}}) {
        auto intDone = std::make_shared<bool>(false);
        auto textDone = std::make_shared<bool>(false);
        auto out = std::make_shared<RaceOutcome>();
        raceIntAndText(out, intAfter(c.intDelay, 7, intDone), textAfter(c.textDelay, "seven", textDone));
        ASSERT_TRUE(waitUntil([&] { return out->done; }, 3000));
        EXPECT_EQ(out->firstWon, c.firstWins);
        if (c.firstWins)
            EXPECT_EQ(out->number, 7);
        else
            EXPECT_EQ(out->text, "seven");
        EXPECT_TRUE(out->error.isEmpty());
        // The loser runs on to its end on its own; under ASan this shows any late write into
        // the race's finished frame.
        EXPECT_TRUE(waitUntil([&] { return *intDone && *textDone; }, 3000));
        // An extra 20 ms of event pumping so any late write by the loser happens while the test
        // still runs.
        waitUntil([] { return false; }, 20);
    }
}

TEST(Race, FirstToFailRethrowsItsException)
{
    auto textDone = std::make_shared<bool>(false);
    auto out = std::make_shared<RaceOutcome>();
    raceIntAndText(out, failAfter(5ms), textAfter(60ms, "late", textDone));
    ASSERT_TRUE(waitUntil([&] { return out->done; }, 3000));
    EXPECT_EQ(out->error, "racer failed");
    // The text racer still runs to its end after the failure has been rethrown.
    EXPECT_TRUE(waitUntil([&] { return *textDone; }, 3000));
}

namespace {

// "Whichever first: the task's end or a timeout; then stop the other wait."
QCoro::Task<> finishWithin(std::shared_ptr<std::optional<bool>> endedInTime, TaskHandle<> task,
                           std::chrono::milliseconds timeout)
{
    CancellationSource timeoutWait;
    // The task's end races a sleep tied to timeoutWait's token, which lets the sleep be stopped
    // afterwards.
    auto racing = race(task.waitFinished(), sleepFor(timeout, timeoutWait.token()));
    auto result = co_await racing;
    // Cancelled whatever the winner, so a losing sleep doesn't keep its timer running for the full
    // timeout.
    timeoutWait.cancel();
    if (result.secondWon())
        task.cancel();
    *endedInTime = result.firstWon();
}

}  // namespace

TEST(Race, TaskEndAgainstTimeout)
{
    struct Case {
        std::chrono::milliseconds work;
        std::chrono::milliseconds timeout;
        bool endsInTime;
    };
    // Second case: 30 s of work against a 30 ms timeout. The timeout wins, endedInTime becomes
    // false, and cancellation must end the task within one second.
    for (const Case& c : {Case{5ms, 2000ms, true}, Case{30000ms, 30ms, false}}) {
        auto task = TaskHandle<>::start([work = c.work](CancellationToken token) -> QCoro::Task<> {
            co_await sleepFor(work, token);
        });
        auto endedInTime = std::make_shared<std::optional<bool>>();
        finishWithin(endedInTime, task, c.timeout);
        ASSERT_TRUE(waitUntil([&] { return endedInTime->has_value(); }, 3000));
        EXPECT_EQ(**endedInTime, c.endsInTime);
        // Either way the task ends promptly: by itself, or cancelled after the timeout won.
        EXPECT_TRUE(waitUntil([&] { return task.isFinished(); }, 1000));
    }
}

TEST(Race, AnAlreadyFinishedFirstWinsWithoutSuspending)
{
    auto endedInTime = std::make_shared<std::optional<bool>>();
    // A default TaskHandle counts as finished, so the first racer completes without suspending and
    // endedInTime is set before finishWithin returns; it is checked with no wait.
    finishWithin(endedInTime, TaskHandle<>(), 30000ms);  // no task: "at once when there is none"
    ASSERT_TRUE(endedInTime->has_value());
    EXPECT_TRUE(**endedInTime);
}

namespace {

// QTimer::timeout would not do: QCoro 0.8 binds its QPrivateSignal argument to a null
// reference, which UBSan reports.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void ping(int value);
};

// A QCoro awaitable (a signal) against our own sleep: the race takes anything QCoro can await.
QCoro::Task<> signalOrTimeout(Emitter* emitter, std::shared_ptr<std::optional<int>> pinged)
{
    CancellationSource timeoutWait;
    // The signal side resolves with ping's int argument; -1 marks the timeout side below.
    auto racing = race(qCoro(emitter, &Emitter::ping), sleepFor(30s, timeoutWait.token()));
    auto result = co_await racing;
    timeoutWait.cancel();
    *pinged = result.firstWon() ? result.first() : -1;
}

}  // namespace

TEST(Race, QCoroSignalAgainstSleep)
{
    Emitter emitter;
    auto pinged = std::make_shared<std::optional<int>>();
    signalOrTimeout(&emitter, pinged);
    // Emitted after 5 ms, far inside the 30 s sleep, so the signal is expected to win with 11.
    QTimer::singleShot(5, &emitter, [&] { emit emitter.ping(11); });
    ASSERT_TRUE(waitUntil([&] { return pinged->has_value(); }, 3000));
    EXPECT_EQ(**pinged, 11);
}

#include "RaceTest.moc"
