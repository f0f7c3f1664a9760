#include "MinuteClock.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>

#include <cmath>

MinuteClock::MinuteClock(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // A coarse timer may fire a few seconds early, inside the old minute.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MinuteClock::tick);
    schedule();
}

MinuteClock& MinuteClock::shared()
{
    // Parented to the application, so that its timer ends with the event loop.
    static MinuteClock* instance = new MinuteClock(&Instant::now, QCoreApplication::instance());
    return *instance;
}

MinuteClock* MinuteClock::create(QQmlEngine*, QJSEngine*)
{
    MinuteClock* clock = &shared();
    QJSEngine::setObjectOwnership(clock, QJSEngine::CppOwnership);
    return clock;
}

void MinuteClock::setSource(Source source)
{
    m_source = std::move(source);
    tick();
}

void MinuteClock::tick()
{
    schedule();
    emit ticked();
}

int MinuteClock::msUntilNextMinute(Instant now)
{
    const double intoMinute = std::fmod(now.secondsSince1970, 60.0);
    // fmod keeps the sign: 50 s before a minute of a time before 1970 is -50.
    const double into = !std::isfinite(intoMinute) ? 0.0 : intoMinute < 0 ? intoMinute + 60.0 : intoMinute;
    return int(std::ceil((60.0 - into) * 1000.0)) + 20;
}

void MinuteClock::schedule()
{
    // Waits on the monotonic clock, re-armed from the wall clock at every tick, so that a
    // changed clock or a suspend costs one late tick at most.
    m_timer->start(msUntilNextMinute(m_source()));
}
