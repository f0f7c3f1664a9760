#pragma once

#include "model/Meeting.h"
#include "model/Transcript.h"
#include "model/TranscriptSegment.h"
#include "speech/AudioSourceSetting.h"
#include "speech/TranscriptionBackendSetting.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AgentBrain;
class AudioCaptureServiceProtocol;
class DatabaseManager;
class EnhancementCoordinator;
class TranscriptionCoordinator;
class MeetingTimer;
class OperationGate;
class RecordingCoordinator;
class SystemAudioCaptureServiceProtocol;

// Runs the life of the one meeting being recorded: start, pause, resume, stop, dismiss and the
// close at quit. The five operations run one at a time, in call order; a stop acts only on a
// meeting that is recording or paused. Main thread only.
class MeetingLifecycleCoordinator : public QObject {
    Q_OBJECT

public:
    MeetingLifecycleCoordinator(RecordingCoordinator& recordingCoordinator, AudioCaptureServiceProtocol& audioCapture,
                                SystemAudioCaptureServiceProtocol& systemAudioCapture,
                                TranscriptionCoordinator& transcription, EnhancementCoordinator& enhancementCoordinator,
                                MeetingTimer& meetingTimer, DatabaseManager& database, AgentBrain& agentBrain,
                                QObject* parent = nullptr);
    ~MeetingLifecycleCoordinator() override;

    const std::optional<Meeting>& currentMeeting() const { return m_currentMeeting; }
    void setCurrentMeeting(std::optional<Meeting> meeting);
    bool isRecording() const { return m_isRecording; }
    const std::optional<Transcript>& transcript() const { return m_transcript; }

    QCoro::Task<> start(Meeting meeting, AudioSourceSetting audioSource, TranscriptionBackendSetting backend);
    QCoro::Task<> pause();
    QCoro::Task<> resume(AudioSourceSetting audioSource);
    QCoro::Task<> stop(bool autoEnhance);
    // `saveTranscript` false on the deletion path: the meeting's rows are gone and must stay gone.
    QCoro::Task<> dismiss(bool saveTranscript = true);
    // Deletes a meeting with `deleteRows` (the store's delete of its rows and recording) while no
    // other operation runs, so no stop or capture writes for it afterwards. The current meeting
    // is dismissed only once the store has agreed: a refused delete rethrows the store's error
    // and leaves that meeting as it was, still recording (or paused) with its file and its
    // stored words. True when the current meeting was the one deleted (and is dismissed).
    QCoro::Task<bool> deleteMeeting(QUuid meetingID, std::function<void()> deleteRows);

    // The close at quit: synchronous, so that it ends before the process does.
    void handleTermination();

    // Makes a finished meeting that is not the current one (a past meeting, after a restart)
    // the current meeting, with its stored transcript, so that it can be enhanced like the
    // meeting just stopped. Refused (false) for a meeting that is not completed and while an
    // operation runs or a meeting records or pauses; the live segments of the last recording
    // are dropped, as they belong to the meeting that is no longer current.
    bool adoptFinishedMeeting(const Meeting& meeting);

    // Chooses the speech back-end and loads its model before a start (the application installs
    // it when its speech service can switch back-ends).
    std::function<QCoro::Task<>(TranscriptionBackendSetting)> configureBackend;

    std::function<void(const Meeting&)> onMeetingUpdated;
    std::function<void(const QString&)> onError;
    std::function<void()> onAutoEnhance;

    static constexpr int kAutoEnhanceDelayMs = 1500;

signals:
    void currentMeetingChanged();
    void isRecordingChanged();
    void transcriptChanged();

private:
    void observeTermination();
    QCoro::Task<> stopLocked(bool autoEnhance, bool* enhanceAfter);
    QCoro::Task<> dismissLocked(bool saveTranscript);
    QCoro::Task<> startSystemAudio(Meeting meeting);
    // Starts the microphone's recording into the meeting's file; the failure's text, if any.
    std::optional<QString> startMicrophone(const QUuid& meetingID);
    std::optional<QString> unfinishedAudioPath() const;
    // What the meeting holds already: its stored transcript, else the one it carries.
    std::optional<Transcript> storedTranscript(const Meeting& meeting);
    void setIsRecording(bool value);
    void setTranscript(std::optional<Transcript> transcript);
    void reportError(const QString& text);
    void meetingUpdated(const Meeting& meeting);
    void persistSegment(const TranscriptSegment& segment);
    // A labelling pass gave segments told before another label: their stored rows follow with
    // the next write.
    void persistLabels(const QList<TranscriptSegment>& segments);
    // Writes the segments waiting for the store now (before anything that replaces or drops
    // the stored ones, and at termination).
    void flushPendingSegments();
    // Points the waiting writes at the meeting they belong to now; false when no meeting records.
    bool takePendingMeeting();
    static constexpr std::chrono::milliseconds kSegmentWriteInterval{1000};
    void saveClosedTranscript(const Transcript& transcript, const char* logFormat);

    QPointer<RecordingCoordinator> m_recordingCoordinator;
    AudioCaptureServiceProtocol* m_audioCapture;
    SystemAudioCaptureServiceProtocol* m_systemAudioCapture;
    QPointer<TranscriptionCoordinator> m_transcription;
    QPointer<EnhancementCoordinator> m_enhancementCoordinator;
    QPointer<MeetingTimer> m_meetingTimer;
    DatabaseManager* m_database;
    QPointer<AgentBrain> m_agentBrain;

    std::optional<Meeting> m_currentMeeting;
    bool m_isRecording = false;
    std::optional<Transcript> m_transcript;
    bool m_isStopping = false;
    // Set while a stop runs until its transcript is in the store: a quit then saves what was heard.
    bool m_stopTranscriptPending = false;
    std::optional<QUuid> m_stoppingMeetingID;
    // Final segments waiting for their write to the store: at most one write a second, so a
    // burst of segments (a recogniser's chunk, a long meeting's backlog) costs one commit.
    std::optional<QUuid> m_pendingMeetingID;
    std::vector<TranscriptSegment> m_pendingSegments;
    // New labels of segments written before, by identity, for the next write.
    std::map<QUuid, TranscriptSegment> m_pendingLabels;
    QTimer m_persistTimer;
    std::unique_ptr<OperationGate> m_gate;
    QMetaObject::Connection m_terminationConnection;
};
