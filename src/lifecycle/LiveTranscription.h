#pragma once

#include "audio/AudioBuffer.h"
#include "model/Transcript.h"
#include "model/TranscriptSegment.h"
#include "platform/async/TaskHandle.h"
#include "speech/SpeechServiceProtocol.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

#include "speech/SpeakerDiarizationService.h"

// Collects the live segments of the meeting being recorded from the speech back-end's two
// streams, feeds the diarization buffer with system audio and runs the diarization passes.
// Stand-in with the transcription coordinator's operations until that one joins the app; one
// addition: segment times are shifted by `timeOffset`, so the stretches between pauses sit on
// one meeting time line. Main thread only.
class LiveTranscription : public QObject {
    Q_OBJECT

public:
    LiveTranscription(SpeechServiceProtocol& speechService, SpeakerDiarizationService& diarization,
                      QObject* parent = nullptr);
    ~LiveTranscription() override;

    SpeechServiceProtocol& speechService() const { return *m_speechService; }
    SpeakerDiarizationService& diarizationService() const { return *m_diarization; }

    const QList<TranscriptSegment>& liveSegments() const { return m_liveSegments; }
    void setLiveSegments(QList<TranscriptSegment> segments);
    const QString& volatileText() const { return m_volatileText; }
    const std::optional<QString>& transcriptError() const { return m_transcriptError; }
    void setTranscriptError(std::optional<QString> text);

    // Seconds added to the times of every segment collected from now on.
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double seconds) { m_timeOffset = seconds; }

    void reset();
    void cancelTasks();
    void startMicTranscription(TranscriptSegmentStream stream);
    void startSystemTranscription(QUuid meetingID);
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer);
    QCoro::Task<> prepareDiarization();
    void startDiarization();
    // Ends both sources; the back-end's transcript of this stretch (times as the back-end gave them).
    QCoro::Task<std::optional<Transcript>> stopTranscription();
    // Ends the tasks and the back-end's sessions at a pause; the stretch's transcript is handed
    // back so that the speech before the pause is kept.
    QCoro::Task<std::optional<Transcript>> cancelTranscription();
    // Last pass over everything collected; the given transcript labelled, or none.
    QCoro::Task<std::optional<Transcript>> applyFinalDiarization(std::optional<Transcript> transcript);

    static constexpr qint64 kMinimumSamples = 32000;
    static constexpr int kDiarizationIntervalSeconds = 30;

signals:
    void liveSegmentsChanged();
    void volatileTextChanged();
    void transcriptErrorChanged();

private:
    QCoro::Task<> collect(TranscriptSegmentStream stream, async::CancellationToken token);
    void appendSegment(TranscriptSegment segment);
    void setVolatileText(const QString& text);

    QPointer<SpeechServiceProtocol> m_speechService;
    QPointer<SpeakerDiarizationService> m_diarization;
    QList<TranscriptSegment> m_liveSegments;
    QString m_volatileText;
    std::optional<QString> m_transcriptError;
    double m_timeOffset = 0;
    async::TaskHandle<> m_transcriptionTask;
    async::TaskHandle<> m_systemTranscriptionTask;
    async::TaskHandle<> m_diarizationTask;
};
