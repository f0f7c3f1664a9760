#include "speech/CompositeSpeechService.h"

#include "platform/async/QueuedCall.h"
#include "speech/SpeechService.h"
#include "speech/TranscriptionBackendAvailability.h"
#include "speech/WhisperSpeechService.h"

namespace {

CompositeSpeechService::Dependencies withDefaults(CompositeSpeechService::Dependencies d)
{
    if (!d.makeAppleSpeechService)
        d.makeAppleSpeechService = [] { return std::make_unique<SpeechService>(); };
    if (!d.makeWhisperService)
        d.makeWhisperService = [] { return std::make_unique<WhisperSpeechService>(); };
    if (!d.isAppleSpeechAvailable)
        d.isAppleSpeechAvailable = [] { return TranscriptionBackends::isAppleSpeechAvailable(); };
    return d;
}

}  // namespace

CompositeSpeechService::CompositeSpeechService(std::optional<TranscriptionBackend> forcedBackend, QObject* parent)
    : CompositeSpeechService(forcedBackend, Dependencies{}, parent)
{
}

CompositeSpeechService::CompositeSpeechService(std::optional<TranscriptionBackend> forcedBackend,
                                               Dependencies dependencies, QObject* parent)
    : SpeechServiceBase(parent), m_forcedBackend(forcedBackend), m_dependencies(withDefaults(std::move(dependencies)))
{
}

CompositeSpeechService::~CompositeSpeechService() { unbind(); }

QCoro::Task<> CompositeSpeechService::configure(TranscriptionBackendSetting setting)
{
    QPointer<CompositeSpeechService> self(this);
    TranscriptionBackend backend = TranscriptionBackend::whisper;
    if (m_forcedBackend) {
        backend = *m_forcedBackend;
    } else {
        switch (setting) {
        case TranscriptionBackendSetting::automatic: {
            const bool available = co_await m_dependencies.isAppleSpeechAvailable();
            if (!self)
                co_return;
            backend = available ? TranscriptionBackend::appleIntelligence : TranscriptionBackend::whisper;
            break;
        }
        case TranscriptionBackendSetting::appleIntelligence:
            backend = TranscriptionBackend::appleIntelligence;
            break;
        case TranscriptionBackendSetting::whisper:
            backend = TranscriptionBackend::whisper;
            break;
        }
    }
    m_activeBackend = backend;
    installBackend(backend);
}

void CompositeSpeechService::installBackend(TranscriptionBackend backend)
{
    unbind();
    // The instance replaced here is dropped; a recognition it still runs is not stopped (the
    // meeting start stops any recording before it configures).
    SpeechServiceProtocol* service = nullptr;
    if (backend == TranscriptionBackend::appleIntelligence) {
        m_appleSpeechService = m_dependencies.makeAppleSpeechService();
        service = m_appleSpeechService.get();
    } else {
        m_whisperSpeechService = m_dependencies.makeWhisperService();
        service = m_whisperSpeechService.get();
    }
    m_activeService = service;
    if (service)
        bindToService(service);
}

void CompositeSpeechService::unbind()
{
    ++m_binding;
    for (const auto& connection : m_bindings)
        QObject::disconnect(connection);
    m_bindings.clear();
}

void CompositeSpeechService::bindToService(SpeechServiceProtocol* service)
{
    const std::uint64_t binding = m_binding;
    // Each value reaches this object on a later turn of the main loop; a value queued for a
    // back-end that has been replaced meanwhile is dropped.
    m_bindings.push_back(service->volatileTextPublisher().subscribe(this, [this, binding](const QString& text) {
        async::queuedCall(this, [this, binding, text] {
            if (binding == m_binding)
                setVolatileText(text);
        });
    }));
    m_bindings.push_back(
        service->errorPublisher().subscribe(this, [this, binding](const std::optional<SpeechError>& error) {
            async::queuedCall(this, [this, binding, error] {
                if (binding == m_binding)
                    setError(error);
            });
        }));
    QPointer<SpeechServiceProtocol> inner(service);
    m_bindings.push_back(connect(service, &SpeechServiceProtocol::changed, this, [this, binding, inner] {
        async::queuedCall(this, [this, binding, inner] {
            if (!inner || binding != m_binding)
                return;
            setTranscribing(inner->isTranscribing());
            setAudioLevel(inner->audioLevel());
        });
    }));
}

QCoro::Task<> CompositeSpeechService::preloadWhisperModel()
{
    if (m_activeBackend != TranscriptionBackend::whisper || !m_whisperSpeechService)
        co_return;
    QPointer<WhisperSpeechService> whisper(m_whisperSpeechService.get());
    if (whisper->isModelLoaded() || whisper->isModelLoading())
        co_return;
    QPointer<CompositeSpeechService> self(this);
    std::optional<SpeechError> failure;
    try {
        co_await whisper->loadModel();
    } catch (const SpeechError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = SpeechError::engineUnavailable(QString::fromUtf8(e.what()));
    }
    // A load of an instance replaced meanwhile is of no concern any more.
    if (failure && self && whisper && m_whisperSpeechService.get() == whisper)
        setError(failure);
}

QCoro::Task<> CompositeSpeechService::ensureInstalled()
{
    if (m_activeService)
        co_return;
    QPointer<CompositeSpeechService> self(this);
    TranscriptionBackend backend = TranscriptionBackend::whisper;
    if (m_forcedBackend) {
        backend = *m_forcedBackend;
    } else {
        // The automatic rule, whatever the stored setting says.
        const bool available = co_await m_dependencies.isAppleSpeechAvailable();
        if (!self)
            throw SpeechError::engineUnavailable(QString::fromLatin1(kNoBackendDetail));
        backend = available ? TranscriptionBackend::appleIntelligence : TranscriptionBackend::whisper;
    }
    if (!m_activeService) {
        m_activeBackend = backend;
        installBackend(backend);
    }
    if (!m_activeService)
        throw SpeechError::engineUnavailable(QString::fromLatin1(kNoBackendDetail));
}

QCoro::Task<std::optional<AudioFormat>> CompositeSpeechService::preferredAudioFormat()
{
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    if (!inner)
        co_return std::nullopt;
    co_return co_await inner->preferredAudioFormat();
}

QCoro::Task<TranscriptSegmentStream> CompositeSpeechService::startTranscription(QUuid meetingID,
                                                                                QStringList contextualStrings)
{
    co_await ensureInstalled();
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    co_return co_await inner->startTranscription(meetingID, contextualStrings);
}

void CompositeSpeechService::appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    if (m_activeService)
        m_activeService->appendAudioBuffer(buffer, startTime);
}

void CompositeSpeechService::updateAudioLevel(const AudioBufferPtr& buffer)
{
    if (m_activeService)
        m_activeService->updateAudioLevel(buffer);
}

QCoro::Task<TranscriptSegmentStream> CompositeSpeechService::startSystemTranscription(QUuid meetingID)
{
    co_await ensureInstalled();
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    co_return co_await inner->startSystemTranscription(meetingID);
}

void CompositeSpeechService::appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime)
{
    if (m_activeService)
        m_activeService->appendSystemAudioBuffer(buffer, startTime);
}

QCoro::Task<> CompositeSpeechService::stopSystemTranscription()
{
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    if (inner)
        co_await inner->stopSystemTranscription();
}

QCoro::Task<std::optional<Transcript>> CompositeSpeechService::stopTranscription()
{
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    if (!inner)
        co_return std::nullopt;
    co_return co_await inner->stopTranscription();
}

std::optional<Transcript> CompositeSpeechService::currentTranscript() const
{
    return m_activeService ? m_activeService->currentTranscript() : std::nullopt;
}

