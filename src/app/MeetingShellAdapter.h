/*
 * Declares the adapter that gives the shell's windows the ShellViewModel interface over a
 * MeetingViewModel it refers to.
 */
#pragma once

#include "app/ShellViewModel.h"

class MeetingViewModel;

// The shell's face of the application state: forwards to MeetingViewModel.
class MeetingShellAdapter : public ShellViewModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit MeetingShellAdapter(MeetingViewModel& model, QObject* parent = nullptr);

    MeetingPhase phase() const override;
    QString currentMeetingId() const override;
    QString currentMeetingTitle() const override;
    double elapsedTime() const override;
    QString error() const override;
    QStringList meetingIds() const override;
    QObject* meetingModel() const override;

    void clearError() override;
    void loadMeetings() override;
    void toggleRecording(const QString& shownMeetingId = QString()) override;
    void stopRecording() override;
    void startQuickMeeting() override;
    void togglePauseResume() override;

private:
    // A reference, so the adapter is bound to one model for its whole life, and that model must
    // outlive it.
    MeetingViewModel& m_model;
};
