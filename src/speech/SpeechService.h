#pragma once

#include "speech/SpeechServiceProtocol.h"

#include <QLocale>

#include <memory>
#include <optional>
#include <vector>

class TranscriptionSession;

// The speech back-end over the system recogniser (PocketSphinx): one session per source, the
// microphone's not-yet-final text, and the final segments of both sources in one list that
// becomes the meeting's transcript when recognition stops.
class SpeechService final : public SpeechServiceBase {
    Q_OBJECT

public:
    explicit SpeechService(QObject* parent = nullptr);
    ~SpeechService() override;

    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override;
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid meetingID, QStringList contextualStrings) override;
    void appendAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    void updateAudioLevel(const AudioBufferPtr& buffer) override;
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid meetingID) override;
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer, std::optional<AudioTime> startTime = std::nullopt) override;
    QCoro::Task<> stopSystemTranscription() override;
    QCoro::Task<std::optional<Transcript>> stopTranscription() override;
    std::optional<Transcript> currentTranscript() const override;

    // The language recognised: the user's locale unless set (the composite sets US English when
    // it chose PocketSphinx in place of Whisper for a language PocketSphinx has no model of).
    void setRecognitionLocale(std::optional<QLocale> locale) { m_locale = std::move(locale); }
    QLocale recognitionLocale() const { return m_locale.value_or(QLocale()); }

    // Ends both sessions at once and empties the service; `error` keeps its value.
    void resetState();
    // The transcript of the segments so far, emptying them; none without a meeting or segments.
    std::optional<Transcript> takeFinalTranscript();
    // min(RMS of channel 0 × 14, 1); 0 without float samples or frames.
    static float calculateAudioLevel(const AudioBuffer& buffer);
    // Why nothing can be recognised on this computer: the recogniser's libraries cannot be
    // opened (not installed). A start then gives a stream that has ended, with this error.
    static std::optional<SpeechError> unavailable();

    // Inspection.
    const std::vector<TranscriptSegment>& transcriptSegments() const { return m_transcriptSegments; }
    TranscriptionSession* micSession() const { return m_micSession.get(); }
    TranscriptionSession* systemSession() const { return m_systemSession.get(); }

private:
    friend class TranscriptionSession;  // its result task publishes text, errors and segments
    void appendTranscriptSegment(const TranscriptSegment& segment);

    std::optional<Transcript> buildTranscript() const;

    std::shared_ptr<TranscriptionSession> m_micSession;
    std::shared_ptr<TranscriptionSession> m_systemSession;
    std::vector<TranscriptSegment> m_transcriptSegments;
    std::optional<QUuid> m_meetingID;
    std::optional<QLocale> m_locale;
};
