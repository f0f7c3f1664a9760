#include "speech/TranscriptionCoordinator.h"

#include "platform/async/CancelledError.h"
#include "platform/async/QueuedCall.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/Instant.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "speech/LiveSpeakers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using Range = SpeakerDiarizationService::SpeakerTimeRange;

// The localized description of whatever a back-end or the diarization service threw.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SpeakerDiarizationService::DiarizationError& e) {
        return e.localizedDescription();
    } catch (const SpeakerDiarizationService::PassedOnError& e) {
        return e.localizedDescription();
    } catch (const SpeechError& e) {
        return e.description();
    } catch (const SpeechPlatformError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QObject::tr("Unknown error");
    }
}

// Back-to-back buffers whose stamps round apart by this much are still back to back.
constexpr std::size_t kRoundingSamples = 2;

// The most system audio held for a back-end whose start has not finished; the oldest goes first.
constexpr double kMaxHeldSystemSeconds = 30.0;

bool isCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const async::CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Ends the back-end's recognition of both sources; its transcript, or none when there is no
// back-end or its stop fails (logged: a stop always goes on).
QCoro::Task<std::optional<Transcript>> stopRecognition(QPointer<SpeechServiceProtocol> service)
{
    if (!service)
        co_return std::nullopt;
    try {
        co_return co_await service->stopTranscription();
    } catch (...) {
        qCWarning(lcTranscriptionCoordinator, "Stopping recognition failed: %s",
                  qUtf8Printable(describe(std::current_exception())));
    }
    co_return std::nullopt;
}

}  // namespace

TranscriptionCoordinator::TranscriptionCoordinator(SpeechServiceProtocol* speechService,
                                                   SpeakerDiarizationService* diarizationService, QObject* parent)
    : QObject(parent)
    , m_liveModel(this)
    , m_speechService(speechService)
    , m_diarizationService(diarizationService)
{
    if (!m_speechService)
        return;
    // Both values reach the properties on a later turn of the main loop, also when the back-end
    // publishes them on it: the back-end finishes its own step first.
    m_speechService->volatileTextPublisher().subscribe(this, [this](const QString& text) {
        async::queuedCall(this, [this, text] { setVolatileText(text); });
    });
    QPointer<TranscriptionCoordinator> self(this);
    m_cancellables << m_speechService->errorPublisher().subscribe(this, [self](const std::optional<SpeechError>& error) {
        // A cleared error is dropped: only the next error, reset or the 5-second clearing
        // changes the line.
        if (!error || !self)
            return;
        const QString text = error->description();
        // The engine a recording runs on for want of Whisper's model or libraries is news, not
        // a failure. A recogniser that is not installed is a failure (the banner says the
        // recording continues), and the notice line says which packages to install: the
        // banner never shows an error's own text.
        const bool notice = error->isEngineNotice();
        const bool explained = notice || error->kind() == SpeechError::Kind::recognizerUnavailable;
        async::queuedCall(self, [self, text, notice, explained] {
            if (self && !notice)
                self->setTranscriptError(text);
            if (self && explained)
                self->setTranscriptNotice(text);
        });
    });
}

void TranscriptionCoordinator::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&TranscriptionCoordinator::monotonicNow);
}

std::int64_t TranscriptionCoordinator::monotonicNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TranscriptionCoordinator::~TranscriptionCoordinator()
{
    cancelTasks();
    for (const auto& connection : std::as_const(m_cancellables))
        disconnect(connection);
}

QVariant TranscriptionCoordinator::transcriptErrorValue() const
{
    return m_transcriptError ? QVariant(*m_transcriptError) : QVariant();
}

void TranscriptionCoordinator::setVolatileText(const QString& text)
{
    m_volatileText = text;
    emit volatileTextChanged();
}

void TranscriptionCoordinator::setTranscriptError(const std::optional<QString>& text)
{
    m_transcriptError = text;
    emit transcriptErrorChanged();
}

void TranscriptionCoordinator::setTranscriptNotice(const QString& text)
{
    m_transcriptNotice = text;
    emit transcriptNoticeChanged();
}

double TranscriptionCoordinator::meetingTime() const
{
    return m_recordedBefore + (m_stretchRunning ? double(m_clock() - m_stretchStartNs) / 1e9 : 0.0);
}

void TranscriptionCoordinator::beginStretch()
{
    m_stretchStartNs = m_clock();
    m_stretchRunning = true;
    m_systemAnchored = false;
    m_micAnchored = false;
}

void TranscriptionCoordinator::endStretch()
{
    if (!m_stretchRunning)
        return;
    m_recordedBefore = meetingTime();
    m_stretchRunning = false;
}

void TranscriptionCoordinator::reset()
{
    cancelTasks();
    m_liveSegments.clear();
    m_liveModel.clear();
    emit liveSegmentsChanged();
    setTranscriptError(std::nullopt);
    setTranscriptNotice(QString());
    m_recordedBefore = 0;
    m_stretchRunning = false;
    m_systemLine = 0;
    m_systemAnchored = false;
    m_micLine = 0;
    m_micAnchored = false;
    m_systemSegmentIDs.clear();
    m_lastShownSpeaker.reset();
    m_toldSpeakers.clear();
    m_meetingID.reset();
    m_language.reset();
    clearDiarizationBuffer();
}

void TranscriptionCoordinator::continueFrom(const Transcript& stored)
{
    if (stored.segments.empty())
        return;
    double end = 0;
    for (const TranscriptSegment& segment : stored.segments) {
        if (std::isfinite(segment.endTime))
            end = std::max(end, segment.endTime);
        m_liveSegments.append(segment);
    }
    m_liveModel.update(m_liveSegments);
    m_lastShownSpeaker = LiveSpeakers::shownSpeakers(m_liveSegments, systemFlags()).constLast();
    // The stored segments are neither written again as they arrive nor labelled again: their
    // labels stay as stored.
    m_recordedBefore = end;
    m_systemLine = end;
    m_micLine = end;
    m_meetingID = stored.meetingID;
    if (!stored.language.isEmpty())
        m_language = stored.language;
    clearDiarizationBuffer();
    emit liveSegmentsChanged();
}

void TranscriptionCoordinator::cancelTasks()
{
    m_transcriptionTask.cancel();
    m_transcriptionTask = {};
    m_micCollection.reset();
    m_systemTranscriptionTask.cancel();
    m_systemTranscriptionTask = {};
    m_systemCollection.reset();
    retireDiarizationTask();
}

void TranscriptionCoordinator::retireDiarizationTask()
{
    m_retiredDiarizationTasks.removeIf([](const async::TaskHandle<>& task) { return task.isFinished(); });
    if (!m_diarizationTask.isValid())
        return;
    m_diarizationTask.cancel();
    m_retiredDiarizationTasks.append(m_diarizationTask);
    m_diarizationTask = {};
}

void TranscriptionCoordinator::clearDiarizationBuffer()
{
    if (!m_diarizationService)
        return;
    // Released, not only emptied, in the engine too: its analysis of an hour is tens of MB.
    m_diarizationService->clearSamples();
    m_diarizationBase = m_systemLine;
}

void TranscriptionCoordinator::appendLiveSegment(const Collection& from, TranscriptSegment segment)
{
    segment.startTime += from.offset;
    segment.endTime += from.offset;
    // The microphone is the user, whatever back-end heard it; only system audio is diarized.
    const bool fromSystem = from.source == Source::system;
    if (fromSystem)
        m_systemSegmentIDs.insert(segment.id);
    else
        segment.speaker = TranscriptSegment::microphoneSpeaker();
    qCDebug(lcTranscriptionCoordinator, "%s segment at %.2f-%.2f s", fromSystem ? "System" : "Microphone",
            segment.startTime, segment.endTime);
    m_liveSegments.append(segment);
    m_liveModel.append(segment, fromSystem);
    emit liveSegmentsChanged();
    // Written as the live view shows it: the other side's until diarization names its speaker.
    TranscriptSegment told = segment;
    told.speaker = LiveSpeakers::shownSpeaker(segment, fromSystem, m_lastShownSpeaker);
    m_lastShownSpeaker = told.speaker;
    if (fromSystem)
        m_toldSpeakers.insert(told.id, told.speaker);
    emit segmentAppended(told);
}

void TranscriptionCoordinator::startMicTranscription(TranscriptSegmentStream stream)
{
    // The first start after reset or a pause opens a stretch of the meeting time line.
    if (!m_stretchRunning)
        beginStretch();
    auto collection = std::make_shared<Collection>();
    collection->source = Source::microphone;
    // The session counts its own time from 0, which is now on the meeting's line.
    collection->offset = meetingTime();
    collection->stream = stream;
    QPointer<TranscriptionCoordinator> self(this);
    // The earlier task, if any, is replaced without being cancelled: it runs to its stream's end.
    collection->task = async::startTask([self, collection, stream](async::CancellationToken token) -> QCoro::Task<> {
        while (auto segment = co_await stream.next(token)) {
            if (self)
                self->appendLiveSegment(*collection, std::move(*segment));
        }
    });
    m_transcriptionTask = collection->task;
    m_micCollection = collection;
}

void TranscriptionCoordinator::startSystemTranscription(QUuid meetingID)
{
    m_meetingID = meetingID;
    auto collection = std::make_shared<Collection>();
    collection->source = Source::system;
    // System buffers are stamped with their meeting time, so the segments already lie on it.
    collection->offset = 0;
    collection->starting = true;
    QPointer<TranscriptionCoordinator> self(this);
    collection->task = async::startTask([self, collection, meetingID](async::CancellationToken token) -> QCoro::Task<> {
        if (!self || !self->m_speechService)
            co_return;
        QPointer<SpeechServiceProtocol> service = self->m_speechService;
        std::exception_ptr failure;
        std::optional<TranscriptSegmentStream> started;
        try {
            started = co_await service->startSystemTranscription(meetingID);
        } catch (...) {
            failure = std::current_exception();
        }
        if (token.isCancelled()) {
            // Stopped or paused while the back-end was still starting: nobody waited for this
            // start, and what it opened is not wanted. Its session ends here unless a newer
            // start has taken over since.
            if (started && self && service && !self->m_systemCollection) {
                try {
                    co_await service->stopSystemTranscription();
                } catch (...) {
                }
            }
            co_return;
        }
        collection->stream = started;
        collection->starting = false;
        auto held = std::exchange(collection->held, {});
        collection->heldSeconds = 0;
        if (failure) {
            if (!self || isCancellation(failure))
                co_return;
            self->setTranscriptError(QStringLiteral("System audio: ") + describe(failure));
            self->startErrorClearing();
            co_return;
        }
        // What was captured while it started: stamped on the meeting line, so it lands where
        // it was heard.
        if (service) {
            for (const auto& [buffer, startTime] : held)
                service->appendSystemAudioBuffer(buffer, startTime);
        }
        const TranscriptSegmentStream stream = *collection->stream;
        while (auto segment = co_await stream.next(token)) {
            if (self)
                self->appendLiveSegment(*collection, std::move(*segment));
        }
    });
    m_systemTranscriptionTask = collection->task;
    m_systemCollection = collection;
}

void TranscriptionCoordinator::startErrorClearing()
{
    QPointer<TranscriptionCoordinator> self(this);
    const auto delay = m_systemErrorDisplayTime;
    // Stored nowhere and never cancelled here; it clears whatever the line holds by then.
    async::startTask([self, delay](async::CancellationToken token) -> QCoro::Task<> {
        co_await async::sleepFor(delay, token);
        if (self)
            self->setTranscriptError(std::nullopt);
    });
}

std::optional<AudioTime> TranscriptionCoordinator::placeOnLine(double& line, bool& anchored, const AudioBuffer& buffer,
                                                              double* start)
{
    const double rate = buffer.format().sampleRate;
    const double duration = rate > 0 ? double(buffer.frameLength()) / rate : 0.0;
    // The first buffer of a stretch ended just now: capture starts a little after the stretch,
    // and after a pause the line goes on where the stretch begins, not where the audio stopped.
    if (m_stretchRunning && !anchored) {
        line = std::max(line, meetingTime() - duration);
        anchored = true;
        qCDebug(lcTranscriptionCoordinator, "%s audio placed from %.2f s of the meeting",
                &line == &m_micLine ? "Microphone" : "System", line);
    }
    *start = line;
    line += duration;
    if (rate <= 0)
        return std::nullopt;
    return AudioTime{std::llround(*start * rate), rate};
}

void TranscriptionCoordinator::appendMicrophoneAudioBuffer(const AudioBufferPtr& buffer)
{
    if (!buffer)
        return;
    // A buffer of no frames marks a new capture stream (a restart on another input device): the
    // time the switch took passed on the meeting's line, so the next buffer is placed by the
    // clock again rather than right after the last one.
    if (buffer->frameLength() == 0) {
        m_micAnchored = false;
        return;
    }
    double start = 0;
    const std::optional<AudioTime> startTime = placeOnLine(m_micLine, m_micAnchored, *buffer, &start);
    // This session's segments come back on the meeting line: no offset for them.
    if (m_micCollection)
        m_micCollection->offset = 0;
    if (m_speechService)
        m_speechService->appendAudioBuffer(buffer, startTime);
}

void TranscriptionCoordinator::appendSystemAudioBuffer(const AudioBufferPtr& buffer)
{
    if (!buffer)
        return;
    double start = 0;
    const std::optional<AudioTime> startTime = placeOnLine(m_systemLine, m_systemAnchored, *buffer, &start);
    if (m_systemCollection && m_systemCollection->starting) {
        Collection& c = *m_systemCollection;
        const double rate = buffer->format().sampleRate;
        c.held.emplace_back(buffer, startTime);
        c.heldSeconds += rate > 0 ? double(buffer->frameLength()) / rate : 0.0;
        while (c.heldSeconds > kMaxHeldSystemSeconds && c.held.size() > 1) {
            const AudioBuffer& oldest = *c.held.front().first;
            const double oldestRate = oldest.format().sampleRate;
            c.heldSeconds -= oldestRate > 0 ? double(oldest.frameLength()) / oldestRate : 0.0;
            c.held.pop_front();
        }
    } else if (m_speechService) {
        m_speechService->appendSystemAudioBuffer(buffer, startTime);
    }

    if (!buffer->hasFloatChannelData() || !m_diarizationService)
        return;
    const std::uint32_t frames = buffer->frameLength();
    if (frames == 0)
        return;
    DiarizationSampleBuffer& samples = m_diarizationService->accumulatedSamples;
    // Silence where system audio was missing keeps the diarization ranges on the meeting line.
    // (A gap of a sample or two is rounding between back-to-back buffers, not missing audio.)
    const auto position = std::llround((start - m_diarizationBase) * double(m_diarizationService->sampleRate));
    if (position > 0 && std::size_t(position) > samples.size() + kRoundingSamples)
        samples.padTo(std::size_t(position));
    const std::vector<float> channel0 = buffer->channelSamples(0);
    samples.append(std::span(channel0).first(std::min<std::size_t>(frames, channel0.size())));
}

QCoro::Task<void> TranscriptionCoordinator::prepareDiarization()
{
    QPointer<SpeakerDiarizationService> service = m_diarizationService;
    if (!service)
        co_return;
    std::exception_ptr failure;
    try {
        co_await service->loadModels();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcTranscriptionCoordinator, "Speaker diarization model loading failed (non-fatal): %s",
                   qUtf8Printable(describe(failure)));
}

void TranscriptionCoordinator::startDiarization()
{
    retireDiarizationTask();
    QPointer<TranscriptionCoordinator> self(this);
    const auto interval = m_diarizationInterval;
    m_diarizationTask = async::startTask([self, interval](async::CancellationToken token) -> QCoro::Task<> {
        for (;;) {
            co_await async::sleepFor(interval, token);
            if (token.isCancelled() || !self)
                co_return;
            QPointer<SpeakerDiarizationService> diarization = self->m_diarizationService;
            if (!diarization || !diarization->isModelLoaded
                || qsizetype(diarization->accumulatedSamples.size()) < kFewestSamplesForPass)
                continue;
            std::exception_ptr failure;
            QList<Range> ranges;
            try {
                ranges = co_await diarization->diarize();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                qCCritical(lcTranscriptionCoordinator, "Diarization pass failed (non-fatal): %s",
                           qUtf8Printable(describe(failure)));
                continue;
            }
            // A loop cancelled during its pass leaves the labelling to whoever cancelled it: a
            // reset has emptied the list, and the final pass covers the same audio and more.
            if (token.isCancelled() || !self)
                co_return;
            self->labelLiveSegments(ranges);
        }
    });
}

template <typename Segments>
void TranscriptionCoordinator::labelSystemSegments(Segments& segments, const QList<Range>& ranges) const
{
    QList<Range> onLine = ranges;
    for (Range& range : onLine) {
        range.startTime += m_diarizationBase;
        range.endTime += m_diarizationBase;
    }
    QList<TranscriptSegment> system;
    QList<std::size_t> positions;
    for (std::size_t i = 0; i < std::size_t(segments.size()); ++i) {
        if (m_systemSegmentIDs.contains(segments[i].id)) {
            system.append(segments[i]);
            positions.append(i);
        }
    }
    SpeakerDiarizationService::assignSpeakers(system, onLine);
    for (qsizetype k = 0; k < system.size(); ++k)
        segments[positions[k]].speaker = system[k].speaker;
}

QList<bool> TranscriptionCoordinator::systemFlags() const
{
    QList<bool> flags;
    flags.reserve(m_liveSegments.size());
    for (const TranscriptSegment& segment : m_liveSegments)
        flags.append(m_systemSegmentIDs.contains(segment.id));
    return flags;
}

void TranscriptionCoordinator::labelLiveSegments(const QList<Range>& ranges)
{
    labelSystemSegments(m_liveSegments, ranges);
    m_liveModel.update(m_liveSegments);
    emit liveSegmentsChanged();

    const QList<std::optional<QString>> shown = LiveSpeakers::shownSpeakers(m_liveSegments, systemFlags());
    m_lastShownSpeaker = shown.isEmpty() ? std::nullopt : shown.constLast();
    QList<TranscriptSegment> relabelled;
    for (qsizetype i = 0; i < m_liveSegments.size(); ++i) {
        const auto told = m_toldSpeakers.find(m_liveSegments.at(i).id);
        if (told == m_toldSpeakers.end() || *told == shown.at(i))
            continue;
        *told = shown.at(i);
        TranscriptSegment segment = m_liveSegments.at(i);
        segment.speaker = shown.at(i);
        relabelled.append(segment);
    }
    if (!relabelled.isEmpty())
        emit segmentsRelabelled(relabelled);
}

QList<TranscriptionCoordinator::CollectionPtr> TranscriptionCoordinator::takeCollections()
{
    QList<CollectionPtr> taken;
    m_transcriptionTask.cancel();
    m_transcriptionTask = {};
    if (m_micCollection)
        taken << std::exchange(m_micCollection, nullptr);
    m_systemTranscriptionTask.cancel();
    m_systemTranscriptionTask = {};
    if (m_systemCollection)
        taken << std::exchange(m_systemCollection, nullptr);
    return taken;
}

QCoro::Task<void> TranscriptionCoordinator::drain(QList<CollectionPtr> collections)
{
    QPointer<TranscriptionCoordinator> self(this);
    for (const CollectionPtr& collection : collections) {
        // A task still inside the back-end's system-audio start has no stream to drain, and
        // that start may take long or never return: it is left to discard what it gets.
        if (!collection->stream)
            continue;
        // Once the cancelled task has left its wait, what the back-end sent while stopping is
        // still in the stream.
        co_await collection->task.waitFinished();
        if (!self)
            co_return;
        if (!collection->stream)
            continue;
        const TranscriptSegmentStream stream = *collection->stream;
        while (stream.bufferedCount() > 0) {
            auto segment = co_await stream.next();  // ready at once: values are buffered
            if (!segment || !self)
                break;
            self->appendLiveSegment(*collection, std::move(*segment));
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> TranscriptionCoordinator::waitForRetiredPasses()
{
    const QList<async::TaskHandle<>> retired = m_retiredDiarizationTasks;
    for (const async::TaskHandle<>& task : retired)
        co_await task.waitFinished();
}

std::vector<TranscriptSegment> TranscriptionCoordinator::meetingSegments(const std::vector<TranscriptSegment>& backendSegments) const
{
    std::vector<TranscriptSegment> segments(m_liveSegments.begin(), m_liveSegments.end());
    QSet<QUuid> known;
    for (const TranscriptSegment& s : m_liveSegments)
        known.insert(s.id);
    // Anything the back-end kept without delivering it: kept rather than lost.
    for (const TranscriptSegment& s : backendSegments) {
        if (!known.contains(s.id))
            segments.push_back(s);
    }
    return segments;
}

std::optional<Transcript> TranscriptionCoordinator::currentTranscript() const
{
    std::optional<Transcript> current = m_speechService ? m_speechService->currentTranscript() : std::nullopt;
    if (current) {
        current->segments = meetingSegments(current->segments);
        return current;
    }
    return transcriptOfLiveSegments();
}

std::optional<Transcript> TranscriptionCoordinator::transcriptOfLiveSegments() const
{
    if (m_liveSegments.isEmpty() || !m_meetingID)
        return std::nullopt;
    return Transcript{Uuid::create(), *m_meetingID, meetingSegments({}),
                      m_language.value_or(QLocale::system().bcp47Name()), Instant::now()};
}

QCoro::Task<std::optional<Transcript>> TranscriptionCoordinator::stopTranscription()
{
    QPointer<TranscriptionCoordinator> self(this);
    const QList<CollectionPtr> collections = takeCollections();
    endStretch();

    QPointer<SpeechServiceProtocol> service = m_speechService;
    if (service) {
        try {
            co_await service->stopSystemTranscription();
        } catch (...) {
            qCWarning(lcTranscriptionCoordinator, "Stopping system-audio recognition failed: %s",
                      qUtf8Printable(describe(std::current_exception())));
        }
    }
    std::optional<Transcript> result = co_await stopRecognition(service);
    if (!self)
        co_return result;
    co_await drain(collections);
    if (!self)
        co_return result;

    if (result) {
        m_meetingID = result->meetingID;
        m_language = result->language;
        result->segments = meetingSegments(result->segments);
        co_return result;
    }
    // Paused and never resumed: the back-end holds nothing, the meeting does.
    co_return transcriptOfLiveSegments();
}

QCoro::Task<std::optional<Transcript>> TranscriptionCoordinator::applyFinalDiarization(std::optional<Transcript> transcript)
{
    QPointer<TranscriptionCoordinator> self(this);
    retireDiarizationTask();
    // A periodic pass still running would otherwise share the engine with this one.
    co_await waitForRetiredPasses();
    if (!self)
        co_return std::nullopt;

    QPointer<SpeakerDiarizationService> diarization = m_diarizationService;
    if (!diarization || !diarization->isModelLoaded
        || qsizetype(diarization->accumulatedSamples.size()) < kFewestSamplesForPass) {
        clearDiarizationBuffer();
        co_return std::nullopt;
    }

    std::exception_ptr failure;
    QList<Range> ranges;
    try {
        ranges = co_await diarization->diarize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        qCCritical(lcTranscriptionCoordinator, "Final diarization pass failed (non-fatal): %s",
                   qUtf8Printable(describe(failure)));
        clearDiarizationBuffer();
        co_return std::nullopt;
    }
    labelLiveSegments(ranges);
    std::optional<Transcript> labelled;
    if (transcript) {
        labelled = std::move(transcript);
        labelSystemSegments(labelled->segments, ranges);
    }
    clearDiarizationBuffer();
    co_return labelled;
}

QCoro::Task<void> TranscriptionCoordinator::cancelTranscription()
{
    QPointer<TranscriptionCoordinator> self(this);
    const QList<CollectionPtr> collections = takeCollections();
    retireDiarizationTask();
    endStretch();

    const std::optional<Transcript> discarded = co_await stopRecognition(m_speechService);
    if (!self)
        co_return;
    // The back-end's transcript itself is dropped; its identity serves a later stop that finds
    // no recognition running.
    if (discarded) {
        m_meetingID = discarded->meetingID;
        m_language = discarded->language;
    }
    co_await drain(collections);
}
