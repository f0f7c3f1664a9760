#pragma once

#include "speech/SpeechServiceProtocol.h"
#include "speech/TranscriptionBackend.h"
#include "speech/TranscriptionBackendSetting.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WhisperSpeechService;

// The speech back-end the rest of the app holds: it forwards every requirement to one inner
// back-end (the system recogniser or Whisper) and mirrors that back-end's observable state.
// Each configure() installs a new inner back-end, so every meeting starts on a fresh one; the
// inner back-end of the kind not chosen keeps its last instance, which is no longer called.
class CompositeSpeechService final : public SpeechServiceBase {
    Q_OBJECT

public:
    // How the inner back-ends are made and the availability question asked; the defaults are
    // SpeechService, WhisperSpeechService and TranscriptionBackends::isAppleSpeechAvailable.
    // A maker may give nothing: no back-end of that kind can be made.
    struct Dependencies {
        std::function<std::unique_ptr<SpeechServiceProtocol>()> makeAppleSpeechService;
        std::function<std::unique_ptr<WhisperSpeechService>()> makeWhisperService;
        std::function<QCoro::Task<bool>()> isAppleSpeechAvailable;
    };

    static constexpr const char* kNoBackendDetail = "No transcription backend available.";

    explicit CompositeSpeechService(std::optional<TranscriptionBackend> forcedBackend = std::nullopt,
                                    QObject* parent = nullptr);
    CompositeSpeechService(std::optional<TranscriptionBackend> forcedBackend, Dependencies dependencies,
                           QObject* parent = nullptr);
    ~CompositeSpeechService() override;

    std::optional<TranscriptionBackend> activeBackend() const { return m_activeBackend; }
    std::optional<TranscriptionBackend> forcedBackend() const { return m_forcedBackend; }
    // The inner back-end everything is forwarded to; nothing before the first installation.
    SpeechServiceProtocol* activeService() const { return m_activeService; }
    // The system recogniser's back-end (SpeechService; the name follows the stored setting).
    SpeechServiceProtocol* appleSpeechService() const { return m_appleSpeechService.get(); }
    WhisperSpeechService* whisperSpeechService() const { return m_whisperSpeechService.get(); }

    // Chooses the back-end (the forced one, else by the setting) and installs a new instance of
    // it, also when the same back-end is installed already. Never fails.
    QCoro::Task<> configure(TranscriptionBackendSetting setting);
    // Loads the Whisper model when Whisper is installed and its model is neither loaded nor
    // loading. A failure goes to `error`, never to the caller.
    QCoro::Task<> preloadWhisperModel();

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override;
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override;
    void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    void updateAudioLevel(const AudioBufferPtr& buffer) override;
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override;
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    QCoro::Task<> stopSystemTranscription() override;
    QCoro::Task<std::optional<Transcript>> stopTranscription() override;
    std::optional<Transcript> currentTranscript() const override;

private:
    void installBackend(TranscriptionBackend backend);
    void bindToService(SpeechServiceProtocol* service);
    void unbind();
    // Installs by the automatic rule when nothing is installed; fails when nothing could be.
    QCoro::Task<> ensureInstalled();

    std::optional<TranscriptionBackend> m_activeBackend;
    const std::optional<TranscriptionBackend> m_forcedBackend;
    Dependencies m_dependencies;
    std::unique_ptr<SpeechServiceProtocol> m_appleSpeechService;
    std::unique_ptr<WhisperSpeechService> m_whisperSpeechService;
    QPointer<SpeechServiceProtocol> m_activeService;
    std::vector<QMetaObject::Connection> m_bindings;
    // Deliveries queued for an inner back-end that has since been replaced carry an old number.
    std::uint64_t m_binding = 0;
};
