#include "speech/SpeechService.h"

#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"
#include "platform/sphinx/SphinxModel.h"
#include "speech/TranscriptionSession.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

SpeechService::SpeechService(QObject* parent) : SpeechServiceBase(parent) {}

// Dropping the service releases its sessions without finishing them.
SpeechService::~SpeechService() = default;

QCoro::Task<std::optional<AudioFormat>> SpeechService::preferredAudioFormat()
{
    // The locale matters only to find the transcriber; an unsupported one is asked as en-US, and
    // the later start fails with localeNotSupported instead.
    const QString locale = SphinxModel::supportedLocale(recognitionLocale()).value_or(QStringLiteral("en-US"));
    Q_UNUSED(locale)  // every PocketSphinx model here takes the same input format
    co_return TranscriptionSession::bestAvailableAudioFormat();
}

std::optional<SpeechError> SpeechService::unavailable()
{
    // The recogniser and the conversion of the audio for it are opened on first use.
    const auto missing = MissingLibraries::of({LazyLibraryGroup::speechRecognizer, LazyLibraryGroup::audioConversion});
    if (!missing)
        return std::nullopt;
    qCWarning(lcSpeechService, "The speech recogniser's libraries cannot be opened: %s", qUtf8Printable(missing->details()));
    return SpeechError::recognizerUnavailable(missing->installAdvice());
}

QCoro::Task<TranscriptSegmentStream> SpeechService::startTranscription(QUuid meetingID, QStringList contextualStrings)
{
    QPointer<SpeechService> self(this);
    if (const auto error = unavailable()) {
        // Recognition fails as a recogniser that stops at once does: no segments, the error on
        // the line, and the recording it belongs to goes on (and is saved) without a transcript.
        if (m_micSession)
            std::exchange(m_micSession, nullptr)->cleanup();
        m_meetingID = meetingID;
        m_transcriptSegments.clear();
        setVolatileText(QString());
        setAudioLevel(0.0f);
        setError(*error);
        TranscriptSegmentStream stream;
        stream.finish();
        co_return stream;
    }
    // The microphone is the user: its segments carry their label from the start.
    auto session = co_await TranscriptionSession::makeSession(TranscriptSegment::microphoneSpeaker(), contextualStrings,
                                                              recognitionLocale());
    TranscriptSegmentStream stream;
    if (!self) {
        // The service went away while the session was made: nothing will feed this stream.
        session->cleanup();
        stream.finish();
        co_return stream;
    }
    // A session left running would never end its caller's stream: end it first.
    if (m_micSession)
        m_micSession->cleanup();
    m_micSession = session;

    m_meetingID = meetingID;
    m_transcriptSegments.clear();
    setVolatileText(QString());
    setTranscribing(true);
    setAudioLevel(0.0f);

    session->startResultTask(stream, self, true);
    co_return stream;
}

QCoro::Task<TranscriptSegmentStream> SpeechService::startSystemTranscription(QUuid meetingID)
{
    Q_UNUSED(meetingID)
    QPointer<SpeechService> self(this);
    if (unavailable()) {
        // The microphone's start has said so already; the computer's audio goes unrecognised.
        if (m_systemSession)
            std::exchange(m_systemSession, nullptr)->cleanup();
        TranscriptSegmentStream stream;
        stream.finish();
        co_return stream;
    }
    // The other side's voices are told apart by diarization later.
    auto session = co_await TranscriptionSession::makeSession(std::nullopt, {}, recognitionLocale());
    TranscriptSegmentStream stream;
    if (!self) {
        session->cleanup();
        stream.finish();
        co_return stream;
    }
    if (m_systemSession)
        m_systemSession->cleanup();
    m_systemSession = session;
    session->startResultTask(stream, self, false);
    co_return stream;
}

void SpeechService::appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    if (m_micSession)
        m_micSession->appendBuffer(buffer, startTime);
}

void SpeechService::appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    if (m_systemSession)
        m_systemSession->appendBuffer(buffer, startTime);
}

void SpeechService::updateAudioLevel(const AudioBufferPtr& buffer)
{
    setAudioLevel(buffer ? calculateAudioLevel(*buffer) : 0.0f);
}

QCoro::Task<> SpeechService::stopSystemTranscription()
{
    if (auto session = m_systemSession) {
        QPointer<SpeechService> self(this);
        co_await session->finish();
        if (self && m_systemSession == session)
            m_systemSession.reset();
    }
}

QCoro::Task<std::optional<Transcript>> SpeechService::stopTranscription()
{
    QPointer<SpeechService> self(this);
    if (auto session = m_systemSession) {
        co_await session->finish();
        if (!self)
            co_return std::nullopt;
        if (m_systemSession == session)
            m_systemSession.reset();
    }
    if (!m_micSession) {
        resetState();
        co_return std::nullopt;
    }
    auto session = m_micSession;
    co_await session->finish();
    if (!self)
        co_return std::nullopt;
    if (m_micSession == session)
        m_micSession.reset();
    auto transcript = takeFinalTranscript();
    resetState();
    co_return transcript;
}

std::optional<Transcript> SpeechService::buildTranscript() const
{
    if (!m_meetingID || m_transcriptSegments.empty())
        return std::nullopt;
    return Transcript{Uuid::create(), *m_meetingID, m_transcriptSegments, recognitionLocale().bcp47Name(), Instant::now()};
}

std::optional<Transcript> SpeechService::takeFinalTranscript()
{
    auto transcript = buildTranscript();
    if (transcript) {
        m_transcriptSegments.clear();
        m_meetingID.reset();
    }
    return transcript;
}

std::optional<Transcript> SpeechService::currentTranscript() const { return buildTranscript(); }

void SpeechService::resetState()
{
    if (auto session = std::exchange(m_micSession, nullptr))
        session->cleanup();
    if (auto session = std::exchange(m_systemSession, nullptr))
        session->cleanup();
    m_meetingID.reset();
    m_transcriptSegments.clear();
    setTranscribing(false);
    setAudioLevel(0.0f);
    setVolatileText(QString());
}

float SpeechService::calculateAudioLevel(const AudioBuffer& buffer)
{
    if (!buffer.hasFloatChannelData() || buffer.frameLength() == 0)
        return 0.0f;
    const std::vector<float> samples = buffer.channelSamples(0);
    float sum = 0.0f;
    for (float x : samples)
        sum += x * x;
    const float rms = std::sqrt(sum / float(samples.size()));
    return std::min(rms * 14.0f, 1.0f);
}

void SpeechService::appendTranscriptSegment(const TranscriptSegment& segment) { m_transcriptSegments.push_back(segment); }

