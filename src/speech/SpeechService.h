#pragma once

#include "speech/SpeechServiceProtocol.h"

#include <memory>
#include <optional>
#include <vector>

class TranscriptionSession;

// The speech back-end over the system recogniser (PocketSphinx): one session per source, the
// microphone's not-yet-final text, and the final segments of both sources in one list that
// becomes the meeting's transcript when recognition stops.
class SpeechService final : public SpeechServiceProtocol {
    Q_OBJECT

public:
    explicit SpeechService(QObject* parent = nullptr);
    ~SpeechService() override;

    bool isTranscribing() const override { return m_isTranscribing; }
    QString volatileText() const override { return m_volatileText; }
    std::optional<SpeechError> error() const override { return m_error; }
    float audioLevel() const override { return m_audioLevel; }

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override;
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override;
    void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    void updateAudioLevel(const AudioBufferPtr& buffer) override;
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override;
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    QCoro::Task<> stopSystemTranscription() override;
    QCoro::Task<std::optional<Transcript>> stopTranscription() override;
    std::optional<Transcript> currentTranscript() const override;

    // Ends both sessions at once and empties the service; `error` keeps its value.
    void resetState();
    // The transcript of the segments so far, emptying them; none without a meeting or segments.
    std::optional<Transcript> takeFinalTranscript();
    // min(RMS of channel 0 × 14, 1); 0 without float samples or frames.
    static float calculateAudioLevel(const AudioBuffer& buffer);

    // Inspection.
    const std::vector<TranscriptSegment>& transcriptSegments() const { return m_transcriptSegments; }
    TranscriptionSession* micSession() const { return m_micSession.get(); }
    TranscriptionSession* systemSession() const { return m_systemSession.get(); }

private:
    friend class TranscriptionSession;  // its result task writes these
    void setVolatileText(const QString& text);
    void setError(const std::optional<SpeechError>& error);
    void appendTranscriptSegment(const TranscriptSegment& segment);

    void setTranscribing(bool value);
    void setAudioLevel(float value);
    std::optional<Transcript> buildTranscript() const;

    bool m_isTranscribing = false;
    QString m_volatileText;
    std::optional<SpeechError> m_error;
    float m_audioLevel = 0.0f;
    std::shared_ptr<TranscriptionSession> m_micSession;
    std::shared_ptr<TranscriptionSession> m_systemSession;
    std::vector<TranscriptSegment> m_transcriptSegments;
    std::optional<QUuid> m_meetingID;
};
