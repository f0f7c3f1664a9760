#pragma once

// A real application state over the lifecycle's fake captures and speech back-end, with a
// diarization engine that answers what the test sets, for the recording views' tests.
#include "LifecycleEnvironment.h"
#include "TestSupport.h"
#include "lifecycle/MeetingViewModel.h"
#include "audio/AudioBuffer.h"
#include "platform/diarization/DiarizationEngine.h"
#include "settings/UserSettings.h"
#include "speech/TranscriptionCoordinator.h"
#include "storage/DatabaseManager.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

class RecordingFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DatabaseManager store{dir.filePath("lirra.sqlite3")};
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    std::shared_ptr<ScriptedDiarization> engine = std::make_shared<ScriptedDiarization>();
    std::unique_ptr<MeetingViewModel> vm;

    void SetUp() override
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        settings.setShowFloatingIndicator(false);
        MeetingViewModel::Environment environment = fakeEnvironment(settings);
        environment.diarizationEngine = [e = engine](const QString&) -> std::shared_ptr<DiarizationEngine> {
            return e;
        };
        vm = std::make_unique<MeetingViewModel>(store, speech, mic, system, std::move(environment));
    }

    void TearDown() override
    {
        vm.reset();
        settle();
    }

    TranscriptionCoordinator& transcription() { return vm->transcriptionCoordinator(); }

    // Lets queued deliveries (segments, streams, visibility) happen.
    static void settle()
    {
        QEventLoop loop;
        for (int i = 0; i < 5; ++i)
            loop.processEvents(QEventLoop::AllEvents, 10);
    }

    Meeting startRecording(const QString& title = QStringLiteral("Weekly sync"))
    {
        Meeting meeting = vm->createMeeting(title, MeetingType::other);
        LifecycleTest::run(vm->runStartRecording(meeting));
        settle();
        return meeting;
    }

    // One segment through the back-end's stream, on the microphone or the system side.
    void hear(const QString& text, double start, double end, bool fromSystem = false)
    {
        const qsizetype before = transcription().liveSegments().size();
        ASSERT_TRUE(speech.hear(text, start, end, fromSystem));
        ASSERT_TRUE(waitUntil([&] { return transcription().liveSegments().size() == before + 1; }));
    }

    void feedSystemAudio(double seconds)
    {
        transcription().appendSystemAudioBuffer(
            AudioBuffer::fromMono(16000, std::vector<float>(std::size_t(seconds * 16000), 0.1f)));
    }
};

// The back-end's unfinished text and error as the transcription collector hears them: it takes
// the values the back-end's signals carry.
inline void publishVolatileText(FakeSpeechService& speech, const QString& text)
{
    emit speech.volatileTextChanged(text);
}
inline void publishError(FakeSpeechService& speech, const QString& message)
{
    emit speech.errorChanged(SpeechError::transcriptionFailed(message));
}
