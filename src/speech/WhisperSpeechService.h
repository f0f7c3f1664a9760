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
#include <deque>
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
// One time line. A buffer handed over with a start time lies there (the meeting's time line, as
// the transcription coordinator stamps it); a buffer without one follows the one before, and the
// first starts at 0. Segment times are placed on that line, whatever chunk they come from. A
// short gap between stamped buffers (a device switch) is filled with silence; a long one starts
// a new stretch of audio that is recognised on its own.
//
// The meeting's language: the user's locale when the model knows it; otherwise it is detected
// from the first window with speech and kept for the meeting (across its pauses). An
// English-only model is always English. The transcript's `language` records what was used.
//
// Chunk edges. A word cut by a chunk's end is not trusted: the segments that reach into the
// chunk's last half second are held back (shown as volatile text) and the next chunk begins
// where they begin, so they are recognised whole once; a segment of the next chunk that lies
// mostly in what was already delivered is dropped. So the overlap neither repeats nor loses
// words. A stop lets the chunk in work finish before it recognises what is left, delivering
// everything, so nothing said before the stop is lost.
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
    // Segments reaching into a chunk's last half second are held back for the next chunk when
    // they begin at most this long before the chunk's end (longer ones are delivered as they are).
    static constexpr std::int64_t kMaxHeldBackSampleCount = 40000;  // 2.5 s
    // Stamps this close to where the audio before ends count as back to back (rounding, a
    // resampler's jitter).
    static constexpr std::int64_t kContiguityTolerance = 32;  // 2 ms
    // A longer gap between stamped buffers is not filled with silence: a new stretch begins.
    static constexpr std::int64_t kMaxFilledGap = 10 * 16000;
    static constexpr std::chrono::seconds kModelLoadTimeout{300};

    using RecognizerPtr = std::shared_ptr<const WhisperRecognizer>;
    using Segments = std::vector<WhisperSegment>;

    // How the service reaches the recogniser. The defaults load "openai_whisper-tiny" from the
    // Whisper model folder (downloading it when missing) and transcribe on the engine's pool in
    // the given language (its index among the model's language tokens, or -1: detect it from the
    // first window with speech), answering with the language used; tests put in their own.
    struct Engine {
        std::function<QFuture<WhisperResult<std::shared_ptr<WhisperRecognizer>>>(
            const QString& folder, std::chrono::milliseconds timeLimit, std::stop_token stop)>
            load;
        std::function<QFuture<WhisperResult<WhisperTranscription>>(const RecognizerPtr& recognizer,
                                                                   std::vector<float> samples, int languageIndex,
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

    // Creates the recogniser once; fails with engineUnavailable (timed out, failed to
    // initialize). A call while a load is under way waits for that load and shares its outcome.
    // A failed load leaves the service ready to try again.
    QCoro::Task<> loadModel();

    // Inspection.
    std::size_t pendingSampleCount() const { return m_mic.pendingCount(); }
    std::size_t pendingSystemSampleCount() const { return m_system.pendingCount(); }
    bool isRecognizingChunk() const { return m_mic.task.isValid() && !m_mic.task.isFinished(); }
    bool isRecognizingSystemChunk() const { return m_system.task.isValid() && !m_system.task.isFinished(); }
    bool isRecognizingSystem() const { return m_system.continuation.has_value(); }
    const std::vector<TranscriptSegment>& transcriptSegments() const { return m_transcriptSegments; }
    // The language of the meeting as a code ("de"), once known; empty before.
    QString languageCode() const;

signals:
    void isModelLoadedChanged(bool isModelLoaded);
    void isModelLoadingChanged(bool isModelLoading);

private:
    enum class Source { microphone, systemAudio };

    // A contiguous stretch of a source's audio and where it begins on the time line (16 kHz
    // samples).
    struct Run {
        std::int64_t first = 0;
        std::vector<float> samples;
        std::int64_t end() const { return first + std::int64_t(samples.size()); }
    };

    // A cut chunk and where it lies on its source's time line.
    struct Chunk {
        std::vector<float> samples;
        std::int64_t first = 0;  // line position of samples[0]
        std::int64_t end = 0;
        // Last chunk of its stretch (a stop, a gap after it): everything is delivered and
        // nothing is held back.
        bool last = false;
        // The chunk's audio before its kept overlap, as far back as a segment may be held back:
        // put back in front of the pending samples when one is.
        Run rewind;
    };

    // The pending samples and the recognition of one source.
    struct SourceState {
        std::deque<Run> runs;  // all but the last are complete stretches
        std::optional<std::int64_t> expected;  // where the audio appended last ends
        std::int64_t committed = 0;  // line position up to which text was delivered
        std::int64_t doneUntil = 0;  // audio before it needs no more recognition
        async::TaskHandle<> task;
        std::optional<TranscriptSegmentStream> continuation;
        bool stopping = false;  // no new chunk is cut while a stop collects the last one
        std::unique_ptr<AudioConverter> converter;
        std::optional<AudioFormat> converterInput;
        std::optional<AudioFormat> refusedFormat;  // reported once

        std::size_t pendingCount() const;
        bool needsRecognition() const;
        void reset();
    };

    SourceState& state(Source source) { return source == Source::microphone ? m_mic : m_system; }
    void appendSamples(Source source, const AudioBufferPtr& buffer, std::optional<AudioTime> startTime);
    static void place(SourceState& s, std::vector<float> samples, std::optional<std::int64_t> position);
    void cutIfReady(Source source);
    static Chunk cutChunk(SourceState& s);
    void startChunkTask(Source source, Chunk chunk);
    QCoro::Task<> transcribeChunk(Chunk chunk, Source source, async::CancellationToken token);
    QCoro::Task<> finishSource(Source source);
    std::optional<Transcript> buildTranscript() const;
    // The language index to ask the recogniser for: the meeting's, else the locale's when the
    // model knows it, else -1 (detect); 0 for an English-only model.
    int languageToAsk();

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
    std::uint64_t m_loadNumber = 0;
    std::optional<int> m_languageIndex;  // the meeting's, once chosen or detected
    std::optional<QUuid> m_languageMeeting;  // the meeting it belongs to
    std::optional<SpeechError> m_lastLoadFailure;
};
