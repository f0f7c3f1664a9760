#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace async {

// One-shot timer on a chosen kernel clock, with nanosecond resolution and no slack.
//   Monotonic: stops while the machine is suspended (like QTimer).
//   BootTime:  keeps counting through suspend (CLOCK_BOOTTIME), so a 30-second period that
//              spans a suspend ends right after wake-up instead of 30 s later.
// Implemented with timerfd + QSocketNotifier; if the kernel refuses a timerfd it falls back to a
// precise QTimer (monotonic) and says so once in the log. Lives on the thread that created it.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    enum class Clock { Monotonic, BootTime };

    explicit ClockTimer(Clock clock, QObject* parent = nullptr);
    ~ClockTimer() override;

    Clock clock() const { return m_clock; }
    // (Re)arms the timer; a duration of zero or less fires on the next event-loop turn.
    void start(std::chrono::nanoseconds duration);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    void onReadable();
    void fire();

    Clock m_clock;
    int m_fd = -1;
    bool m_active = false;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
};

}  // namespace async
