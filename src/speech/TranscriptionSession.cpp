#include "speech/TranscriptionSession.h"

#include "platform/media/AudioConverter.h"

#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/sphinx/SphinxRecognizer.h"
#include "speech/SpeechService.h"

#include <QCoroSignal>
#include <QLocale>

#include <chrono>
#include <cmath>

void TranscriptionSession::DeleteLater::operator()(SphinxRecognizer* recognizer) const
{
    recognizer->stop();
    recognizer->disconnect();
    // Inside one of its own signals it must outlive the emission; otherwise it goes at once (its
    // destructor joins the worker, which stops within one slice).
    if (recognizer->isDelivering())
        recognizer->deleteLater();
    else
        delete recognizer;
}

TranscriptionSession::TranscriptionSession(std::optional<QString> speakerLabel) : m_speakerLabel(std::move(speakerLabel))
{
}

TranscriptionSession::~TranscriptionSession() = default;

AudioFormat TranscriptionSession::bestAvailableAudioFormat()
{
    return AudioFormat{double(SphinxRecognizer::kSampleRate), 1, AudioFormat::SampleType::Int16, true};
}

QCoro::Task<std::shared_ptr<TranscriptionSession>> TranscriptionSession::makeSession(std::optional<QString> speakerLabel,
                                                                                    QStringList contextualStrings,
                                                                                    QLocale wanted)
{
    const auto locale = SphinxModel::supportedLocale(wanted);
    if (!locale)
        throw SpeechError::localeNotSupported();

    auto session = std::make_shared<TranscriptionSession>(std::move(speakerLabel));
    // The "transcriber" of this recogniser is the model of the locale.
    session->m_transcriber = SphinxModel::forLocale(*locale);

    if (!session->m_transcriber->isInstalled()) {
        // An installation request exists only for a model that a Debian package provides; there is
        // none for a model folder of unknown origin.
        const QString package = session->m_transcriber->debianPackage;
        if (package.isEmpty())
            throw SpeechError::assetNotInstalled();
        // Installing it needs the package manager with root rights, never done from the app: the
        // installation fails, and its error tells the user what to install.
        const QString message = QStringLiteral("The speech recognition model for %1 is not installed in %2. "
                                               "Install the Debian package %3.")
                                    .arg(*locale, session->m_transcriber->folder, package);
        qCWarning(lcSpeechService, "%s", qUtf8Printable(message));
        throw SpeechPlatformError(message);
    }

    // Contextual strings (the meeting's title as hint words) have no PocketSphinx counterpart:
    // hints would need pronunciations and a changed language model. They are ignored.
    Q_UNUSED(contextualStrings)

    // The analyzer and its unbounded input queue. Priority and model retention have no counterpart
    // either: every session loads its own decoder, on the recogniser's own thread.
    session->m_analyzer.reset(new SphinxRecognizer);
    session->m_inputOpen = true;
    TranscriptionSession* raw = session.get();
    QObject::connect(session->m_analyzer.get(), &SphinxRecognizer::finished, raw, [raw] {
        if (raw->m_analysisEnded)
            return;
        raw->m_analysisEnded = true;
        emit raw->analysisEnded();
    });

    // The recogniser's one input format; it always has one, so noCompatibleAudioFormat cannot arise.
    const AudioFormat format = bestAvailableAudioFormat();

    SphinxRecognizer* analyzer = session->m_analyzer.get();
    analyzer->prepare({*session->m_transcriber, QString::fromLocal8Bit(qgetenv(kGrammarVariable))});
    const QString preparationError = co_await qCoro(analyzer, &SphinxRecognizer::prepared);
    if (!preparationError.isEmpty())
        throw SpeechError::analyzerPreparationFailed(preparationError);

    session->m_analyzerFormat = format;
    session->m_cumulativeSampleCount = 0;
    co_return session;
}

bool TranscriptionSession::formatsMatch(const AudioFormat& a, const AudioFormat& b)
{
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount && a.sampleType == b.sampleType &&
           a.interleaved == b.interleaved;
}

AudioBufferPtr TranscriptionSession::convertBuffer(const AudioBufferPtr& buffer, const AudioFormat& format)
{
    if (!m_converter || !m_converterInputFormat || !(*m_converterInputFormat == buffer->format())) {
        m_converter = AudioConverter::create(buffer->format(), format);
        m_converterInputFormat = buffer->format();
        if (!m_converter)
            return nullptr;
    }
    // Nothing for a capacity of 0 frames or a failed conversion.
    return m_converter->convert(*buffer);
}

void TranscriptionSession::appendBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    if (m_isCleanedUp || !buffer)
        return;
    AudioBufferPtr used = buffer;
    if (m_analyzerFormat && !formatsMatch(buffer->format(), *m_analyzerFormat)) {
        used = convertBuffer(buffer, *m_analyzerFormat);
        if (!used)
            return;
    }
    if (used->frameLength() == 0)
        return;

    std::int64_t startSample = 0;
    if (!startTime) {
        startSample = m_cumulativeSampleCount;
        m_cumulativeSampleCount += used->frameLength();
    } else {
        // Its sample time, expressed at the used buffer's rate.
        startSample = std::llround(double(startTime->sampleTime) * used->format().sampleRate / startTime->sampleRate);
    }

    if (m_inputOpen && m_analyzer && formatsMatch(used->format(), bestAvailableAudioFormat())) {
        const std::int16_t* data = used->int16Data();
        m_analyzer->feed(std::vector<std::int16_t>(data, data + used->frameLength()), startSample);
    }
}

void TranscriptionSession::startResultTask(TranscriptSegmentStream continuation, QPointer<SpeechService> service,
                                           bool publishesVolatileText)
{
    m_activeContinuation = continuation;
    m_service = service;
    m_publishesVolatileText = publishesVolatileText;
    m_resultTaskRunning = true;

    // The task reads the recogniser's results as they are delivered on the main thread.
    if (!m_service || !m_transcriber || !m_analyzer || m_analysisEnded) {
        endResultTask();
        return;
    }
    m_resultConnections << connect(m_analyzer.get(), &SphinxRecognizer::resultReady, this,
                                   &TranscriptionSession::handleResult);
    m_resultConnections << connect(m_analyzer.get(), &SphinxRecognizer::failed, this,
                                   &TranscriptionSession::handleFailure);
    // The results end with the analysis.
    m_resultConnections << connect(this, &TranscriptionSession::analysisEnded, this,
                                   &TranscriptionSession::endResultTask);
}

void TranscriptionSession::handleResult(const SphinxResult& result)
{
    if (!m_service) {
        endResultTask();
        return;
    }
    if (!result.isFinal) {
        if (m_publishesVolatileText)
            m_service->setVolatileText(result.text);
        return;
    }
    if (!result.text.isEmpty()) {
        const TranscriptSegment segment{Uuid::create(), result.text, result.startTime, result.endTime, 1.0,
                                        m_speakerLabel};
        m_service->appendTranscriptSegment(segment);
        if (m_activeContinuation)
            m_activeContinuation->send(segment);
    }
    if (m_publishesVolatileText && m_service)
        m_service->setVolatileText(QString());
}

void TranscriptionSession::handleFailure(const QString& description)
{
    if (m_service)
        m_service->setError(SpeechError::transcriptionFailed(description));
    endResultTask();
}

void TranscriptionSession::endResultTask()
{
    if (!m_resultTaskRunning)
        return;
    for (const auto& connection : std::as_const(m_resultConnections))
        disconnect(connection);
    m_resultConnections.clear();
    m_resultTaskRunning = false;
    emit resultTaskEnded();
}

QCoro::Task<> TranscriptionSession::finish()
{
    // Held until the end: the owner may drop the session while this waits.
    const auto self = shared_from_this();
    if (!m_analyzer) {
        cleanup();
        co_return;
    }
    // The recogniser finalises only once its input has ended, so the input is closed first.
    if (m_inputOpen) {
        m_analyzer->endInput();
        m_inputOpen = false;
    }
    // Finalisation: the recogniser works through its queue and ends the open utterance. Bounded,
    // so that a stuck decoder cannot hold the stop forever.
    if (!m_analysisEnded)
        co_await qCoro(this, &TranscriptionSession::analysisEnded, std::chrono::milliseconds(kFinalizeLimitMs));
    // Results are delivered before the end of the analysis, so the result task has normally seen
    // them all and ended with it; it gets at most 2 seconds more.
    if (m_resultTaskRunning)
        co_await qCoro(this, &TranscriptionSession::resultTaskEnded, std::chrono::milliseconds(kResultWaitMs));
    endResultTask();
    cleanup();
}

void TranscriptionSession::cleanup()
{
    if (m_isCleanedUp)
        return;
    m_isCleanedUp = true;
    if (m_inputOpen) {
        if (m_analyzer)
            m_analyzer->endInput();
        m_inputOpen = false;
    }
    endResultTask();
    if (m_activeContinuation) {
        m_activeContinuation->finish();
        m_activeContinuation.reset();
    }
    m_analyzer.reset();
    m_transcriber.reset();
    m_converter.reset();
    m_converterInputFormat.reset();
    // Releases a finish() that waits for the analysis.
    if (!m_analysisEnded) {
        m_analysisEnded = true;
        emit analysisEnded();
    }
}
