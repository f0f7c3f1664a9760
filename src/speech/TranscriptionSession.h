#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioFormat.h"
#include "model/TranscriptSegment.h"
#include "platform/sphinx/SphinxModel.h"
#include "speech/AudioTime.h"
#include "speech/SpeechServiceProtocol.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QLocale>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class AudioConverter;
class SpeechService;
class SphinxRecognizer;
struct SphinxResult;

// One running recognition of one audio source by the system recogniser (PocketSphinx). It stamps
// and converts incoming buffers, queues them for the recogniser's worker thread (the one hand-over
// to another thread), turns its results into segments on the main thread, and ends in order.
// Private to SpeechService.
class TranscriptionSession : public QObject, public std::enable_shared_from_this<TranscriptionSession> {
    Q_OBJECT

public:
    // Environment: a JSGF grammar that replaces the language model (fixed phrases; tests).
    static constexpr const char* kGrammarVariable = "LIRRA_SPHINX_GRAMMAR";
    // How long finish() waits for the recogniser to work through its queue before giving up on it.
    static constexpr int kFinalizeLimitMs = 30000;
    // How long finish() waits for the result task after the analysis has ended.
    static constexpr int kResultWaitMs = 2000;

    explicit TranscriptionSession(std::optional<QString> speakerLabel);
    ~TranscriptionSession() override;

    // A session whose recogniser is loaded and whose input is open. Throws SpeechError, or
    // SpeechPlatformError when the model files are missing and cannot be installed.
    static QCoro::Task<std::shared_ptr<TranscriptionSession>> makeSession(std::optional<QString> speakerLabel,
                                                                          QStringList contextualStrings,
                                                                          QLocale locale = QLocale());

    // The format the system recogniser wants: 16 kHz mono 16-bit integers.
    static AudioFormat bestAvailableAudioFormat();

    void appendBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt);
    void startResultTask(TranscriptSegmentStream continuation, QPointer<SpeechService> service,
                         bool publishesVolatileText);
    QCoro::Task<> finish();
    void cleanup();

    AudioBufferPtr convertBuffer(const AudioBufferPtr& buffer, const AudioFormat& format);
    static bool formatsMatch(const AudioFormat& a, const AudioFormat& b);

    // Inspection.
    std::int64_t cumulativeSampleCount() const { return m_cumulativeSampleCount; }
    std::optional<AudioFormat> analyzerFormat() const { return m_analyzerFormat; }
    bool isCleanedUp() const { return m_isCleanedUp; }
    bool hasResultTask() const { return m_resultTaskRunning; }
    SphinxRecognizer* analyzer() const { return m_analyzer.get(); }

signals:
    // The analysis has ended (input done and decoded, or the session cleaned up).
    void analysisEnded();
    void resultTaskEnded();

private:
    void handleResult(const SphinxResult& result);
    void handleFailure(const QString& description);
    void endResultTask();

    struct DeleteLater {
        void operator()(SphinxRecognizer* recognizer) const;
    };

    std::unique_ptr<SphinxRecognizer, DeleteLater> m_analyzer;
    std::optional<SphinxModel> m_transcriber;
    bool m_inputOpen = false;  // inputContinuation
    bool m_analysisEnded = false;
    bool m_resultTaskRunning = false;  // resultTask
    QList<QMetaObject::Connection> m_resultConnections;
    std::optional<TranscriptSegmentStream> m_activeContinuation;
    QPointer<SpeechService> m_service;
    bool m_publishesVolatileText = false;
    std::int64_t m_cumulativeSampleCount = 0;
    std::optional<AudioFormat> m_analyzerFormat;
    std::unique_ptr<AudioConverter> m_converter;
    std::optional<AudioFormat> m_converterInputFormat;
    bool m_isCleanedUp = false;
    const std::optional<QString> m_speakerLabel;
};
