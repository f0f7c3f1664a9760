#pragma once

#include "app/ShellViewModel.h"

#include <QStringList>

class DatabaseManager;

// The application state until the meeting engine is wired in: it loads the library from the
// store (sample meetings on first run, meetings left recording by an earlier run closed once
// per process) and has no current meeting. The recording operations cannot run without the
// engine, so they say so through `error` instead of failing silently.
class InterimMeetingState : public ShellViewModel {
    Q_OBJECT
public:
    explicit InterimMeetingState(DatabaseManager& store, QObject* parent = nullptr);

    MeetingPhase phase() const override { return MeetingPhase::idle; }
    QString currentMeetingId() const override { return {}; }
    QString currentMeetingTitle() const override { return {}; }
    double elapsedTime() const override { return 0; }
    QString error() const override { return m_error; }
    QStringList meetingIds() const override { return m_meetingIds; }

    void clearError() override;
    void loadMeetings() override;
    void toggleRecording() override;
    void stopRecording() override;
    void startQuickMeeting() override;
    void togglePauseResume() override;

private:
    void setError(const QString& text);

    DatabaseManager& m_store;
    QString m_error;
    QStringList m_meetingIds;
    bool m_cleanedUp = false;
};
