#pragma once

#include "model/Transcript.h"
#include "model/TranscriptSegment.h"
#include "platform/async/TaskHandle.h"
#include "speech/SpeakerDiarizationService.h"
#include "speech/SpeechServiceProtocol.h"
#include "speech/TranscriptSegmentListModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Stands between the speech back-end and the application state: mirrors the back-end's volatile
// text and error, collects the final segments of the microphone and of system audio into one live
// list, feeds system audio to the back-end and to speaker diarization, labels the segments with
// speakers every 30 seconds and once more at the stop, and stops recognition.
//
// One meeting time line. Every segment is placed on the meeting's recorded time: seconds since
// `reset`, counted while recognition runs and standing still during a pause, so the stretches of
// a paused meeting follow one another. System buffers are stamped with their position on that
// line before they reach the back-end (back-ends honour a given start time), and the diarization
// buffer is padded with silence where system audio was missing, so diarization ranges, system
// segments and microphone segments compare like with like. Microphone buffers handed over through
// `appendMicrophoneAudioBuffer` are stamped the same way; microphone segments of a session fed
// without it arrive on the session's own line, starting at 0, and are moved by the time at which
// their session began.
//
// No loss at a pause. The segments a back-end delivers while it is being stopped still reach the
// live list, and the transcript returned at the stop holds the whole meeting (every stretch),
// not only the recognition since the last resume.
//
// Speaker labels: the microphone is the local user, so its segments are labelled "You" as they
// arrive (TranscriptSegment::microphoneSpeaker); diarization labels system-audio segments only,
// since its ranges describe the far side of the call. The live list keeps a system segment
// unlabelled until diarization names it; the list model says which rows are system audio, and
// what is written as it arrives carries the label the live view shows (LiveSpeakers), so it never
// reads as the user's, and is written again when a pass changes that label.
//
// Everything runs on the main thread; no operation throws.
class TranscriptionCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<TranscriptSegment> liveSegments READ liveSegments NOTIFY liveSegmentsChanged)
    Q_PROPERTY(TranscriptSegmentListModel* liveSegmentsModel READ liveSegmentsModel CONSTANT)
    Q_PROPERTY(QString volatileText READ volatileText NOTIFY volatileTextChanged)
    // The error line's text, or null when there is none.
    Q_PROPERTY(QVariant transcriptError READ transcriptErrorValue NOTIFY transcriptErrorChanged)
    // A line that is no failure: why this recording is transcribed the way it is (the back-end's
    // "uses PocketSphinx" notice); empty when there is none. Kept until the next reset.
    Q_PROPERTY(QString transcriptNotice READ transcriptNotice NOTIFY transcriptNoticeChanged)

public:
    static constexpr std::chrono::milliseconds kDiarizationInterval{30000};
    static constexpr qsizetype kFewestSamplesForPass = 32000;
    static constexpr std::chrono::milliseconds kSystemErrorDisplayTime{5000};

    TranscriptionCoordinator(SpeechServiceProtocol* speechService, SpeakerDiarizationService* diarizationService,
                             QObject* parent = nullptr);
    ~TranscriptionCoordinator() override;

    const QList<TranscriptSegment>& liveSegments() const { return m_liveSegments; }
    TranscriptSegmentListModel* liveSegmentsModel() { return &m_liveModel; }
    QString volatileText() const { return m_volatileText; }
    std::optional<QString> transcriptError() const { return m_transcriptError; }
    QVariant transcriptErrorValue() const;
    QString transcriptNotice() const { return m_transcriptNotice; }

    SpeechServiceProtocol* speechService() const { return m_speechService; }
    SpeakerDiarizationService* diarizationService() const { return m_diarizationService; }

    void reset();
    // After `reset`, for a meeting that was recorded before: the live list starts with its
    // stored segments and the meeting time line goes on after the last of them, so that what
    // is recorded now follows them and the transcript returned at the stop holds both.
    void continueFrom(const Transcript& stored);
    void cancelTasks();
    void startMicTranscription(TranscriptSegmentStream stream);
    void startSystemTranscription(QUuid meetingID);
    void startDiarization();
    void appendSystemAudioBuffer(const AudioBufferPtr& buffer);
    // The microphone's converted buffers, for the back-end's appendAudioBuffer: stamped with
    // their meeting time like system audio. The application state hands them here rather than
    // to the back-end directly; a microphone session fed that way delivers its segments on the
    // meeting line already. A buffer of no frames (the capture's mark of a new stream, as after
    // a device switch) places the next buffer by the clock again.
    void appendMicrophoneAudioBuffer(const AudioBufferPtr& buffer);
    QCoro::Task<void> prepareDiarization();
    // The transcript of the whole meeting so far (every stretch since `reset`) under the
    // back-end's transcript identity; absent when nothing was recognised and no recognition ran.
    QCoro::Task<std::optional<Transcript>> stopTranscription();
    QCoro::Task<std::optional<Transcript>> applyFinalDiarization(std::optional<Transcript> transcript);
    QCoro::Task<void> cancelTranscription();

    // A snapshot of the meeting's transcript for saving while recognition still runs (the quit
    // handler): the live list plus whatever the back-end holds that has not reached it yet.
    std::optional<Transcript> currentTranscript() const;

    // The meeting time now: seconds recorded since `reset`, pauses left out.
    double meetingTime() const;

    // The monotonic clock of the meeting line, in nanoseconds (tests set their own).
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock);
    static std::int64_t monotonicNow();

    // Shorter waits for tests.
    void setDiarizationInterval(std::chrono::milliseconds interval) { m_diarizationInterval = interval; }
    void setSystemErrorDisplayTime(std::chrono::milliseconds time) { m_systemErrorDisplayTime = time; }

    // Inspection.
    bool hasTranscriptionTask() const { return m_transcriptionTask.isValid(); }
    bool hasSystemTranscriptionTask() const { return m_systemTranscriptionTask.isValid(); }
    bool hasDiarizationTask() const { return m_diarizationTask.isValid(); }

signals:
    void liveSegmentsChanged();
    // One final segment reached the live list, already on the meeting line (for storing it as
    // it arrives), with the speaker label the live view shows it under (LiveSpeakers): a system
    // segment not yet named by diarization is the other side's, never unlabelled.
    void segmentAppended(const TranscriptSegment& segment);
    // A labelling pass changed the shown label of segments told before (segmentAppended or this):
    // each as told, with its new label.
    void segmentsRelabelled(const QList<TranscriptSegment>& segments);
    void volatileTextChanged();
    void transcriptErrorChanged();
    void transcriptNoticeChanged();

private:
    enum class Source { microphone, system };

    // What one collection task reads; kept so that a stop can take what the back-end delivered
    // after the task was cancelled.
    struct Collection {
        Source source = Source::microphone;
        double offset = 0;  // added to the times of this stream's segments
        std::optional<TranscriptSegmentStream> stream;
        async::TaskHandle<> task;
        // System audio captured while the back-end's system-audio start is still running (its
        // model loads for a second or more on a busy machine), handed over once it has started.
        bool starting = false;
        std::deque<std::pair<AudioBufferPtr, std::optional<AudioTime>>> held;
        double heldSeconds = 0;
    };
    using CollectionPtr = std::shared_ptr<Collection>;

    void setVolatileText(const QString& text);
    void setTranscriptError(const std::optional<QString>& text);
    void setTranscriptNotice(const QString& text);
    void appendLiveSegment(const Collection& from, TranscriptSegment segment);
    void labelLiveSegments(const QList<SpeakerDiarizationService::SpeakerTimeRange>& ranges);
    template <typename Segments>
    void labelSystemSegments(Segments& segments, const QList<SpeakerDiarizationService::SpeakerTimeRange>& ranges) const;
    void clearDiarizationBuffer();
    void retireDiarizationTask();
    // One flag per live segment: heard on system audio.
    QList<bool> systemFlags() const;
    // Where a buffer that arrives now starts on the meeting line, advancing the line past it.
    std::optional<AudioTime> placeOnLine(double& line, bool& anchored, const AudioBuffer& buffer, double* start);
    void beginStretch();
    void endStretch();
    QList<CollectionPtr> takeCollections();
    QCoro::Task<void> drain(QList<CollectionPtr> collections);
    QCoro::Task<void> waitForRetiredPasses();
    std::vector<TranscriptSegment> meetingSegments(const std::vector<TranscriptSegment>& backendSegments) const;
    // The meeting's transcript from the live segments alone, when the back-end holds none.
    std::optional<Transcript> transcriptOfLiveSegments() const;
    void startErrorClearing();

    QList<TranscriptSegment> m_liveSegments;
    TranscriptSegmentListModel m_liveModel;
    QString m_volatileText;
    std::optional<QString> m_transcriptError;
    QString m_transcriptNotice;
    QPointer<SpeechServiceProtocol> m_speechService;
    QPointer<SpeakerDiarizationService> m_diarizationService;
    async::TaskHandle<> m_transcriptionTask;
    async::TaskHandle<> m_systemTranscriptionTask;
    async::TaskHandle<> m_diarizationTask;
    QList<QMetaObject::Connection> m_cancellables;

    CollectionPtr m_micCollection;
    CollectionPtr m_systemCollection;
    // Cancelled diarization loops that may still be inside a pass; the final pass waits for them
    // so that two passes never run on the engine at once.
    QList<async::TaskHandle<>> m_retiredDiarizationTasks;

    // The meeting time line.
    double m_recordedBefore = 0;  // seconds of the stretches that have ended
    bool m_stretchRunning = false;
    Clock m_clock = &TranscriptionCoordinator::monotonicNow;
    std::int64_t m_stretchStartNs = 0;
    double m_systemLine = 0;  // where the next system buffer starts
    double m_diarizationBase = 0;  // where the diarization buffer's first sample lies
    bool m_systemAnchored = false;  // the current stretch's first system buffer has been placed
    double m_micLine = 0;
    bool m_micAnchored = false;
    QSet<QUuid> m_systemSegmentIDs;
    // The label the last live segment is shown under, and the labels system segments were told
    // with (segmentAppended, segmentsRelabelled), by identity.
    std::optional<QString> m_lastShownSpeaker;
    QHash<QUuid, std::optional<QString>> m_toldSpeakers;
    std::optional<QUuid> m_meetingID;
    std::optional<QString> m_language;

    std::chrono::milliseconds m_diarizationInterval = kDiarizationInterval;
    std::chrono::milliseconds m_systemErrorDisplayTime = kSystemErrorDisplayTime;
};
