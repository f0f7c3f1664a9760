/*
 * Each step forwards to the composite speech service and completes when that awaited task
 * completes.
 */
#include "CompositeBackendSetup.h"

#include "speech/CompositeSpeechService.h"

QCoro::Task<> CompositeBackendSetup::configure(TranscriptionBackendSetting setting) { co_await m_composite.configure(setting); }

QCoro::Task<> CompositeBackendSetup::preloadWhisperModel() { co_await m_composite.preloadWhisperModel(); }
