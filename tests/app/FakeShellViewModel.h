#pragma once

#include "app/ShellViewModel.h"

#include <QStringList>

// Application state the tests set by hand; operations are counted, not run.
class FakeShellViewModel : public ShellViewModel {
    Q_OBJECT
public:
    using ShellViewModel::ShellViewModel;

    MeetingPhase phase() const override { return m_phase; }
    QString currentMeetingId() const override { return m_currentId; }
    QString currentMeetingTitle() const override { return m_currentTitle; }
    double elapsedTime() const override { return m_elapsed; }
    QString error() const override { return m_error; }
    QStringList meetingIds() const override { return m_ids; }

    void clearError() override { setError({}); }
    void loadMeetings() override { ++loads; }
    void toggleRecording(const QString& shownMeetingId = QString()) override
    {
        ++toggles;
        lastToggleShown = shownMeetingId;
    }
    void stopRecording() override { ++stops; }
    void startQuickMeeting() override { ++quickMeetings; }
    void togglePauseResume() override { ++pauseResumes; }

    void setPhase(MeetingPhase p);
    // Republishes the current meeting even when nothing changed (as a status change does).
    void setCurrentMeeting(const QString& id, const QString& title = {});
    void setElapsed(double seconds);
    void setError(const QString& text);
    void setMeetingIds(const QStringList& ids);

    int loads = 0, toggles = 0, stops = 0, quickMeetings = 0, pauseResumes = 0;
    QString lastToggleShown;  // the meeting the window named with the last toggle

private:
    MeetingPhase m_phase = MeetingPhase::idle;
    QString m_currentId, m_currentTitle, m_error;
    double m_elapsed = 0;
    QStringList m_ids;
};
