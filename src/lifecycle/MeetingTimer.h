#pragma once

#include "platform/async/TaskHandle.h"

#include <QObject>
#include <QString>

// Counts the seconds of the meeting being recorded: the number of one-second ticks completed
// while the timer ran, not the difference of two clock readings. Main thread only.
class MeetingTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)

public:
    explicit MeetingTimer(QObject* parent = nullptr);
    ~MeetingTimer() override;

    double elapsedTime() const { return m_elapsedTime; }
    bool isRunning() const { return m_timerTask.isValid(); }

    // Starts the tick loop unless one runs; keeps the count (a resume goes on from it).
    void start();
    // Ends the loop and resets the count to 0 (observers are told even when it already was 0).
    void stop();
    // Ends the loop and keeps the count: pause, end of a recording, termination.
    void halt();

signals:
    void elapsedTimeChanged(double elapsedTime);

private:
    async::TaskHandle<> m_timerTask;
    double m_elapsedTime = 0;
};
