#include "MeetingTimer.h"

#include "platform/async/SleepAwaiter.h"

#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

MeetingTimer::MeetingTimer(QObject* parent) : QObject(parent) {}

MeetingTimer::~MeetingTimer()
{
    m_timerTask.cancel();
}

void MeetingTimer::start()
{
    if (m_timerTask.isValid())
        return;
    m_timerTask = async::startTask([self = QPointer<MeetingTimer>(this)](async::CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            // Boot time keeps counting while the machine sleeps; each sleep is measured from
            // its own start, so a halted partial second is never counted.
            const bool slept = co_await async::sleepFor(1s, token);
            if (!slept || token.isCancelled())
                co_return;
            if (!self)
                co_return;  // the timer cancels its loop when destroyed; nothing left to count
            self->m_elapsedTime += 1;
            emit self->elapsedTimeChanged(self->m_elapsedTime);
        }
    });
}

void MeetingTimer::halt()
{
    m_timerTask.cancel();
    m_timerTask = {};
}

void MeetingTimer::stop()
{
    halt();
    m_elapsedTime = 0;
    emit elapsedTimeChanged(m_elapsedTime);
}
