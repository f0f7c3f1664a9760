/*
 * Presents a MeetingViewModel's phase, clock and input device to QML, passing on its change
 * signals as its own, along with the buttons that pause, resume and stop. Without a view model it
 * reads as idle, with a zero clock and no device name. Without settings it reads the shared
 * UserSettings.
 */
#include "views/recording/RecordingStatus.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/DateTexts.h"
#include "settings/UserSettings.h"
#include "views/recording/RecordingTexts.h"

#include <QTimer>

RecordingStatus::RecordingStatus(QObject* parent) : QObject(parent)
{
    // A null argument connects to the shared settings, so showsDeviceName follows the audio source
    // before any settings are given.
    setSettings(nullptr);
}

QObject* RecordingStatus::viewModel() const
{
    return m_viewModel;
}

void RecordingStatus::setViewModel(QObject* viewModel)
{
    // Anything that is not a MeetingViewModel counts as null.
    auto* model = qobject_cast<MeetingViewModel*>(viewModel);
    if (m_viewModel == model)
        return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_viewModel = model;
    if (model) {
        m_connections << connect(model, &MeetingViewModel::phaseChanged, this, &RecordingStatus::phaseChanged);
        m_connections << connect(model, &MeetingViewModel::elapsedTimeChanged, this, &RecordingStatus::elapsedChanged);
        m_connections << connect(model, &MeetingViewModel::activeInputDeviceNameChanged, this,
                                 &RecordingStatus::deviceNameChanged);
    }
    // All three values may differ after a swap, so each is announced.
    emit viewModelChanged();
    emit phaseChanged();
    emit elapsedChanged();
    emit deviceNameChanged();
}

QObject* RecordingStatus::settings() const
{
    return m_settings;
}

void RecordingStatus::setSettings(QObject* settings)
{
    auto* given = qobject_cast<UserSettings*>(settings);
    // Returning early needs the same settings and a live connection; the first call has none and
    // runs through.
    if (m_settingsConnection && m_settings == given)
        return;
    disconnect(m_settingsConnection);
    m_settings = given;
    // Connects to the settings actually read, so null falls back to the shared ones.
    m_settingsConnection = connect(effectiveSettings(), &UserSettings::audioSourceChanged, this,
                                   &RecordingStatus::showsDeviceNameChanged);
    emit settingsChanged();
    emit showsDeviceNameChanged();
}

UserSettings* RecordingStatus::effectiveSettings() const
{
    return m_settings ? m_settings.data() : &UserSettings::shared();
}

MeetingPhase RecordingStatus::phase() const
{
    return m_viewModel ? m_viewModel->phase() : MeetingPhase::idle;
}

bool RecordingStatus::isPaused() const
{
    return phase() == MeetingPhase::paused;
}

bool RecordingStatus::isRecording() const
{
    return phase() == MeetingPhase::recording;
}

bool RecordingStatus::showsDeviceName() const
{
    // The device name shows unless only system audio is captured.
    return effectiveSettings()->audioSource() != AudioSourceSetting::systemOnly;
}

QString RecordingStatus::deviceName() const
{
    return m_viewModel ? m_viewModel->activeInputDeviceName() : QString();
}

QString RecordingStatus::elapsedText() const
{
    return DateTexts::elapsed(m_viewModel ? m_viewModel->elapsedTime() : 0);
}

QString RecordingStatus::stopShortcutText() const
{
    return RecordingTexts::stopShortcutHint();
}

void RecordingStatus::togglePauseResume()
{
    togglePauseResume(m_viewModel);
}

void RecordingStatus::stopRecording()
{
    stopRecording(m_viewModel);
}

void RecordingStatus::togglePauseResume(MeetingViewModel* viewModel)
{
    // Null does nothing. The lambda has the view model as its context, so it does not run if the
    // view model is destroyed first.
    if (!viewModel)
        return;
    // The phase is read when the task runs, not when the button was drawn.
    QTimer::singleShot(0, viewModel, [viewModel] {
        if (viewModel->phase() == MeetingPhase::paused)
            viewModel->runResumeRecording();
        else
            viewModel->runPauseRecording();
    });
}

void RecordingStatus::stopRecording(MeetingViewModel* viewModel)
{
    if (!viewModel)
        return;
    // Deferred like pause and resume, to a later turn of the event loop.
    QTimer::singleShot(0, viewModel, [viewModel] { viewModel->runStopRecording(); });
}
