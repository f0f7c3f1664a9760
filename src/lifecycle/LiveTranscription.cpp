/*
 * Gathers the live transcript on the main thread. Separate tasks drain the microphone and
 * system-audio segment streams into one list, shifted by the time offset. System-audio samples
 * also collect in the diarization service, where a periodic loop relabels that list. The start
 * calls launch these tasks, stopTranscription or cancelTranscription ends them,
 * applyFinalDiarization makes the last pass and reset clears everything. Every coroutine holds
 * QPointers and re-checks them after each await, because this object or its services may be gone
 * by then.
 */
#include "LiveTranscription.h"

#include "platform/async/QueuedCall.h"
#include "speech/SpeakerDiarizationService.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/Logging.h"
#include "speech/SpeakerDiarizationService.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {
QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}
}  // namespace

LiveTranscription::LiveTranscription(SpeechServiceProtocol& speechService, SpeakerDiarizationService& diarization,
                                     QObject* parent)
    : QObject(parent)
    , m_speechService(&speechService)
    , m_diarization(&diarization)
{
    // Both arrive on a later turn of the main loop, also when published there.
    speechService.volatileTextPublisher().subscribe(this, [this](const QString& text) {
        async::queuedCall(this, [this, text] { setVolatileText(text); });
    });
    speechService.errorPublisher().subscribe(this, [this](const std::optional<SpeechError>& error) {
        if (!error)
            return;  // a cleared back-end error never clears the line
        // The description is taken now, while the error is at hand, and only the string travels to
        // the later call.
        const QString text = error->description();
        async::queuedCall(this, [this, text] { setTranscriptError(text); });
    });
}

LiveTranscription::~LiveTranscription()
{
    cancelTasks();
}

// Replaces the whole list and always notifies, even when the new list equals the old one.
void LiveTranscription::setLiveSegments(QList<TranscriptSegment> segments)
{
    m_liveSegments = std::move(segments);
    emit liveSegmentsChanged();
}

void LiveTranscription::setTranscriptError(std::optional<QString> text)
{
    m_transcriptError = std::move(text);
    emit transcriptErrorChanged();
}

void LiveTranscription::setVolatileText(const QString& text)
{
    m_volatileText = text;
    emit volatileTextChanged();
}

void LiveTranscription::reset()
{
    cancelTasks();
    // The offset goes back to zero and the diarization buffer and timeline are emptied, so the
    // next meeting's times and passes start fresh.
    m_timeOffset = 0;
    setLiveSegments({});
    setTranscriptError(std::nullopt);
    if (m_diarization) {
        m_diarization->accumulatedSamples.clear();
        m_diarization->currentTimeline.clear();
    }
}

void LiveTranscription::cancelTasks()
{
    // Each handle is cancelled and then reset to an empty one, so the slot no longer refers to the
    // cancelled task.
    for (async::TaskHandle<>* task : {&m_transcriptionTask, &m_systemTranscriptionTask, &m_diarizationTask}) {
        task->cancel();
        *task = {};
    }
}

void LiveTranscription::appendSegment(TranscriptSegment segment)
{
    // The offset moves both ends; for example, a segment at 2.0–3.5 s with an offset of 60 is
    // stored as 62.0–63.5 s.
    segment.startTime += m_timeOffset;
    segment.endTime += m_timeOffset;
    m_liveSegments.append(std::move(segment));
    emit liveSegmentsChanged();
}

QCoro::Task<> LiveTranscription::collect(TranscriptSegmentStream stream, async::CancellationToken token)
{
    // The stream is drained to its end even if this object dies partway through; segments that
    // arrive after that are dropped instead of appended.
    QPointer<LiveTranscription> self(this);
    while (auto segment = co_await stream.next(token)) {
        if (self)
            self->appendSegment(std::move(*segment));
    }
}

void LiveTranscription::startMicTranscription(TranscriptSegmentStream stream)
{
    m_transcriptionTask = async::startTask([self = QPointer(this), stream](async::CancellationToken token) -> QCoro::Task<> {
        if (self)
            co_await self->collect(stream, token);
    });
}

void LiveTranscription::startSystemTranscription(QUuid meetingID)
{
    m_systemTranscriptionTask = async::startTask([self = QPointer(this), meetingID](async::CancellationToken token) -> QCoro::Task<> {
        if (!self || !self->m_speechService)
            co_return;
        // A start that returns no stream without throwing leaves failure empty, so the error line
        // then shows only the prefix.
        std::optional<TranscriptSegmentStream> stream;
        QString failure;
        try {
            stream = co_await self->m_speechService->startSystemTranscription(meetingID);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        if (!self)
            co_return;
        if (!stream) {
            // A missing stream after cancellation is not reported as an error.
            if (token.isCancelled())
                co_return;
            self->setTranscriptError(QStringLiteral("System audio: ") + failure);
            // The line clears itself after a while, whatever it holds by then.
            async::startTask([self](async::CancellationToken clearToken) -> QCoro::Task<> {
                // This clearing task's handle is not kept, so cancelTasks and reset do not reach
                // it; only its own token can cut the 5-second wait short.
                co_await async::sleepFor(5s, clearToken);
                if (self)
                    self->setTranscriptError(std::nullopt);
            });
            co_return;
        }
        co_await self->collect(*stream, token);
    });
}

void LiveTranscription::appendSystemAudioBuffer(const AudioBufferPtr& buffer)
{
    if (!buffer)
        return;
    if (m_speechService)
        m_speechService->appendSystemAudioBuffer(buffer);
    // Only float data feeds diarization, and only channel 0 of it; the back-end has already
    // received the whole buffer above.
    if (!buffer->hasFloatChannelData() || !m_diarization)
        return;
    const std::vector<float> samples = buffer->channelSamples(0);
    m_diarization->accumulatedSamples.insert(m_diarization->accumulatedSamples.end(), samples.begin(), samples.end());
}

QCoro::Task<> LiveTranscription::prepareDiarization()
{
    QPointer<SpeakerDiarizationService> diarization = m_diarization;
    if (!diarization)
        co_return;
    try {
        co_await diarization->loadModels();
    } catch (const std::exception& error) {
        qCCritical(lcTranscriptionCoordinator, "Speaker diarization model loading failed (non-fatal): %s", error.what());
    }
}

void LiveTranscription::startDiarization()
{
    m_diarizationTask.cancel();
    m_diarizationTask = async::startTask([self = QPointer(this)](async::CancellationToken token) -> QCoro::Task<> {
        while (true) {
            // The sleep comes before the work, so the first pass runs one full interval after the
            // start. The monotonic clock keeps changes to the wall clock out of the wait.
            co_await async::sleepFor(std::chrono::seconds(kDiarizationIntervalSeconds), token,
                                     async::ClockTimer::Clock::Monotonic);
            if (token.isCancelled() || !self || !self->m_diarization)
                co_return;
            QPointer<SpeakerDiarizationService> diarization = self->m_diarization;
            // While the model is unloaded or fewer than 32000 samples exist, the pass is skipped
            // and the loop tries again at the next interval.
            if (!diarization->isModelLoaded || qint64(diarization->accumulatedSamples.size()) < kMinimumSamples)
                continue;
            try {
                auto ranges = co_await diarization->diarize();
                if (!self)
                    co_return;
                // The copy is taken after the awaited diarize, so segments appended in the
                // meantime are labelled as well; one setLiveSegments then sends one change.
                auto segments = self->m_liveSegments;
                SpeakerDiarizationService::assignSpeakers(segments, ranges);
                self->setLiveSegments(std::move(segments));
            } catch (const std::exception& error) {
                qCCritical(lcTranscriptionCoordinator, "Diarization pass failed (non-fatal): %s", error.what());
            }
        }
    });
}

QCoro::Task<std::optional<Transcript>> LiveTranscription::stopTranscription()
{
    // Only the two stream tasks end here; the diarization loop is left for applyFinalDiarization
    // to cancel.
    m_transcriptionTask.cancel();
    m_transcriptionTask = {};
    m_systemTranscriptionTask.cancel();
    m_systemTranscriptionTask = {};
    QPointer<SpeechServiceProtocol> speech = m_speechService;
    if (!speech)
        co_return std::nullopt;
    // System transcription stops before the main session. The result is the back-end's transcript
    // without the time offset.
    co_await speech->stopSystemTranscription();
    if (!speech)
        co_return std::nullopt;
    co_return co_await speech->stopTranscription();
}

QCoro::Task<std::optional<Transcript>> LiveTranscription::cancelTranscription()
{
    // Unlike stopTranscription, this also cancels the diarization loop and never calls
    // stopSystemTranscription.
    cancelTasks();
    QPointer<SpeechServiceProtocol> speech = m_speechService;
    if (!speech)
        co_return std::nullopt;
    co_return co_await speech->stopTranscription();
}

QCoro::Task<std::optional<Transcript>> LiveTranscription::applyFinalDiarization(std::optional<Transcript> transcript)
{
    m_diarizationTask.cancel();
    m_diarizationTask = {};
    QPointer<LiveTranscription> self(this);
    QPointer<SpeakerDiarizationService> diarization = m_diarization;
    if (!diarization)
        co_return std::nullopt;
    std::optional<Transcript> labelled;
    // Without a loaded model or enough samples, no pass runs and none is returned; the buffer is
    // still cleared below.
    if (diarization->isModelLoaded && qint64(diarization->accumulatedSamples.size()) >= kMinimumSamples) {
        try {
            auto ranges = co_await diarization->diarize();
            if (self) {
                auto segments = self->m_liveSegments;
                SpeakerDiarizationService::assignSpeakers(segments, ranges);
                self->setLiveSegments(std::move(segments));
            }
            if (transcript) {
                // The segments go through a QList for assignSpeakers and are copied back; the
                // transcript's other fields stay as given.
                QList<TranscriptSegment> segments(transcript->segments.begin(), transcript->segments.end());
                SpeakerDiarizationService::assignSpeakers(segments, ranges);
                labelled = *transcript;
                labelled->segments.assign(segments.begin(), segments.end());
            }
        } catch (const std::exception& error) {
            qCCritical(lcTranscriptionCoordinator, "Final diarization pass failed (non-fatal): %s", error.what());
        }
    }
    // Checked again because the service may have gone during the awaited diarize; clearing it
    // gives the next recording an empty buffer.
    if (diarization) {
        diarization->accumulatedSamples.clear();
        diarization->currentTimeline.clear();
    }
    co_return labelled;
}
