/*
 * Transcribes microphone and system audio with one Whisper recogniser that both sources share. For
 * each source, appendSamples converts buffers to mono floats at kSampleRate and place lays them on
 * a sample time line as runs. cutIfReady then hands chunks, one at a time, to a background task
 * whose transcribeChunk maps the recogniser's segments back onto the line and sends them to that
 * source's stream. A chunk that is followed by more audio keeps an overlap tail, and segments
 * reaching into it are held back and recognised again with the next chunk. committed and doneUntil
 * record what was delivered and what was recognised. finishSource drains all pending audio before
 * a stream ends, and the spoken language is settled once per meeting for both sources.
 */
#include "speech/WhisperSpeechService.h"

#include "platform/async/AwaitFuture.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Instant.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/media/AudioConverter.h"
#include "platform/whisper/WhisperLanguages.h"
#include "speech/SpeechService.h"

#include <QCoroSignal>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString kName = QString::fromLatin1(WhisperSpeechService::kDisplayName);

// Only missing functions are filled in, so a config can supply load or transcribe alone.
WhisperSpeechService::Engine withDefaults(WhisperSpeechService::Engine engine,
                                          const WhisperModelDownloader::Config& downloader)
{
    if (!engine.load) {
        // The downloader config is captured by value. The load gets the folder, the time limit and
        // a stop token, and runs asynchronously.
        engine.load = [downloader](const QString& folder, std::chrono::milliseconds timeLimit, std::stop_token stop) {
            return WhisperRecognizer::loadAsync(QString::fromLatin1(WhisperSpeechService::kModelName), folder, timeLimit,
                                                std::move(stop), downloader);
        };
    }
    if (!engine.transcribe) {
        engine.transcribe = [](const WhisperSpeechService::RecognizerPtr& recognizer, std::vector<float> samples,
                               int languageIndex, std::stop_token stop) {
            WhisperTranscribeOptions options;
            options.languageIndex = languageIndex;
            options.stop = std::move(stop);
            return recognizer->transcribeWithLanguageAsync(std::move(samples), options);
        };
    }
    return engine;
}

}  // namespace

// The continuation is not touched: callers finish or replace it themselves.
void WhisperSpeechService::SourceState::reset()
{
    runs.clear();
    expected.reset();
    committed = 0;
    doneUntil = 0;
    // A chunk of the stretch before belongs to another time line: its words are dropped.
    task.cancel();
    task = {};
    stopping = false;
    converter.reset();
    converterInput.reset();
    refusedFormat.reset();
}

// Counts every held sample, including overlap tails already recognised.
std::size_t WhisperSpeechService::SourceState::pendingCount() const
{
    std::size_t n = 0;
    for (const Run& run : runs)
        n += run.samples.size();
    return n;
}

// Only runs that reach past doneUntil count. A run ending at 24000 with doneUntil at 24000 needs
// nothing.
bool WhisperSpeechService::SourceState::needsRecognition() const
{
    for (const Run& run : runs) {
        if (!run.samples.empty() && run.end() > doneUntil)
            return true;
    }
    return false;
}

WhisperSpeechService::WhisperSpeechService(QObject* parent) : WhisperSpeechService(Config{}, parent) {}

WhisperSpeechService::WhisperSpeechService(Config config, QObject* parent)
    : SpeechServiceBase(parent), m_config(std::move(config))
{
    // The model folder is one of the app's own folders, made by the same rule.
    if (!m_config.downloader.prepareFolder) {
        m_config.downloader.prepareFolder = [](const QString& folder, QString* error) {
            return AppPaths::makePrivateFolder(folder, error);
        };
    }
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

// No application folder gives no model folder, and loadModel then fails.
std::optional<QString> WhisperSpeechService::defaultModelFolder()
{
    const auto app = AppPaths::applicationFolder();
    if (!app)
        return std::nullopt;
    return *app + QStringLiteral("/whisper-models");
}

// Average log probability plus one, clamped to [0, 1]. For example, -0.3 gives 0.7, -1.5 gives 0,
// 0.2 gives 1, and NaN gives 1.
double WhisperSpeechService::confidenceFor(float averageLogProbability)
{
    double c = double(averageLogProbability) + 1.0;
    c = std::isnan(c) ? 1.0 : std::min(c, 1.0);
    return c >= 0.0 ? c : 0.0;
}

QCoro::Task<> WhisperSpeechService::loadModel()
{
    QPointer<WhisperSpeechService> self(this);
    if (m_recognizer)
        co_return;
    if (m_isModelLoading) {
        // The load under way (the launch's preload) is the one this caller wants: it waits for
        // that load and shares its outcome instead of failing or loading a second copy.
        const std::uint64_t load = m_loadNumber;
        // Wakes on each loading change or every 250 ms. It stops once that load ends or a newer
        // load number appears.
        while (self && m_isModelLoading && m_loadNumber == load)
            co_await qCoro(this, &WhisperSpeechService::isModelLoadingChanged, std::chrono::milliseconds(250));
        if (!self)
            throw SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: the service was closed"));
        if (m_recognizer)
            co_return;
        if (m_lastLoadFailure)
            throw *m_lastLoadFailure;
    }
    setModelLoading(true);
    const std::uint64_t load = ++m_loadNumber;
    m_lastLoadFailure.reset();
    // Records the failure only if no later load has started, so callers waiting on this load
    // rethrow its error.
    auto failed = [this, load](SpeechError error) {
        if (m_loadNumber == load)
            m_lastLoadFailure = error;
        return error;
    };

    const QString folder = m_config.modelFolder.isEmpty() ? defaultModelFolder().value_or(QString())
                                                          : m_config.modelFolder;
    if (folder.isEmpty()) {
        const QString description = QStringLiteral("the application folder is unknown");
        qCCritical(lcWhisperSpeechService, "%s initialization failed: %s", qUtf8Printable(kName), qUtf8Printable(description));
        const auto error = failed(SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: ") + description));
        setModelLoading(false);
        throw error;
    }

    // The time limit cancels the load, whatever it is doing (downloading, parsing, warming up).
    const auto limit = m_config.modelLoadTimeout;
    // A new stop source per load. The destructor stops the current one through m_loadStop.
    m_loadStop = std::stop_source();
    std::stop_source stop = m_loadStop;
    // Stops the load only when the full sleep completes. A cancelled sleep, once the load returns,
    // stops nothing.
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
        // m_recognizer is set before setModelLoading(false) wakes the waiters, so they find it and
        // return.
        m_recognizer = result->value();
        setModelLoaded(true);
        qCInfo(lcWhisperSpeechService, "%s model loaded successfully", qUtf8Printable(kName));
        setModelLoading(false);
        co_return;
    }
    // No result, a cancel (the timer firing) or a time-out all get the connection message instead
    // of the error's own text.
    const bool timedOut = !result || result->error()->kind() == WhisperError::Kind::Cancelled ||
                          result->error()->kind() == WhisperError::Kind::TimedOut;
    if (timedOut) {
        qCCritical(lcWhisperSpeechService, "%s model load timed out after %llus", qUtf8Printable(kName),
                   static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        const auto error = failed(SpeechError::engineUnavailable(
            kName + QStringLiteral(" model download timed out. Check your internet connection and try again.")));
        setModelLoading(false);
        throw error;
    }
    const QString description = QString::fromUtf8(result->error()->what());
    qCCritical(lcWhisperSpeechService, "%s initialization failed: %s", qUtf8Printable(kName), qUtf8Printable(description));
    const auto error = failed(SpeechError::engineUnavailable(kName + QStringLiteral(" failed to initialize: ") + description));
    setModelLoading(false);
    throw error;
}

QCoro::Task<std::optional<AudioFormat>> WhisperSpeechService::preferredAudioFormat() { co_return inputFormat(); }

QCoro::Task<TranscriptSegmentStream> WhisperSpeechService::startTranscription(QUuid meetingID,
                                                                              QStringList contextualStrings)
{
    Q_UNUSED(contextualStrings)  // the recogniser takes no vocabulary hints
    QPointer<WhisperSpeechService> self(this);
    // A load failure propagates out of this call, and no stream is made.
    co_await loadModel();
    TranscriptSegmentStream stream;
    if (!self) {
        stream.finish();
        co_return stream;
    }
    m_meetingID = meetingID;
    // The language stays for the meeting, across its pauses; another meeting starts afresh.
    if (m_languageMeeting != meetingID) {
        m_languageMeeting = meetingID;
        m_languageIndex.reset();
    }
    m_transcriptSegments.clear();
    // Only the microphone's line is cleared; system audio keeps its own state.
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
    // Microphone audio counts only while transcribing; system audio is always collected.
    if (!isTranscribing())
        return;
    appendSamples(Source::microphone, buffer, startTime);
}

void WhisperSpeechService::appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    appendSamples(Source::systemAudio, buffer, startTime);
}

void WhisperSpeechService::appendSamples(Source source, const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    // Buffers without float data are dropped without any error.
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
            // Reported once per refused format. Repeats of the same format return silently, and a
            // different refused format reports again.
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
    std::optional<std::int64_t> position;
    // Seconds times the sample rate, so 2.5 s becomes sample 40000 at 16 kHz. Unstamped buffers,
    // or those with a zero rate, follow the previous audio.
    if (startTime && startTime->sampleRate > 0)
        position = std::llround(startTime->seconds() * kSampleRate);
    place(s, std::move(samples), position);
    cutIfReady(source);
}

void WhisperSpeechService::place(SourceState& s, std::vector<float> samples, std::optional<std::int64_t> position)
{
    // Unstamped audio follows what came before (the first at 0).
    const std::int64_t at = position.value_or(s.expected.value_or(0));
    // This is the first audio, or a previous cut left no run, so a new run starts at its own
    // position.
    if (!s.expected || s.runs.empty()) {
        s.runs.push_back(Run{at, std::move(samples)});
        s.expected = s.runs.back().end();
        return;
    }
    const std::int64_t gap = at - *s.expected;
    // Overlap beyond the tolerance. As many leading samples as the overlap are dropped, and the
    // rest is appended at the expected position, not at the stamped one.
    if (gap < -kContiguityTolerance) {
        // Audio for a stretch of the line that is already there: only what is new is kept.
        const std::int64_t repeated = std::min<std::int64_t>(-gap, std::int64_t(samples.size()));
        samples.erase(samples.begin(), samples.begin() + repeated);
        if (samples.empty())
            return;
    } else if (gap > kMaxFilledGap) {
        s.runs.push_back(Run{at, std::move(samples)});
        s.expected = s.runs.back().end();
        return;
    } else if (gap > kContiguityTolerance) {
        // Silence where no audio came (a device switch): the words after it keep their place.
        s.runs.back().samples.insert(s.runs.back().samples.end(), std::size_t(gap), 0.0f);
    }
    // Small jitter within the tolerance either way is absorbed by appending directly.
    Run& last = s.runs.back();
    last.samples.insert(last.samples.end(), samples.begin(), samples.end());
    s.expected = last.end();
}

void WhisperSpeechService::cutIfReady(Source source)
{
    SourceState& s = state(source);
    // One chunk per source at a time. While stopping, finishSource does the cutting instead.
    if (s.stopping || !s.task.isFinished())
        return;
    // A stretch that ended with its kept half second recognised needs nothing more.
    while (s.runs.size() > 1 && s.runs.front().end() <= s.doneUntil)
        s.runs.pop_front();
    if (s.runs.empty())
        return;
    // A complete stretch goes as it is; the open one once it holds a chunk's worth.
    if (s.runs.size() > 1 || std::int64_t(s.runs.front().samples.size()) >= kChunkSampleCount)
        startChunkTask(source, cutChunk(s));
}

WhisperSpeechService::Chunk WhisperSpeechService::cutChunk(SourceState& s)
{
    Chunk chunk;
    // The whole run, kept tail included, goes to the recogniser.
    Run run = std::move(s.runs.front());
    s.runs.pop_front();
    chunk.first = run.first;
    chunk.end = run.end();
    // A stretch followed by another, or cut by a stop, is recognised to its end with nothing
    // kept: no chunk follows it on the same audio.
    chunk.last = !s.runs.empty() || s.stopping;
    if (!chunk.last) {
        const std::int64_t keep = std::min<std::int64_t>(kOverlapSampleCount, std::int64_t(run.samples.size()));
        const std::int64_t keptFrom = chunk.end - keep;
        // runs is empty here, or the chunk would be last. So the tail, from end minus the overlap
        // to end, becomes the single open run that place extends.
        s.runs.push_back(Run{keptFrom, std::vector<float>(run.samples.end() - keep, run.samples.end())});
        // The rewind covers up to kMaxHeldBackSampleCount samples before the kept tail.
        // transcribeChunk can put them back in front of the next run when a held segment begins
        // there.
        const std::int64_t rewindFrom = std::max(chunk.first, chunk.end - kMaxHeldBackSampleCount);
        chunk.rewind.first = rewindFrom;
        chunk.rewind.samples.assign(run.samples.begin() + (rewindFrom - chunk.first),
                                    run.samples.begin() + (keptFrom - chunk.first));
    }
    chunk.samples = std::move(run.samples);
    return chunk;
}

void WhisperSpeechService::startChunkTask(Source source, Chunk chunk)
{
    SourceState& s = state(source);
    QPointer<WhisperSpeechService> self(this);
    // Replaces s.task, which callers only do once the previous task has finished or been drained.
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
    // Copied so the recogniser outlives this await even if the member changes.
    const RecognizerPtr recognizer = m_recognizer;
    const double offset = double(chunk.first) / kSampleRate;
    // May settle the language at once from the locale.
    const int asked = languageToAsk();
    // Remembered so that a result arriving after another meeting began does not set that meeting's
    // language.
    const std::optional<QUuid> meeting = m_languageMeeting;
    const auto result = co_await async::awaitFuture(
        m_config.engine.transcribe(recognizer, std::move(chunk.samples), asked, m_stop.get_token()));
    if (!self || token.isCancelled())
        co_return;  // a cancelled recognition publishes nothing
    // The first window with speech settles the meeting's language (the first source to find one).
    if (result && result->ok() && asked < 0 && result->value().languageSettled && !m_languageIndex &&
        m_languageMeeting == meeting)
        m_languageIndex = result->value().languageIndex;

    SourceState& s = state(source);
    // On failure the chunk's audio, kept tail included, counts as done and is not retried. Audio
    // appended to the tail still forms the next chunk.
    if (!result || !result->ok()) {
        const QString description =
            result ? QString::fromUtf8(result->error()->what()) : QStringLiteral("the recognition was cancelled");
        const QString detail = kName + QStringLiteral(": ") + description;
        qCWarning(lcWhisperSpeechService, "%s chunk recognition failed: %s", qUtf8Printable(kName),
                  qUtf8Printable(description));
        setError(SpeechError::transcriptionFailed(detail));
        s.doneUntil = std::max(s.doneUntil, chunk.end);
        co_return;
    }

    // The chunk's segments on the line; those lying mostly in what was delivered already are
    // the overlap's repetition.
    const double committed = double(s.committed) / kSampleRate;
    std::vector<TranscriptSegment> segments;
    for (const WhisperSegment& segment : result->value().segments) {
        const QString text = QString::fromStdString(segment.text).trimmed();
        if (text.isEmpty())
            continue;
        TranscriptSegment out;
        out.id = Uuid::create();
        out.text = text;
        out.startTime = offset + double(segment.start);
        out.endTime = offset + double(segment.end);
        out.confidence = confidenceFor(segment.avgLogProb);
        // The microphone is the user; the other side's voices are told apart by diarization later.
        if (source == Source::microphone)
            out.speaker = TranscriptSegment::microphoneSpeaker();
        // Segments whose midpoint falls before committed repeat delivered words. With committed at
        // 10.0 s, a segment from 9.6 to 10.6 is kept (midpoint 10.1), while one from 9.2 to 10.2
        // is dropped (midpoint 9.7).
        if ((out.startTime + out.endTime) / 2.0 < committed)
            continue;
        segments.push_back(std::move(out));
    }

    // Segments reaching into the kept half second may end in a cut word: the next chunk begins
    // where they begin and recognises them whole.
    std::size_t deliver = segments.size();
    std::int64_t heldFrom = chunk.end;
    // Holding back needs a rewind and a following run, which here is the tail pushed by cutChunk.
    if (!chunk.last && !chunk.rewind.samples.empty() && !s.runs.empty()) {
        const double tailStart = double(chunk.end - kOverlapSampleCount) / kSampleRate;
        std::size_t k = segments.size();
        // Walks back over the trailing segments that end inside the tail; segments from k on are
        // the ones to hold.
        while (k > 0 && segments[k - 1].endTime > tailStart)
            --k;
        if (k < segments.size()) {
            // The start of the first held segment, in samples on the line, never before the chunk.
            const std::int64_t from = std::max(chunk.first, std::int64_t(std::llround(segments[k].startTime * kSampleRate)));
            Run& next = s.runs.front();
            // The rewind can be used only if it reaches that start and the next run still begins
            // exactly where the rewind ends. Otherwise every segment is delivered.
            if (from >= chunk.rewind.first && next.first == chunk.rewind.end()) {
                deliver = k;
                heldFrom = from;
                // A held segment starting before the tail extends the next run back to that start.
                // If the tail starts at 9.5 s and the segment at 9.0 s, 0.5 s of rewind samples
                // are prepended.
                if (from < next.first) {
                    next.samples.insert(next.samples.begin(), chunk.rewind.samples.begin() + (from - chunk.rewind.first),
                                        chunk.rewind.samples.end());
                    next.first = from;
                }
            }
        }
    }
    // Held audio is not done: doneUntil stops where held segments begin.
    s.doneUntil = std::max(s.doneUntil, std::min(heldFrom, chunk.end));

    for (std::size_t i = 0; i < deliver; ++i) {
        const TranscriptSegment& out = segments[i];
        // committed moves to each delivered segment's end; later chunks filter their repeats
        // against it.
        s.committed = std::max(s.committed, std::int64_t(std::llround(out.endTime * kSampleRate)));
        m_transcriptSegments.push_back(out);
        if (s.continuation)
            s.continuation->send(out);
        // Replaced just below by the held-back text, which is empty when nothing is held.
        if (source == Source::microphone)
            setVolatileText(out.text);
    }
    if (source == Source::microphone) {
        // What is held back shows as not yet final.
        QStringList held;
        for (std::size_t i = deliver; i < segments.size(); ++i)
            held << segments[i].text;
        setVolatileText(held.join(QLatin1Char(' ')));
    }
}

QCoro::Task<> WhisperSpeechService::finishSource(Source source)
{
    QPointer<WhisperSpeechService> self(this);
    SourceState& s = state(source);
    // Blocks cutIfReady, and makes cutChunk mark chunks as last so no tail is kept.
    s.stopping = true;
    for (;;) {
        // The chunk in work finishes first: its samples are no longer pending, so cancelling it
        // would lose them, and its words come before those of the rest.
        if (!s.task.isFinished()) {
            // A copy is awaited, since s.task can be reassigned, for example by reset(), while
            // this waits.
            auto task = s.task;
            co_await task.waitFinished();
            if (!self)
                co_return;
            continue;
        }
        // Everything still pending, samples that came during the wait included, stretch by
        // stretch. Samples that lie wholly in a recognised overlap need nothing more.
        if (s.needsRecognition()) {
            // Drops runs that are fully recognised; since recognition is still needed, a run
            // remains to cut.
            while (!s.runs.empty() && s.runs.front().end() <= s.doneUntil)
                s.runs.pop_front();
            startChunkTask(source, cutChunk(s));
            continue;
        }
        break;
    }
    // Only recognised overlap remains. stopping is cleared so new audio is chunked again
    // afterwards.
    s.runs.clear();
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
    // Microphone segments are appended before the system's remaining ones, and buildTranscript
    // keeps that delivery order.
    co_await finishSource(Source::microphone);
    if (!self)
        co_return std::nullopt;
    // System audio is drained and its stream ended here too, even if stopSystemTranscription was
    // not called.
    co_await finishSource(Source::systemAudio);
    if (!self)
        co_return std::nullopt;
    auto transcript = buildTranscript();

    // The language and its meeting are kept, so restarting the same meeting reuses the language.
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
    // No meeting or no segments gives no transcript. An unsettled language falls back to the
    // user's locale.
    if (!m_meetingID || m_transcriptSegments.empty())
        return std::nullopt;
    const QString language = languageCode();
    return Transcript{Uuid::create(), *m_meetingID, m_transcriptSegments,
                      language.isEmpty() ? QLocale().bcp47Name() : language, Instant::now()};
}

int WhisperSpeechService::languageToAsk()
{
    // A model that is not multilingual, or no model, always gets 0.
    if (!m_recognizer || !m_recognizer->model().isMultilingual())
        return 0;
    if (m_languageIndex)
        return *m_languageIndex;
    // The locale's language, if the model knows it, settles the meeting's language at once.
    const int fromLocale = whisperLanguageIndex(QLocale().name().toStdString());
    if (fromLocale >= 0 && fromLocale < m_recognizer->model().vocabulary().languageCount()) {
        m_languageIndex = fromLocale;
        return fromLocale;
    }
    // -1 leaves the language to the recogniser. transcribeChunk stores the one it settles on.
    return -1;
}

QString WhisperSpeechService::languageCode() const
{
    // A model that is not multilingual is reported as English; otherwise the code stays empty
    // until the language is settled.
    if (m_recognizer && !m_recognizer->model().isMultilingual())
        return QStringLiteral("en");
    if (!m_languageIndex)
        return {};
    return QString::fromLatin1(whisperLanguageCode(*m_languageIndex).data(), qsizetype(whisperLanguageCode(*m_languageIndex).size()));
}

std::optional<Transcript> WhisperSpeechService::currentTranscript() const { return buildTranscript(); }

void WhisperSpeechService::updateAudioLevel(const AudioBufferPtr& buffer)
{
    // A null buffer resets the level to zero.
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
    // Also wakes the callers waiting in loadModel for a load under way.
    emit isModelLoadingChanged(m_isModelLoading);
    emit changed();
}
