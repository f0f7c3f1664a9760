#include "app/ApplicationGraph.h"

#include "lifecycle/MeetingLifecycleCoordinator.h"

ApplicationGraph::ApplicationGraph(DatabaseManager& store)
    : m_model(store, m_speech, m_microphone, m_systemAudio), m_shell(m_model), m_speechSetup(m_speech)
{
    m_model.lifecycleCoordinator().configureBackend = [this](TranscriptionBackendSetting setting) -> QCoro::Task<> {
        // The start's own choice: the back-end stays reserved for this start until its
        // recognition has begun, so a window shown meanwhile does not swap it.
        co_await m_speech.configureForStart(setting);
    };
}
