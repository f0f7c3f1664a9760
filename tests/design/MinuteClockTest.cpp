// The one clock that moves relative texts on: it ticks when a minute of the wall clock begins,
// and what a view binds to its `now` follows the tick.
#include "design/MinuteClock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

Instant utc(int h, int m, int s, int ms = 0)
{
    return Instant::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(h, m, s, ms), QTimeZone::utc()));
}

}  // namespace

TEST(MinuteClock, WaitsForTheNextMinuteOfTheWallClock)
{
    // What is left of the minute, and 20 ms more, so the tick lands inside the new minute.
    const std::pair<Instant, int> cases[] = {
        {utc(12, 0, 0), 60020},
        {utc(12, 0, 45, 500), 14520},
        {utc(12, 0, 59, 999), 21},
        {utc(23, 59, 30), 30020},
        {Instant::fromSecondsSince1970(-50), 50020},  // before 1970: fmod's sign is handled
    };
    for (const auto& [now, ms] : cases)
        EXPECT_EQ(MinuteClock::msUntilNextMinute(now), ms) << now.secondsSince1970;
}

TEST(MinuteClock, ABindingToNowMovesOnWithTheTickFromOneTimer)
{
    MinuteClock& clock = MinuteClock::shared();
    Instant now = utc(9, 41, 10);
    clock.setSource([&] { return now; });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Lirra.Design
        QtObject { property string shown: MinuteClock.now.toISOString() }
    )", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("shown").toString(), "2026-12-16T09:41:10.000Z");

    // Time passes: nothing shown changes until the tick, then everything bound to `now` does.
    now = utc(9, 47, 0);
    EXPECT_EQ(object->property("shown").toString(), "2026-12-16T09:41:10.000Z");
    QSignalSpy ticks(&clock, &MinuteClock::ticked);
    clock.tick();
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(object->property("shown").toString(), "2026-12-16T09:47:00.000Z");

    // However many texts follow it, the clock has one timer, armed for the next minute.
    const QList<QTimer*> timers = clock.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers.first()->isActive());
    EXPECT_EQ(timers.first()->interval(), 60020);

    clock.setSource(&Instant::now);
}
