#pragma once

#include "app/CompositeBackendSetup.h"
#include "app/MeetingShellAdapter.h"
#include "audio/AudioCaptureService.h"
#include "audio/SystemAudioCaptureService.h"
#include "lifecycle/MeetingViewModel.h"
#include "speech/CompositeSpeechService.h"

class DatabaseManager;

// The application's object graph, built once before any window or the tray icon reads it: the
// composite speech service with no forced back-end, new microphone and system-audio captures,
// the application state over them, and the shell's view of that state. Every meeting start
// applies the stored back-end choice to the composite first.
class ApplicationGraph {
public:
    explicit ApplicationGraph(DatabaseManager& store);
    ApplicationGraph(const ApplicationGraph&) = delete;
    ApplicationGraph& operator=(const ApplicationGraph&) = delete;

    MeetingViewModel& model() { return m_model; }
    MeetingShellAdapter& shell() { return m_shell; }
    CompositeBackendSetup& speechSetup() { return m_speechSetup; }

private:
    CompositeSpeechService m_speech;
    AudioCaptureService m_microphone;
    SystemAudioCaptureService m_systemAudio;
    MeetingViewModel m_model;
    MeetingShellAdapter m_shell;
    CompositeBackendSetup m_speechSetup;
};
