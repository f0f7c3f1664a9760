#include "speech/WhisperSpeechService.h"

#include "platform/async/AwaitFuture.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Instant.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/media/AudioConverter.h"
#include "speech/SpeechService.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QString kName = QString::fromLatin1(WhisperSpeechService::kDisplayName);

WhisperSpeechService::Engine withDefaults(WhisperSpeechService::Engine engine,
                                          const WhisperModelDownloader::Config& downloader)
{
    if (!engine.load) {
        engine.load = [downloader](const QString& folder, std::chrono::milliseconds timeLimit, std::stop_token stop) {
            return WhisperRecognizer::loadAsync(QString::fromLatin1(WhisperSpeechService::kModelName), folder, timeLimit,
                                                std::move(stop), downloader);
        };
    }
    if (!engine.transcribe) {
        engine.transcribe = [](const WhisperSpeechService::RecognizerPtr& recognizer, std::vector<float> samples,
                               std::stop_token stop) {
            WhisperTranscribeOptions options;
            options.stop = std::move(stop);
            return recognizer->transcribeAsync(std::move(samples), options);
        };
    }
    return engine;
}

}  // namespace

void WhisperSpeechService::SourceState::reset()
{
    samples.clear();
    firstSample = 0;
    coveredUntil = 0;
    // A chunk of the stretch before belongs to another time line: its words are dropped.
    task.cancel();
    task = {};
    stopping = false;
    converter.reset();
    converterInput.reset();
    refusedFormat.reset();
}

WhisperSpeechService::WhisperSpeechService(QObject* parent) : WhisperSpeechService(Config{}, parent) {}

WhisperSpeechService::WhisperSpeechService(Config config, QObject* parent)
    : SpeechServiceBase(parent), m_config(std::move(config))
{
    m_config.engine = withDefaults(std::move(m_config.engine), m_config.downloader);
}

WhisperSpeechService::~WhisperSpeechService()
{
    // The engine's work ends early; the tasks find the service gone and publish nothing.
    m_stop.request_stop();
    m_loadStop.request_stop();
    m_loadTimer.cancel();
    m_mic.task.cancel();
    m_system.task.cancel();
    // A reader must not wait for good on a stream that nothing will feed.
    for (SourceState* s : {&m_mic, &m_system}) {
        if (s->continuation)
            s->continuation->finish();
    }
}

std::optional<QString> WhisperSpeechService::defaultModelFolder()
{
    const auto app = AppPaths::applicationFolder();
    if (!app)
        return std::nullopt;
    return *app + QStringLiteral("/whisper-models");
}

double WhisperSpeechService::confidenceFor(float averageLogProbability)
{
    double c = double(averageLogProbability) + 1.0;
    c = std::isnan(c) ? 1.0 : std::min(c, 1.0);
    return c >= 0.0 ? c : 0.0;
}

QCoro::Task<> WhisperSpeechService::loadModel()
{
    if (m_recognizer)
        co_return;
    if (m_isModelLoading)
        throw SpeechError::engineUnavailable(kName + QStringLiteral(" model is already loading. Please wait."));
    setModelLoading(true);

    QPointer<WhisperSpeechService> self(this);
    const QString folder = m_config.modelFolder.isEmpty() ? defaultModelFolder().value_or(QString())
                                                          : m_config.modelFolder;
    if (folder.isEmpty()) {
        const QString description = QStringLiteral("the application folder is unknown");
        qCCritical(lcWhisperSpeechService, "%s initialization failed: %s", qUtf8Printable(kName), qUtf8Printable(description));
        setModelLoading(false);
        throw SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: ") + description);
    }

    // The time limit cancels the load, whatever it is doing (downloading, parsing, warming up).
    const auto limit = m_config.modelLoadTimeout;
    m_loadStop = std::stop_source();
    std::stop_source stop = m_loadStop;
    m_loadTimer = async::startTask([stop, limit](async::CancellationToken token) mutable -> QCoro::Task<> {
        if (co_await async::sleepFor(limit, token))
            stop.request_stop();
    });
    auto timer = m_loadTimer;

    const auto result = co_await async::awaitFuture(m_config.engine.load(folder, limit, stop.get_token()));
    timer.cancel();
    if (!self)
        throw SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: the service was closed"));

    if (result && result->ok()) {
        m_recognizer = result->value();
        setModelLoaded(true);
        qCInfo(lcWhisperSpeechService, "%s model loaded successfully", qUtf8Printable(kName));
        setModelLoading(false);
        co_return;
    }
    const bool timedOut = !result || result->error()->kind() == WhisperError::Kind::Cancelled ||
                          result->error()->kind() == WhisperError::Kind::TimedOut;
    setModelLoading(false);
    if (timedOut) {
        qCCritical(lcWhisperSpeechService, "%s model load timed out after %llus", qUtf8Printable(kName),
                   static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        throw SpeechError::engineUnavailable(
            kName + QStringLiteral(" model download timed out. Check your internet connection and try again."));
    }
    const QString description = QString::fromUtf8(result->error()->what());
    qCCritical(lcWhisperSpeechService, "%s initialization failed: %s", qUtf8Printable(kName), qUtf8Printable(description));
    throw SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: ") + description);
}

QCoro::Task<std::optional<AudioFormat>> WhisperSpeechService::preferredAudioFormat() { co_return inputFormat(); }

QCoro::Task<TranscriptSegmentStream> WhisperSpeechService::startTranscription(QUuid meetingID,
                                                                              QStringList contextualStrings)
{
    Q_UNUSED(contextualStrings)  // the recogniser takes no vocabulary hints
    QPointer<WhisperSpeechService> self(this);
    co_await loadModel();
    TranscriptSegmentStream stream;
    if (!self) {
        stream.finish();
        co_return stream;
    }
    m_meetingID = meetingID;
    m_transcriptSegments.clear();
    m_mic.reset();
    setVolatileText(QString());
    setTranscribing(true);
    setAudioLevel(0.0f);
    setError(std::nullopt);
    m_recordingStartTime = Instant::now();
    // An earlier stream would never be fed again: end it so that its reader is not left waiting.
    if (m_mic.continuation)
        m_mic.continuation->finish();
    m_mic.continuation = stream;
    co_return stream;
}

QCoro::Task<TranscriptSegmentStream> WhisperSpeechService::startSystemTranscription(QUuid meetingID)
{
    Q_UNUSED(meetingID)
    QPointer<WhisperSpeechService> self(this);
    co_await loadModel();
    TranscriptSegmentStream stream;
    if (!self) {
        stream.finish();
        co_return stream;
    }
    // System audio is collected at all times; what came before this start is stale.
    m_system.reset();
    if (m_system.continuation)
        m_system.continuation->finish();
    m_system.continuation = stream;
    co_return stream;
}

void WhisperSpeechService::appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    Q_UNUSED(startTime)  // the time line counts the samples themselves
    if (!isTranscribing())
        return;
    appendSamples(Source::microphone, buffer);
}

void WhisperSpeechService::appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    Q_UNUSED(startTime)
    appendSamples(Source::systemAudio, buffer);
}

void WhisperSpeechService::appendSamples(Source source, const AudioBufferPtr& buffer)
{
    if (!buffer || !buffer->hasFloatChannelData() || buffer->frameLength() == 0)
        return;
    SourceState& s = state(source);

    std::vector<float> samples;
    if (buffer->format().sampleRate == kSampleRate) {
        samples = buffer->channelSamples(0);  // other channels are ignored
    } else {
        // Samples at another rate would be read as 16 kHz and recognised as garbage: resample.
        if (!s.converter || !s.converterInput || !(*s.converterInput == buffer->format())) {
            s.converterInput = buffer->format();
            s.converter = AudioConverter::create(buffer->format(), inputFormat());
        }
        if (!s.converter) {
            if (!(s.refusedFormat && *s.refusedFormat == buffer->format())) {
                s.refusedFormat = buffer->format();
                const QString detail = kName + QStringLiteral(": audio in the format %1 cannot be converted to 16 kHz mono")
                                                   .arg(buffer->format().description());
                qCWarning(lcWhisperSpeechService, "%s", qUtf8Printable(detail));
                setError(SpeechError::transcriptionFailed(detail));
            }
            return;
        }
        const auto converted = s.converter->convert(*buffer);
        if (!converted || converted->frameLength() == 0)
            return;
        const float* data = converted->floatPlane(0);
        samples.assign(data, data + converted->frameLength());
    }
    s.samples.insert(s.samples.end(), samples.begin(), samples.end());

    if (!s.stopping && std::int64_t(s.samples.size()) >= kChunkSampleCount && s.task.isFinished())
        startChunkTask(source);
}

WhisperSpeechService::Chunk WhisperSpeechService::cutChunk(SourceState& s, bool keepOverlap)
{
    Chunk chunk;
    chunk.firstSample = s.firstSample;
    chunk.coveredUntil = s.coveredUntil;
    chunk.samples = std::move(s.samples);
    s.samples = {};
    const std::int64_t end = chunk.firstSample + std::int64_t(chunk.samples.size());
    s.coveredUntil = end;
    const std::int64_t keep = keepOverlap ? std::min<std::int64_t>(kOverlapSampleCount, std::int64_t(chunk.samples.size())) : 0;
    s.samples.assign(chunk.samples.end() - keep, chunk.samples.end());
    s.firstSample = end - keep;
    return chunk;
}

void WhisperSpeechService::startChunkTask(Source source)
{
    SourceState& s = state(source);
    Chunk chunk = cutChunk(s, !s.stopping);
    QPointer<WhisperSpeechService> self(this);
    s.task = async::startTask([self, chunk = std::move(chunk), source](async::CancellationToken token) mutable
                              -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->transcribeChunk(std::move(chunk), source, token);
    });
}

QCoro::Task<> WhisperSpeechService::transcribeChunk(Chunk chunk, Source source, async::CancellationToken token)
{
    if (!m_recognizer || token.isCancelled())
        co_return;
    QPointer<WhisperSpeechService> self(this);
    const RecognizerPtr recognizer = m_recognizer;
    const double offset = double(chunk.firstSample) / kSampleRate;
    const double covered = double(chunk.coveredUntil) / kSampleRate;
    const auto result =
        co_await async::awaitFuture(m_config.engine.transcribe(recognizer, std::move(chunk.samples), m_stop.get_token()));
    if (!self || token.isCancelled())
        co_return;  // a cancelled recognition publishes nothing

    if (!result || !result->ok()) {
        const QString description =
            result ? QString::fromUtf8(result->error()->what()) : QStringLiteral("the recognition was cancelled");
        const QString detail = kName + QStringLiteral(": ") + description;
        qCWarning(lcWhisperSpeechService, "%s chunk recognition failed: %s", qUtf8Printable(kName),
                  qUtf8Printable(description));
        setError(SpeechError::transcriptionFailed(detail));
        co_return;
    }

    SourceState& s = state(source);
    for (const WhisperSegment& segment : result->value()) {
        const QString text = QString::fromStdString(segment.text).trimmed();
        if (text.isEmpty())
            continue;
        TranscriptSegment out;
        out.id = Uuid::create();
        out.text = text;
        out.startTime = offset + double(segment.start);
        out.endTime = offset + double(segment.end);
        out.confidence = confidenceFor(segment.avgLogProb);
        // Wholly inside the half second the chunk before ended with: delivered with that chunk.
        if (out.endTime <= covered + 1e-6)
            continue;
        m_transcriptSegments.push_back(out);
        if (s.continuation)
            s.continuation->send(out);
        if (source == Source::microphone)
            setVolatileText(out.text);
    }
    if (source == Source::microphone)
        setVolatileText(QString());
}

QCoro::Task<> WhisperSpeechService::finishSource(Source source)
{
    QPointer<WhisperSpeechService> self(this);
    SourceState& s = state(source);
    s.stopping = true;
    bool flushed = false;
    for (;;) {
        // The chunk in work finishes first: its samples are no longer pending, so cancelling it
        // would lose them, and its words come before those of the rest.
        if (!s.task.isFinished()) {
            auto task = s.task;
            co_await task.waitFinished();
            if (!self)
                co_return;
            continue;
        }
        // Everything still pending, samples that came during the wait included. Samples that lie
        // wholly in the overlap were recognised with the chunk before.
        const std::int64_t end = s.firstSample + std::int64_t(s.samples.size());
        if (!flushed && !s.samples.empty() && end > s.coveredUntil) {
            flushed = true;
            startChunkTask(source);
            continue;
        }
        break;
    }
    s.samples.clear();
    s.firstSample = s.coveredUntil;
    s.task = {};
    s.stopping = false;
    if (s.continuation) {
        s.continuation->finish();
        s.continuation.reset();
    }
}

QCoro::Task<> WhisperSpeechService::stopSystemTranscription() { co_await finishSource(Source::systemAudio); }

QCoro::Task<std::optional<Transcript>> WhisperSpeechService::stopTranscription()
{
    QPointer<WhisperSpeechService> self(this);
    co_await finishSource(Source::microphone);
    if (!self)
        co_return std::nullopt;
    co_await finishSource(Source::systemAudio);
    if (!self)
        co_return std::nullopt;
    auto transcript = buildTranscript();

    m_meetingID.reset();
    m_transcriptSegments.clear();
    m_mic.reset();
    m_system.reset();
    setTranscribing(false);
    setAudioLevel(0.0f);
    setVolatileText(QString());
    m_recordingStartTime.reset();
    co_return transcript;
}

std::optional<Transcript> WhisperSpeechService::buildTranscript() const
{
    if (!m_meetingID || m_transcriptSegments.empty())
        return std::nullopt;
    return Transcript{Uuid::create(), *m_meetingID, m_transcriptSegments, QLocale().bcp47Name(), Instant::now()};
}

std::optional<Transcript> WhisperSpeechService::currentTranscript() const { return buildTranscript(); }

void WhisperSpeechService::updateAudioLevel(const AudioBufferPtr& buffer)
{
    setAudioLevel(buffer ? SpeechService::calculateAudioLevel(*buffer) : 0.0f);
}

void WhisperSpeechService::setModelLoaded(bool value)
{
    m_isModelLoaded = value;
    emit isModelLoadedChanged(m_isModelLoaded);
    emit changed();
}

void WhisperSpeechService::setModelLoading(bool value)
{
    m_isModelLoading = value;
    emit isModelLoadingChanged(m_isModelLoading);
    emit changed();
}
