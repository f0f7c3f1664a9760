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
//
// The choice: "Automatic" means the most accurate engine ready on this computer, Whisper when
// its model is on disk and verified, PocketSphinx otherwise; a recording never waits for a
// download it did not ask for, so a Whisper choice without the model starts on PocketSphinx (in
// US English when the user's language has no PocketSphinx model) and says so on the error line
// when recognition starts. So does a Whisper choice on a computer where Whisper's libraries are
// not installed, naming the packages.
//
// One back-end per choice: configure() installs a new inner back-end only when the resolved
// back-end changes, so the Whisper model preloaded at launch is the one a meeting start uses.
// Nothing replaces the inner back-end while it recognises, while a start or stop runs, or
// between a meeting start's own configure and its start of recognition.
class CompositeSpeechService final : public SpeechServiceBase {
    Q_OBJECT

public:
    // How the inner back-ends are made and the availability question asked; the defaults are
    // SpeechService, WhisperSpeechService and TranscriptionBackends::isSystemRecognizerAvailable.
    // A maker may give nothing: no back-end of that kind can be made.
    struct Dependencies {
        std::function<std::unique_ptr<SpeechServiceProtocol>()> makeSystemRecognizerService;
        std::function<std::unique_ptr<WhisperSpeechService>()> makeWhisperService;
        std::function<QCoro::Task<bool>()> isSystemRecognizerAvailable;
        // Whether Whisper's model is on disk and verified (never downloads).
        std::function<QCoro::Task<bool>()> isWhisperModelReady;
        // Why Whisper cannot run on this computer (which packages to install), or nothing when
        // it can: its libraries are opened on first use and may not be installed. Asked only
        // when Whisper would be chosen; it opens them (off the main thread).
        std::function<QCoro::Task<std::optional<QString>>()> whisperUnavailable;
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
    SpeechServiceProtocol* systemRecognizerService() const { return m_systemRecognizerService.get(); }
    WhisperSpeechService* whisperSpeechService() const { return m_whisperSpeechService.get(); }

    // Chooses the back-end (the forced one, else by the setting) and installs it when it is not
    // the one installed. While the back-end is busy (recognising, a start or stop under way) a
    // change waits for the next configure. Never fails.
    QCoro::Task<> configure(TranscriptionBackendSetting setting);
    // The meeting start's configure: the same choice, applied whatever is running (the start has
    // stopped the meeting before), and the back-end stays reserved for that start until its
    // recognition has started or failed.
    QCoro::Task<> configureForStart(TranscriptionBackendSetting setting);
    // Recognising, or a start or stop under way, or reserved by a meeting start.
    bool isBusy() const;
    // The recording will be transcribed by PocketSphinx although Whisper was wanted.
    bool usesFallback() const { return m_fallback; }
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
    struct Choice {
        TranscriptionBackend backend = TranscriptionBackend::whisper;
        bool fallback = false;  // Whisper wanted, its model or libraries missing
        std::optional<SpeechError> notice;  // why, for the line above the transcript
    };
    QCoro::Task<Choice> choose(TranscriptionBackendSetting setting);
    QCoro::Task<> apply(TranscriptionBackendSetting setting, bool forStart);
    // PocketSphinx in the user's language, or in US English when that has no model.
    QCoro::Task<> pickSphinxLocale(bool fallback);
    void installBackend(TranscriptionBackend backend);
    void bindToService(SpeechServiceProtocol* service);
    void unbind();
    // Installs by the automatic rule when nothing is installed; fails when nothing could be.
    QCoro::Task<> ensureInstalled();

    std::optional<TranscriptionBackend> m_activeBackend;
    const std::optional<TranscriptionBackend> m_forcedBackend;
    Dependencies m_dependencies;
    std::unique_ptr<SpeechServiceProtocol> m_systemRecognizerService;
    std::unique_ptr<WhisperSpeechService> m_whisperSpeechService;
    QPointer<SpeechServiceProtocol> m_activeService;
    std::vector<QMetaObject::Connection> m_bindings;
    // Deliveries queued for an inner back-end that has since been replaced carry an old number.
    std::uint64_t m_binding = 0;
    bool m_fallback = false;
    std::optional<SpeechError> m_fallbackNotice;
    std::shared_ptr<int> m_operations = std::make_shared<int>(0);  // starts and stops under way
    bool m_reservedForStart = false;
};
