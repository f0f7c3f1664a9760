/*
 * Runs the launch work as a coroutine. When a speech setup is given and no meeting is recording or
 * paused, it applies the stored transcription setting, or automatic when no getter was given, and
 * then preloads the Whisper model. After that it creates the panel once and emits finished. The
 * QPointer to itself is checked after each await, so an object destroyed while suspended returns
 * without touching its members.
 */
#include "app/LaunchTask.h"

#include "app/ShellViewModel.h"
#include "app/SpeechBackendSetup.h"
#include "platform/foundation/Logging.h"

#include <QLoggingCategory>

#include <exception>

LIRRA_LOGGING_CATEGORY(lcAppShell, "AppShell")

LaunchTask::LaunchTask(ShellViewModel& viewModel, SpeechBackendSetup* speech,
                       std::function<TranscriptionBackendSetting()> storedSetting, std::function<void()> createPanel,
                       QObject* parent)
    : QObject(parent), m_viewModel(&viewModel), m_speech(speech), m_storedSetting(std::move(storedSetting)),
      m_createPanel(std::move(createPanel))
{
}

QCoro::Task<> LaunchTask::run()
{
    QPointer<LaunchTask> self(this);
    if (m_speech && m_viewModel && !m_viewModel->isMeetingInProgress()) {
        try {
            const TranscriptionBackendSetting setting =
                m_storedSetting ? m_storedSetting() : TranscriptionBackendSetting::automatic;
            co_await m_speech->configure(setting);
            if (!self)
                co_return;
            co_await m_speech->preloadWhisperModel();
            if (!self)
                co_return;
        } catch (const std::exception& e) {
            // The speech service publishes its own failures; a throw here is a fault of its own.
            qCWarning(lcAppShell) << "Speech set-up at launch failed:" << e.what();
            if (!self)
                co_return;
        }
    } else if (m_speech) {
        qCInfo(lcAppShell) << "A meeting is in progress: the transcription setting applies at the next show";
    }
    // The flag is set before the call, so a later run never creates the panel a second time, even
    // one started from within createPanel.
    if (!m_panelCreated && m_createPanel) {
        m_panelCreated = true;
        m_createPanel();
    }
    emit finished();
}
