/*
 * Presents a MeetingViewModel through the ShellViewModel interface. The constructor relays five of
 * the model's change signals as the shell's own, the getters read the model on every call, and the
 * operations pass straight through. The model is held by reference, so it must outlive the
 * adapter.
 */
#include "MeetingShellAdapter.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Uuid.h"

MeetingShellAdapter::MeetingShellAdapter(MeetingViewModel& model, QObject* parent) : ShellViewModel(parent), m_model(model)
{
    connect(&model, &MeetingViewModel::phaseChanged, this, &ShellViewModel::phaseChanged);
    connect(&model, &MeetingViewModel::currentMeetingChanged, this, &ShellViewModel::currentMeetingChanged);
    connect(&model, &MeetingViewModel::elapsedTimeChanged, this, &ShellViewModel::elapsedTimeChanged);
    connect(&model, &MeetingViewModel::errorChanged, this, &ShellViewModel::errorChanged);
    connect(&model, &MeetingViewModel::meetingsChanged, this, &ShellViewModel::meetingsChanged);
}

MeetingPhase MeetingShellAdapter::phase() const { return m_model.phase(); }

QString MeetingShellAdapter::currentMeetingId() const
{
    const auto& meeting = m_model.currentMeeting();
    // Identifiers become text through Uuid::toText both here and in meetingIds. MainWindowState
    // follows this id and then looks it up in meetingIds, so the two texts must match.
    return meeting ? Uuid::toText(meeting->id) : QString();
}

QString MeetingShellAdapter::currentMeetingTitle() const
{
    const auto& meeting = m_model.currentMeeting();
    return meeting ? meeting->title : QString();
}

double MeetingShellAdapter::elapsedTime() const { return m_model.elapsedTime(); }
QString MeetingShellAdapter::error() const { return m_model.errorText(); }

QStringList MeetingShellAdapter::meetingIds() const
{
    QStringList ids;
    for (const Meeting& m : m_model.meetings())
        ids << Uuid::toText(m.id);
    return ids;
}

void MeetingShellAdapter::clearError() { m_model.clearError(); }
void MeetingShellAdapter::loadMeetings() { m_model.loadMeetings(); }
void MeetingShellAdapter::toggleRecording(const QString& shownMeetingId) { m_model.toggleRecording(shownMeetingId); }
void MeetingShellAdapter::stopRecording() { m_model.stopRecording(); }
void MeetingShellAdapter::startQuickMeeting() { m_model.startQuickMeeting(); }

void MeetingShellAdapter::togglePauseResume()
{
    // The phase is read when the task runs: the view model's own operations check it again.
    if (m_model.phase() == MeetingPhase::recording) {
        m_model.pauseRecording();
    } else if (m_model.phase() == MeetingPhase::paused) {
        // The error is cleared before resuming, so an earlier error is not left showing over the
        // resumed recording.
        m_model.clearError();
        m_model.resumeRecording();
    }
}

QObject* MeetingShellAdapter::meetingModel() const
{
    return &m_model;
}
