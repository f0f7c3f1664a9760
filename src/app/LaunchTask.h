#pragma once

#include "speech/TranscriptionBackendSetting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class ShellViewModel;
class SpeechBackendSetup;

// The work that runs each time the main window's content is shown: apply the stored
// transcription setting to the speech service and preload the Whisper model, then create the
// floating recording panel the first time only. While a meeting is recording or paused both
// speech steps are skipped, and the speech service itself keeps its back-end while a start or
// stop is under way: the running recognition keeps its back-end (the setting applies at the
// next show or start). The same setting keeps the back-end and the model it has loaded.
class LaunchTask : public QObject {
    Q_OBJECT
public:
    // `speech` null: the speech service is not the composite one, so both steps are skipped.
    // `createPanel` may be empty while the app has no floating panel.
    LaunchTask(ShellViewModel& viewModel, SpeechBackendSetup* speech,
               std::function<TranscriptionBackendSetting()> storedSetting, std::function<void()> createPanel,
               QObject* parent = nullptr);

    // Throws nothing.
    QCoro::Task<> run();

    bool panelCreated() const { return m_panelCreated; }
    // Sets what creates the floating panel (before the first run; it runs once).
    void setCreatePanel(std::function<void()> createPanel) { m_createPanel = std::move(createPanel); }

signals:
    void finished();

private:
    QPointer<ShellViewModel> m_viewModel;
    SpeechBackendSetup* m_speech;
    std::function<TranscriptionBackendSetting()> m_storedSetting;
    std::function<void()> m_createPanel;
    bool m_panelCreated = false;
};
