#pragma once

#include "app/SpeechBackendSetup.h"

class CompositeSpeechService;

// The launch task's two steps on the composite speech service.
class CompositeBackendSetup : public SpeechBackendSetup {
public:
    explicit CompositeBackendSetup(CompositeSpeechService& composite) : m_composite(composite) {}
    QCoro::Task<> configure(TranscriptionBackendSetting setting) override;
    QCoro::Task<> preloadWhisperModel() override;

private:
    CompositeSpeechService& m_composite;
};
