#include "speech/CompositeSpeechService.h"

#include "platform/async/AwaitFuture.h"
#include "platform/async/QueuedCall.h"
#include "platform/foundation/Logging.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"
#include "speech/SpeechService.h"
#include "speech/TranscriptionBackendAvailability.h"
#include "speech/WhisperModelDownload.h"
#include "speech/WhisperSpeechService.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// Counts a start or stop under way for as long as it lives.
// (The count outlives the service: a start may still be suspended when the service goes.)
class OperationCount {
public:
    explicit OperationCount(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~OperationCount() { --*m_count; }
    OperationCount(const OperationCount&) = delete;
    OperationCount& operator=(const OperationCount&) = delete;

private:
    std::shared_ptr<int> m_count;
};

CompositeSpeechService::Dependencies withDefaults(CompositeSpeechService::Dependencies d)
{
    if (!d.makeSystemRecognizerService)
        d.makeSystemRecognizerService = [] { return std::make_unique<SpeechService>(); };
    if (!d.makeWhisperService)
        d.makeWhisperService = [] { return std::make_unique<WhisperSpeechService>(); };
    if (!d.isSystemRecognizerAvailable)
        d.isSystemRecognizerAvailable = [] { return TranscriptionBackends::isSystemRecognizerAvailable(); };
    if (!d.isWhisperModelReady)
        d.isWhisperModelReady = [] { return WhisperModelDownload::shared()->checkReady(); };
    if (!d.whisperUnavailable) {
        d.whisperUnavailable = []() -> QCoro::Task<std::optional<QString>> {
            // OpenBLAS starts its thread pool as it opens: not on the main thread.
            const auto advice = co_await async::awaitFuture(QtConcurrent::run([]() -> std::optional<QString> {
                const auto missing =
                    MissingLibraries::of({LazyLibraryGroup::whisperMaths, LazyLibraryGroup::audioConversion});
                if (!missing)
                    return std::nullopt;
                qCWarning(lcWhisperSpeechService, "Whisper's libraries cannot be opened: %s",
                          qUtf8Printable(missing->details()));
                return missing->installAdvice();
            }));
            co_return advice.value_or(std::nullopt);
        };
    }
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
    co_await apply(setting, false);
}

QCoro::Task<> CompositeSpeechService::configureForStart(TranscriptionBackendSetting setting)
{
    m_reservedForStart = true;
    co_await apply(setting, true);
}

bool CompositeSpeechService::isBusy() const
{
    return *m_operations > 0 || m_reservedForStart || (m_activeService && m_activeService->isTranscribing());
}

QCoro::Task<CompositeSpeechService::Choice> CompositeSpeechService::choose(TranscriptionBackendSetting setting)
{
    if (m_forcedBackend)
        co_return Choice{*m_forcedBackend, false, std::nullopt};
    if (setting == TranscriptionBackendSetting::systemRecognizer)
        co_return Choice{TranscriptionBackend::systemRecognizer, false, std::nullopt};
    // Automatic and Whisper: Whisper when its model is here and it can run; never a download
    // nobody asked for. (A local copy: the service may be gone when the first question returns.)
    const auto whisperUnavailable = m_dependencies.whisperUnavailable;
    const bool ready = co_await m_dependencies.isWhisperModelReady();
    if (!ready)
        co_return Choice{TranscriptionBackend::systemRecognizer, true, SpeechError::whisperModelMissing()};
    if (const auto advice = co_await whisperUnavailable())
        co_return Choice{TranscriptionBackend::systemRecognizer, true, SpeechError::whisperUnavailable(*advice)};
    co_return Choice{TranscriptionBackend::whisper, false, std::nullopt};
}

QCoro::Task<> CompositeSpeechService::apply(TranscriptionBackendSetting setting, bool forStart)
{
    QPointer<CompositeSpeechService> self(this);
    const Choice choice = co_await choose(setting);
    if (!self)
        co_return;
    if (!(m_activeService && m_activeBackend == choice.backend)) {
        if (!forStart && isBusy()) {
            // Replacing the back-end under a running start, recognition or stop would lose it.
            qCInfo(lcWhisperSpeechService, "The transcription engine changes at the next recording");
            co_return;
        }
        m_activeBackend = choice.backend;
        installBackend(choice.backend);
    }
    m_fallback = choice.fallback;
    m_fallbackNotice = choice.notice;
    if (choice.backend == TranscriptionBackend::systemRecognizer)
        co_await pickSphinxLocale(choice.fallback);
}

QCoro::Task<> CompositeSpeechService::pickSphinxLocale(bool fallback)
{
    QPointer<CompositeSpeechService> self(this);
    auto* sphinx = qobject_cast<SpeechService*>(m_systemRecognizerService.get());
    if (!sphinx)
        co_return;
    QPointer<SpeechService> guarded(sphinx);
    std::optional<QLocale> locale;
    // Chosen in place of Whisper: the recording must not fail for want of a PocketSphinx model
    // of the user's language, so it is recognised in US English (and the notice says so).
    if (fallback && !(co_await m_dependencies.isSystemRecognizerAvailable()))
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (self && guarded)
        guarded->setRecognitionLocale(locale);
}

void CompositeSpeechService::installBackend(TranscriptionBackend backend)
{
    unbind();
    // The instance replaced here is dropped; a recognition it still runs is not stopped (the
    // meeting start stops any recording before it configures).
    SpeechServiceProtocol* service = nullptr;
    if (backend == TranscriptionBackend::systemRecognizer) {
        m_systemRecognizerService = m_dependencies.makeSystemRecognizerService();
        service = m_systemRecognizerService.get();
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
    // The automatic rule, whatever the stored setting says.
    co_await apply(TranscriptionBackendSetting::automatic, true);
    if (!self || !m_activeService)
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
    QPointer<CompositeSpeechService> self(this);
    OperationCount operation(m_operations);
    struct EndReservation {
        QPointer<CompositeSpeechService> self;
        ~EndReservation()
        {
            if (self)
                self->m_reservedForStart = false;
        }
    } endReservation{self};
    co_await ensureInstalled();
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    auto stream = co_await inner->startTranscription(meetingID, contextualStrings);
    // Why the recording is not transcribed by Whisper, on the notice line: queued like the inner
    // back-end's own values, so that none of them delivered before it takes its place. Not when
    // PocketSphinx is not installed either: its own error says what to install then.
    const bool recognizerMissing = inner && inner->error() && inner->error()->kind() == SpeechError::Kind::recognizerUnavailable;
    if (self && m_fallback && !recognizerMissing) {
        async::queuedCall(this, [this] {
            if (m_fallback && m_fallbackNotice)
                setError(m_fallbackNotice);
        });
    }
    co_return stream;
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
    OperationCount operation(m_operations);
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
    OperationCount operation(m_operations);
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    if (inner)
        co_await inner->stopSystemTranscription();
}

QCoro::Task<std::optional<Transcript>> CompositeSpeechService::stopTranscription()
{
    OperationCount operation(m_operations);
    m_reservedForStart = false;
    QPointer<SpeechServiceProtocol> inner = m_activeService;
    if (!inner)
        co_return std::nullopt;
    co_return co_await inner->stopTranscription();
}

std::optional<Transcript> CompositeSpeechService::currentTranscript() const
{
    return m_activeService ? m_activeService->currentTranscript() : std::nullopt;
}

