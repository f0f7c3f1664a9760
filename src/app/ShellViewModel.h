#pragma once

#include "lifecycle/MeetingPhase.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the shell's windows read of the application state and the operations they start,
// under the application state's own names. The windows bind to this face only, so the state
// object behind it can be swapped (the full meeting view model, or a test double).
// Asynchronous operations start their task and return at once; none throws. Main thread.
class ShellViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(bool meetingInProgress READ isMeetingInProgress NOTIFY phaseChanged)
    Q_PROPERTY(QString currentMeetingId READ currentMeetingId NOTIFY currentMeetingChanged)
    Q_PROPERTY(QString currentMeetingTitle READ currentMeetingTitle NOTIFY currentMeetingChanged)
    Q_PROPERTY(bool hasCurrentMeeting READ hasCurrentMeeting NOTIFY currentMeetingChanged)
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QStringList meetingIds READ meetingIds NOTIFY meetingsChanged)
    // The full application state (a MeetingViewModel) for the meeting views; null in doubles.
    Q_PROPERTY(QObject* meetingModel READ meetingModel CONSTANT)

public:
    using QObject::QObject;

    virtual MeetingPhase phase() const = 0;
    // Identifier text of the current meeting, "" when there is none.
    virtual QString currentMeetingId() const = 0;
    virtual QString currentMeetingTitle() const = 0;
    virtual double elapsedTime() const = 0;
    // The last user-facing error, "" when there is none.
    virtual QString error() const = 0;
    // Identifier texts of the listed meetings, in list order.
    virtual QStringList meetingIds() const = 0;
    virtual QObject* meetingModel() const { return nullptr; }

    Q_INVOKABLE virtual void clearError() = 0;
    Q_INVOKABLE virtual void loadMeetings() = 0;
    // By the display phase; `shownMeetingId` names the meeting the window shows ("" for none),
    // which starts instead when it is a never recorded meeting other than the current one.
    Q_INVOKABLE virtual void toggleRecording(const QString& shownMeetingId = QString()) = 0;
    Q_INVOKABLE virtual void stopRecording() = 0;
    Q_INVOKABLE virtual void startQuickMeeting() = 0;
    // Pauses a recording meeting; resumes a paused one with the stored audio source after
    // clearing the error. The task reads the phase when it runs.
    Q_INVOKABLE virtual void togglePauseResume() = 0;

    int phaseValue() const { return int(phase()); }
    bool hasCurrentMeeting() const { return !currentMeetingId().isEmpty(); }
    bool isMeetingInProgress() const
    {
        const MeetingPhase p = phase();
        return p == MeetingPhase::recording || p == MeetingPhase::paused;
    }

signals:
    void phaseChanged();
    void currentMeetingChanged();
    void elapsedTimeChanged();
    void errorChanged();
    void meetingsChanged();
};
