#include "lifecycle/MeetingTimer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A cancelled tick loop ends on the next turn of the event loop; give it that turn after each
// test so no coroutine frame outlives the test.
class MeetingTimerTest : public ::testing::Test {
protected:
    void TearDown() override { QTest::qWait(50); }
};

// Ticks come once a second on the boot-time clock; the checks sit half a second between ticks.
TEST_F(MeetingTimerTest, TwoStartsRunOneLoop)
{
    MeetingTimer timer;
    QElapsedTimer clock;
    clock.start();
    timer.start();
    timer.start();
    // Two loops would reach 2 after one second. (The wait's limit only ends a hung run: a loaded
    // machine delays ticks, never brings them early.)
    ASSERT_TRUE(waitUntil([&] { return timer.elapsedTime() >= 2.0; }, 30000));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(timer.elapsedTime(), 2.0);
}

TEST_F(MeetingTimerTest, HaltKeepsTheCountAndStartGoesOnStopResets)
{
    MeetingTimer timer;
    QSignalSpy changes(&timer, &MeetingTimer::elapsedTimeChanged);
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return timer.elapsedTime() == 3.0; }, 30000));
    timer.halt();
    QTest::qWait(1300);
    EXPECT_EQ(timer.elapsedTime(), 3.0);
    EXPECT_FALSE(timer.isRunning());

    // After a resume the next tick comes a full second later, never sooner: the halted partial
    // second is not counted. Judged by the earliest it can come, which load cannot bring forward.
    QElapsedTimer resumed;
    resumed.start();
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return timer.elapsedTime() == 4.0; }, 30000));
    EXPECT_GE(resumed.elapsed(), 995);

    changes.clear();
    timer.stop();
    EXPECT_EQ(timer.elapsedTime(), 0.0);
    QTest::qWait(1300);
    EXPECT_EQ(timer.elapsedTime(), 0.0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first().toDouble(), 0.0);
}

TEST_F(MeetingTimerTest, StopNotifiesEvenAtZeroAndStopMidSleepAddsNothing)
{
    MeetingTimer timer;
    QSignalSpy changes(&timer, &MeetingTimer::elapsedTimeChanged);
    timer.stop();
    EXPECT_EQ(changes.size(), 1);

    // A stop in the middle of a sleep: the sleep it cut short adds no tick afterwards. (Should
    // a slow machine tick before the stop, the checks below still hold: they count from it.)
    timer.start();
    QTest::qWait(300);
    changes.clear();
    timer.stop();
    QTest::qWait(1300);
    EXPECT_EQ(timer.elapsedTime(), 0.0);
    ASSERT_EQ(changes.size(), 1);  // the stop's own, no tick after it
    EXPECT_EQ(changes.first().first().toDouble(), 0.0);
}

TEST_F(MeetingTimerTest, DestroyedWhileRunningEndsItsLoop)
{
    LogCapture log;
    auto timer = std::make_unique<MeetingTimer>();
    QPointer<MeetingTimer> watch(timer.get());
    timer->start();
    QTest::qWait(100);
    timer.reset();
    // The loop must end quietly without touching the destroyed timer (the ASan build checks
    // the memory side).
    QTest::qWait(1200);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace
