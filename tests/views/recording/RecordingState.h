#pragma once

// The real application state recording both sides over the lifecycle's fake captures and speech
// back-end, with a diarization engine that answers what it is told: what the recording views'
// tests, their pictures and the live transcript's benchmark run on.
#include "LifecycleEnvironment.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/diarization/DiarizationEngine.h"
#include "settings/UserSettings.h"
#include "speech/TranscriptionCoordinator.h"
#include "storage/DatabaseManager.h"

#include <QTemporaryDir>

#include <memory>
#include <mutex>

// Answers every pass with the ranges last set.
class ScriptedDiarization final : public DiarizationEngine {
public:
    std::vector<DiarizationSegment> diarize(std::span<const float>) override
    {
        std::lock_guard lock(m_mutex);
        ++m_runs;
        return m_answer;
    }
    void answer(std::vector<DiarizationSegment> ranges)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(ranges);
    }
    int runs()
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    std::mutex m_mutex;
    std::vector<DiarizationSegment> m_answer;
    int m_runs = 0;
};

// A store in a folder of its own, settings that record the computer's audio and the
// microphone and do not enhance by themselves, and the view model over them.
class RecordingState {
public:
    RecordingState()
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        MeetingViewModel::Environment environment = fakeEnvironment(settings);
        environment.diarizationEngine = [e = engine](const QString&) -> std::shared_ptr<DiarizationEngine> { return e; };
        vm = std::make_unique<MeetingViewModel>(store, speech, mic, system, std::move(environment));
    }

    TranscriptionCoordinator& transcription() { return vm->transcriptionCoordinator(); }

    QTemporaryDir dir;
    DatabaseManager store{dir.filePath("lirra.sqlite3")};
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    std::shared_ptr<ScriptedDiarization> engine = std::make_shared<ScriptedDiarization>();
    std::unique_ptr<MeetingViewModel> vm;
};
