#pragma once

#include "platform/async/TaskHandle.h"
#include "platform/foundation/Instant.h"
#include "platform/whisper/WhisperModelDownloader.h"
#include "platform/whisper/WhisperRecognizer.h"
#include "platform/whisper/WhisperResult.h"
#include "platform/whisper/WhisperSegment.h"
#include "speech/SpeechServiceProtocol.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class AudioConverter;

// The speech back-end over the on-device Whisper recogniser. The recogniser works on whole
// arrays, so each source (microphone, system audio) collects its 16 kHz mono samples and hands
// them over in chunks of at least 5 s, keeping the last half second as the start of the next
// chunk. At most one chunk per source is in work; samples that come meanwhile make the next
// chunk longer.
//
// Segment times are put on the source's own time line (seconds since its start, counted in
// 16 kHz samples, as the system recogniser and diarization count), not the chunk's, and the
// segments of a chunk that lie wholly in the half second the chunk before already covered are
// not delivered again. A stop lets the chunk in work finish before it recognises what is left,
// so nothing said before the stop is lost.
class WhisperSpeechService final : public SpeechServiceBase {
    Q_OBJECT
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY isModelLoadingChanged)

public:
    // The name every message and log line of this back-end begins with.
    static constexpr const char* kDisplayName = "Whisper";
    static constexpr const char* kModelName = "openai_whisper-tiny";
    static constexpr double kSampleRate = 16000.0;
    static constexpr std::int64_t kChunkSampleCount = 80000;  // 5 s
    static constexpr std::int64_t kOverlapSampleCount = 8000;  // 0.5 s
    static constexpr std::chrono::seconds kModelLoadTimeout{300};

    using RecognizerPtr = std::shared_ptr<const WhisperRecognizer>;
    using Segments = std::vector<WhisperSegment>;

    // How the service reaches the recogniser. The defaults load "openai_whisper-tiny" from the
    // Whisper model folder (downloading it when missing) and transcribe on the engine's pool;
    // tests put in their own.
    struct Engine {
        std::function<QFuture<WhisperResult<std::shared_ptr<WhisperRecognizer>>>(
            const QString& folder, std::chrono::milliseconds timeLimit, std::stop_token stop)>
            load;
        std::function<QFuture<WhisperResult<Segments>>(const RecognizerPtr& recognizer, std::vector<float> samples,
                                                       std::stop_token stop)>
            transcribe;
    };

    struct Config {
        // Empty: the application folder + "/whisper-models".
        QString modelFolder;
        WhisperModelDownloader::Config downloader;
        std::chrono::milliseconds modelLoadTimeout = kModelLoadTimeout;
        Engine engine;  // empty members take the defaults
    };

    explicit WhisperSpeechService(QObject* parent = nullptr);
    explicit WhisperSpeechService(Config config, QObject* parent = nullptr);
    ~WhisperSpeechService() override;

    // The application folder + "/whisper-models"; nothing when the application folder is unknown.
    static std::optional<QString> defaultModelFolder();
    // The preferred input: 16 kHz, mono, 32-bit float, non-interleaved.
    static AudioFormat inputFormat() { return AudioFormat::standardFloat(kSampleRate, 1); }
    // Confidence from a segment's average log-probability: min(a + 1, 1), NaN → 1, below 0 → 0.
    static double confidenceFor(float averageLogProbability);

    bool isModelLoaded() const { return m_isModelLoaded; }
    bool isModelLoading() const { return m_isModelLoading; }

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override;
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override;
    void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    void updateAudioLevel(const AudioBufferPtr& buffer) override;
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override;
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    QCoro::Task<> stopSystemTranscription() override;
    QCoro::Task<std::optional<Transcript>> stopTranscription() override;
    std::optional<Transcript> currentTranscript() const override;

    // Creates the recogniser once; fails with engineUnavailable (already loading, timed out,
    // failed to initialize). A failed load leaves the service ready to try again.
    QCoro::Task<> loadModel();

    // Inspection.
    std::size_t pendingSampleCount() const { return m_mic.samples.size(); }
    std::size_t pendingSystemSampleCount() const { return m_system.samples.size(); }
    bool isRecognizingChunk() const { return m_mic.task.isValid() && !m_mic.task.isFinished(); }
    bool isRecognizingSystemChunk() const { return m_system.task.isValid() && !m_system.task.isFinished(); }
    const std::vector<TranscriptSegment>& transcriptSegments() const { return m_transcriptSegments; }

signals:
    void isModelLoadedChanged(bool isModelLoaded);
    void isModelLoadingChanged(bool isModelLoading);

private:
    enum class Source { microphone, systemAudio };

    // A cut chunk and where it lies on its source's time line.
    struct Chunk {
        std::vector<float> samples;
        std::int64_t firstSample = 0;  // source sample index of samples[0]
        std::int64_t coveredUntil = 0;  // source sample index up to which earlier chunks reached
    };

    // The pending samples and the recognition of one source.
    struct SourceState {
        std::vector<float> samples;
        std::int64_t firstSample = 0;  // source sample index of samples[0]
        std::int64_t coveredUntil = 0;  // end of the last chunk cut
        async::TaskHandle<> task;
        std::optional<TranscriptSegmentStream> continuation;
        bool stopping = false;  // no new chunk is cut while a stop collects the last one
        std::unique_ptr<AudioConverter> converter;
        std::optional<AudioFormat> converterInput;
        std::optional<AudioFormat> refusedFormat;  // reported once

        void reset();
    };

    SourceState& state(Source source) { return source == Source::microphone ? m_mic : m_system; }
    void appendSamples(Source source, const AudioBufferPtr& buffer);
    Chunk cutChunk(SourceState& s, bool keepOverlap);
    void startChunkTask(Source source);
    QCoro::Task<> transcribeChunk(Chunk chunk, Source source, async::CancellationToken token);
    QCoro::Task<> finishSource(Source source);
    std::optional<Transcript> buildTranscript() const;

    void setModelLoaded(bool value);
    void setModelLoading(bool value);

    Config m_config;
    bool m_isModelLoaded = false;
    bool m_isModelLoading = false;
    RecognizerPtr m_recognizer;
    std::vector<TranscriptSegment> m_transcriptSegments;
    std::optional<QUuid> m_meetingID;
    std::optional<Instant> m_recordingStartTime;  // kept as the record of the start; nothing reads it
    SourceState m_mic;
    SourceState m_system;
    std::stop_source m_stop;  // ends the engine's work when the service goes away
    std::stop_source m_loadStop;  // the running load's; its timer or the destructor requests it
    async::TaskHandle<> m_loadTimer;
};
