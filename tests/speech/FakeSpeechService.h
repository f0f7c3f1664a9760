#pragma once

#include "speech/SpeechServiceProtocol.h"

#include <QStringList>

#include <chrono>

#include <optional>
#include <utility>
#include <vector>

// A speech back-end driven by the test: it hands out streams the test feeds, records what it is
// given and in which order, and can fail its system start or deliver segments while stopping,
// as a real back-end does with its last utterance. Its transcript, like a real one's, covers
// only the recognition since the last startTranscription.
class FakeSpeechService final : public SpeechServiceProtocol {
    Q_OBJECT

public:
    using SpeechServiceProtocol::SpeechServiceProtocol;

    bool isTranscribing() const override { return m_running; }
    QString volatileText() const override { return m_volatileText; }
    std::optional<SpeechError> error() const override { return m_error; }
    float audioLevel() const override { return 0.0f; }

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override;
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override;
    void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime) override
    {
        micBuffers.emplace_back(buffer, startTime);
    }
    void updateAudioLevel(const AudioBufferPtr&) override {}
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override;
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime) override;
    QCoro::Task<> stopSystemTranscription() override;
    QCoro::Task<std::optional<Transcript>> stopTranscription() override;
    std::optional<Transcript> currentTranscript() const override;

    // Ends every stream handed out, as a back-end does when it goes away; a collection task
    // waiting on a stream that never ends would stay suspended for good.
    void finishAllStreams();

    void publishVolatileText(const QString& text);
    void publishError(const std::optional<SpeechError>& error);

    // A segment of the microphone or of system audio, on the session's own time line.
    TranscriptSegment sendMic(const QString& text, double start, double end);
    TranscriptSegment sendSystem(const QString& text, double start, double end);

    // Test settings.
    std::optional<SpeechError> systemStartFailure;
    bool systemStartCancelled = false;
    // How long the system-audio start takes (a slow back-end takes seconds).
    std::chrono::milliseconds systemStartDelay{5};
    // Thrown by stopTranscription once the streams have ended, as a back-end that breaks down.
    std::optional<SpeechError> stopFailure;
    // Sent on the microphone stream while stopTranscription runs, before the stream ends.
    std::vector<std::pair<QString, std::pair<double, double>>> lastWords;

    // Records.
    QStringList calls;
    std::vector<std::pair<AudioBufferPtr, std::optional<AudioTime>>> micBuffers;
    std::vector<std::pair<AudioBufferPtr, std::optional<AudioTime>>> systemBuffers;
    std::optional<TranscriptSegmentStream> micStream;
    std::optional<TranscriptSegmentStream> systemStream;

private:
    TranscriptSegment record(const QString& text, double start, double end);

    std::vector<TranscriptSegmentStream> m_handedOut;
    bool m_running = false;
    QString m_volatileText;
    std::optional<SpeechError> m_error;
    QUuid m_meetingID;
    std::vector<TranscriptSegment> m_segments;
};
