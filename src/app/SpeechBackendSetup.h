#pragma once

#include "speech/TranscriptionBackendSetting.h"

#include <QCoro/QCoroTask>

// The two steps the launch task asks of the composite speech service: apply the stored
// back-end choice (a change waits while a meeting start, recognition or stop is under way; the
// same choice keeps the back-end and its loaded model), then preload the Whisper model when that
// back-end is active. Both report their failures through the speech service's own published
// error, never to the caller.
class SpeechBackendSetup {
public:
    virtual ~SpeechBackendSetup() = default;
    virtual QCoro::Task<> configure(TranscriptionBackendSetting setting) = 0;
    virtual QCoro::Task<> preloadWhisperModel() = 0;
};
