/*
 * Test doubles for the meeting lifecycle, plus helpers that run coroutine tasks on a Qt event
 * loop. FakeSpeechService is a speech back-end whose microphone and system streams the test feeds
 * by hand. FakeMicrophone and FakeSystemAudio only flag and count their starts and stops.
 * NoCalendar returns whatever events the test stored. Tests set the public fields (failNextStart,
 * permission, onFinishStretch, stored) before a call and read the counters afterwards. hear() only
 * delivers between a start and a stop of the chosen stream, because the stop methods reset the
 * streams.
 */
#pragma once

#include "audio/AudioCaptureServiceProtocol.h"
#include "audio/AudioError.h"
#include "audio/SystemAudioCaptureServiceProtocol.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/foundation/Uuid.h"
#include "speech/SpeechServiceProtocol.h"

#include <QEventLoop>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A speech back-end driven by the test: `hear` sends one final segment on a source's stream.
class FakeSpeechService final : public SpeechServiceProtocol {
public:
    // When set, the next startTranscription throws once and clears the flag, so a retry succeeds;
    // startCount and lastHints are still updated for the failed attempt.
    bool failNextStart = false;
    int startCount = 0;
    QStringList lastHints;
    QStringList calls;  // "append", "level" in arrival order

    // Transcribing means a microphone stream exists: a successful startTranscription sets it, and
    // only stopTranscription clears it, not stopSystemTranscription.
    bool isTranscribing() const override { return m_mic.has_value(); }
    QString volatileText() const override { return {}; }
    std::optional<SpeechError> error() const override { return std::nullopt; }
    float audioLevel() const override { return 0; }

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override
    {
        co_return AudioFormat::standardFloat(16000, 1);
    }
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList hints) override
    {
        ++startCount;
        lastHints = hints;
        if (failNextStart) {
            failNextStart = false;
            throw SpeechError::transcriptionFailed(QStringLiteral("no recogniser"));
        }
        // A new session forgets segments heard in an earlier one, so currentTranscript reports
        // only this session.
        m_meetingID = meetingID;
        m_segments.clear();
        TranscriptSegmentStream stream;
        // Kept so that hear() and the stop methods can reach this session's stream.
        m_mic = stream;
        co_return stream;
    }
    void appendAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override { calls << "append"; }
    void updateAudioLevel(const AudioBufferPtr&) override { calls << "level"; }
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid) override
    {
        TranscriptSegmentStream stream;
        m_system = stream;
        co_return stream;
    }
    void appendSystemAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override {}
    QCoro::Task<> stopSystemTranscription() override
    {
        if (m_system)
            m_system->finish();
        m_system.reset();
        co_return;
    }
    QCoro::Task<std::optional<Transcript>> stopTranscription() override
    {
        // Taken before the reset below, since currentTranscript returns nullopt once m_mic is
        // empty.
        auto transcript = currentTranscript();
        if (m_mic)
            m_mic->finish();
        if (m_system)
            m_system->finish();
        m_mic.reset();
        m_system.reset();
        m_segments.clear();
        co_return transcript;
    }
    std::optional<Transcript> currentTranscript() const override
    {
        // With no microphone session there is no transcript, even if system-stream segments were
        // heard. Each call makes a fresh id and createdAt.
        if (!m_mic)
            return std::nullopt;
        Transcript t;
        t.id = Uuid::create();
        t.meetingID = m_meetingID;
        t.language = QStringLiteral("en-US");
        t.createdAt = Instant::now();
        t.segments = m_segments;
        return t;
    }

    // Times as the back-end counts them: from the start of its current session.
    bool hear(const QString& text, double start, double end, bool system = false)
    {
        // Returns false and sends nothing when the chosen stream was never started or was stopped.
        // Segments from both streams go into the one m_segments list, in the order heard.
        auto& stream = system ? m_system : m_mic;
        if (!stream)
            return false;
        TranscriptSegment segment;
        segment.id = Uuid::create();
        segment.text = text;
        segment.startTime = start;
        segment.endTime = end;
        segment.confidence = 0.9;
        m_segments.push_back(segment);
        stream->send(segment);
        return true;
    }

private:
    QUuid m_meetingID;
    std::vector<TranscriptSegment> m_segments;
    std::optional<TranscriptSegmentStream> m_mic;
    std::optional<TranscriptSegmentStream> m_system;
};

class FakeMicrophone final : public AudioCaptureServiceProtocol {
public:
    // Tests may set this directly. stopRecording counts a stop only while it is true, so a second
    // stop leaves stops unchanged.
    bool recording = false;
    bool failNextStart = false;
    int starts = 0;
    int stops = 0;
    bool isRecording() const override { return recording; }
    QString startRecording(const std::optional<QString>& fileURL) override
    {
        // A failed start throws once, without counting in starts or setting recording.
        if (failNextStart) {
            failNextStart = false;
            throw AudioError(QStringLiteral("Microphone unavailable"));
        }
        ++starts;
        recording = true;
        return fileURL.value_or(QStringLiteral("/tmp/unnamed.m4a"));
    }
    // Each end mark, with whether the microphone was still recording then.
    std::vector<bool> endMarks;
    void markEndOfRecording() override { endMarks.push_back(recording); }
    // Runs where the capture hands its last buffers of a stretch to the recogniser.
    std::function<void()> onFinishStretch;
    QCoro::Task<> finishStretch() override
    {
        // Optional hook; when it is unset, finishing a stretch does nothing.
        if (onFinishStretch)
            onFinishStretch();
        co_return;
    }
    std::optional<QString> stopRecording() override
    {
        if (recording)
            ++stops;
        recording = false;
        return std::nullopt;
    }
};

class FakeSystemAudio final : public SystemAudioCaptureServiceProtocol {
public:
    // Only checkPermission reads this flag; startCapture counts and sets capturing regardless.
    bool permission = true;
    bool capturing = false;
    int starts = 0;
    bool isCapturing() const override { return capturing; }
    QCoro::Task<bool> checkPermission() override { co_return permission; }
    QCoro::Task<void> startCapture(bool) override
    {
        ++starts;
        capturing = true;
        co_return;
    }
    QCoro::Task<void> stopCapture() override
    {
        capturing = false;
        co_return;
    }
};

class NoCalendar final : public CalendarStore {
public:
    std::vector<CalendarEvent> stored;
    std::vector<QString> silent;  // calendars that do not answer
    QCoro::Task<std::optional<bool>> requestFullAccessToEvents() override { co_return true; }
    CalendarAuthorizationStatus authorizationStatus() const override { return CalendarAuthorizationStatus::fullAccess; }
    using CalendarStore::events;
    // Every read returns all stored events and the silent calendars, whatever the time range; the
    // progress callback is never called.
    QCoro::Task<std::optional<CalendarRead>> events(Instant, Instant, ReadProgress) override { co_return CalendarRead{stored, silent}; }
};

namespace LifecycleTest {
// done becomes true when the task ends either way; error holds the exception if it threw.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Starts a task and records its end (QCoro::waitFor hangs when a task throws).
inline std::shared_ptr<Outcome> launch(QCoro::Task<> task)
{
    // Shared, so the caller and the wrapper coroutine can both reach it after launch returns.
    auto outcome = std::make_shared<Outcome>();
    // The task and the outcome are passed as coroutine parameters, so they live in the coroutine
    // frame rather than in the lambda's closure, which is destroyed at the end of this statement.
    [](QCoro::Task<> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Lets cancelled tasks reach their end (their wake-ups are posted to the event loop).
inline void drainEvents()
{
    QEventLoop loop;
    // Ten passes, each bounded to 10 ms, so a wake-up that posts further wake-ups still gets
    // several rounds.
    for (int i = 0; i < 10; ++i)
        loop.processEvents(QEventLoop::AllEvents, 10);
}

inline void run(QCoro::Task<> task)
{
    auto outcome = launch(std::move(task));
    QEventLoop loop;
    // Waits in the loop, waking at least every 20 ms, until the wrapper records its end. There is
    // no overall timeout.
    while (!outcome->done)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Rethrows, so a task that failed makes the test fail where run was called.
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}
}  // namespace LifecycleTest
