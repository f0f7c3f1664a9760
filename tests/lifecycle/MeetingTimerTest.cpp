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
    // Two loops would reach 2 after one second.
    ASSERT_TRUE(waitUntil([&] { return timer.elapsedTime() >= 2.0; }, 4000));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(timer.elapsedTime(), 2.0);
}

TEST_F(MeetingTimerTest, HaltKeepsTheCountAndStartGoesOnStopResets)
{
    MeetingTimer timer;
    QSignalSpy changes(&timer, &MeetingTimer::elapsedTimeChanged);
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return timer.elapsedTime() == 3.0; }, 4500));
    timer.halt();
    QTest::qWait(1300);
    EXPECT_EQ(timer.elapsedTime(), 3.0);
    EXPECT_FALSE(timer.isRunning());

    // After a resume the next tick comes a full second later.
    timer.start();
    QTest::qWait(700);
    EXPECT_EQ(timer.elapsedTime(), 3.0);
    QTest::qWait(600);
    EXPECT_EQ(timer.elapsedTime(), 4.0);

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

    timer.start();
    QTest::qWait(900);
    timer.stop();
    QTest::qWait(400);
    EXPECT_EQ(timer.elapsedTime(), 0.0);
    EXPECT_EQ(changes.size(), 2);  // the two stops, no tick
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

TEST(FormatElapsedTime, TruncatesAndGrowsTheHours)
{
    const QList<QPair<double, const char*>> cases{
        {0, "00:00:00"}, {59.9, "00:00:59"}, {65, "00:01:05"}, {3661, "01:01:01"}, {3725, "01:02:05"}, {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatElapsedTime(seconds), text) << seconds;
}

}  // namespace
