#pragma once

#include "AudioCaptureServiceProtocol.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>

class AudioConverter;
class AudioFileWriter;
class PulseContext;
class PulseRecordStream;

// Records the microphone: a PulseAudio record stream on the chosen source delivers 4096-frame
// buffers on its own thread, which only copies them and hands them to one serial processing
// queue; there each buffer is written to the meeting's file, converted for speech and measured,
// and the results are posted to the main thread in that order.
class AudioCaptureService : public QObject, public AudioCaptureServiceProtocol {
    Q_OBJECT
public:
    static constexpr std::uint32_t kBufferFrames = 4096;
    static constexpr const char* kProcessingQueueLabel = "com.taldrix.lirra-notes.audio.processing";

    explicit AudioCaptureService(std::shared_ptr<PulseContext> context = nullptr, QObject* parent = nullptr);
    ~AudioCaptureService() override;

    bool isRecording() const override { return m_isRecording; }
    QString startRecording(const std::optional<QString>& fileURL = std::nullopt) override;
    std::optional<QString> stopRecording() override;
    // Cuts the file at the stream's position at this moment (frames the server has recorded for
    // it, counted in frames), not at the processing queue's, which lags behind under load.
    void markEndOfRecording() override;
    // The same cut at a frame of the current recording, counted from its start; an earlier cut
    // stays. Without a stream (tests, benchmark) the position is the frames enqueued so far.
    void endFileAtFrame(std::uint64_t frame);
    // Hands every frame up to the cut to the converted-buffer callback before it returns: waits
    // (at most kEndWaitMs) until the stream has read them from the server, ends the stream,
    // converts them and drains the converter, and lets the posted callbacks run. Nothing past the
    // cut is converted. Without a cut it ends at the stream's position now.
    QCoro::Task<> finishStretch() override;
    static constexpr int kEndWaitMs = 1000;

    // min(RMS of channel 0 × 14, 1); 0 without float data or frames.
    static float calculateAudioLevel(const AudioBuffer& buffer);

    // The processing of one buffer, as the queue runs it (public for the benchmark and tests
    // that feed buffers without a server). Runs on the processing queue only.
    void processBuffer(AudioBufferPtr buffer);
    // Hands a buffer to the processing queue, as the capture thread does.
    void enqueue(AudioBufferPtr buffer);
    // Waits until every buffer handed over so far has been processed.
    void drainProcessingQueue();
    // Prepares the per-recording state without a stream (tests and benchmark).
    void beginProcessing(const QString& fileURL);
    void endProcessing();

private:
    void postError(const QString& text);
    // On the processing queue: what the converter still holds goes out as a converted buffer.
    void drainConverter();
    void postConverted(AudioBufferPtr converted);

    bool m_isRecording = false;
    std::shared_ptr<PulseContext> m_context;
    std::unique_ptr<PulseRecordStream> m_audioEngine;
    std::unique_ptr<AudioFileWriter> m_audioFile;
    std::optional<QString> m_currentAudioURL;
    std::unique_ptr<AudioConverter> m_converter;
    QThread m_processingQueue;
    QObject* m_processingContext = nullptr;  // lives on m_processingQueue
    quint64 m_streamGeneration = 0;

    // Processing-queue state of the current recording.
    bool m_converterPrepared = false;
    bool m_fileErrorReported = false;
    bool m_writeErrorReported = false;
    std::uint64_t m_framesUntilFileRetry = 0;
    std::uint64_t m_framesProcessed = 0;

    static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
    std::atomic<std::uint64_t> m_fileEndFrame{kNoEnd};    // written on the main thread
    std::atomic<std::uint64_t> m_framesEnqueued{0};       // written on the capture thread
};
