#pragma once

// A real application state over the lifecycle's fake captures and speech back-end, with a
// diarization engine that answers what the test sets, for the recording views' tests.
#include "RecordingState.h"
#include "TestSupport.h"
#include "platform/audio/AudioBuffer.h"

#include <QEventLoop>

#include <gtest/gtest.h>

class RecordingFixture : public ::testing::Test, protected RecordingState {
protected:
    void SetUp() override
    {
        settings.setShowFloatingIndicator(false);
    }

    void TearDown() override
    {
        vm.reset();
        settle();
    }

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
