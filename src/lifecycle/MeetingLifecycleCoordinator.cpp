#include "MeetingLifecycleCoordinator.h"

#include "storage/RecordingFiles.h"

#include "audio/AudioDeviceManager.h"

#include "EnhancementCoordinator.h"
#include "MeetingTimer.h"
#include "MeetingTimes.h"
#include "OperationGate.h"
#include "QuitSignalWatcher.h"
#include "assistant/AgentBrain.h"
#include "audio/AudioCaptureServiceProtocol.h"
#include "audio/RecordingCoordinator.h"
#include "audio/SystemAudioCaptureError.h"
#include "audio/SystemAudioCaptureServiceProtocol.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/async/TaskHandle.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "speech/TranscriptionCoordinator.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace {
QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A status to fall back to after a failed start: a meeting that arrived "in progress" (one
// made from a calendar event) must not stay recording in the store with nothing captured.
MeetingStatus rollbackStatus(MeetingStatus given)
{
    return MeetingStatuses::isInProgress(given) ? MeetingStatus::draft : given;
}
}  // namespace

MeetingLifecycleCoordinator::MeetingLifecycleCoordinator(
    RecordingCoordinator& recordingCoordinator, AudioCaptureServiceProtocol& audioCapture,
    SystemAudioCaptureServiceProtocol& systemAudioCapture, TranscriptionCoordinator& transcription,
    EnhancementCoordinator& enhancementCoordinator, MeetingTimer& meetingTimer, DatabaseManager& database,
    AgentBrain& agentBrain, QObject* parent)
    : QObject(parent)
    , m_recordingCoordinator(&recordingCoordinator)
    , m_audioCapture(&audioCapture)
    , m_systemAudioCapture(&systemAudioCapture)
    , m_transcription(&transcription)
    , m_enhancementCoordinator(&enhancementCoordinator)
    , m_meetingTimer(&meetingTimer)
    , m_database(&database)
    , m_agentBrain(&agentBrain)
    , m_gate(std::make_unique<OperationGate>())
{
    observeTermination();
    connect(&transcription, &TranscriptionCoordinator::segmentAppended, this, &MeetingLifecycleCoordinator::persistSegment);
    connect(&transcription, &TranscriptionCoordinator::segmentsRelabelled, this, &MeetingLifecycleCoordinator::persistLabels);
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(kSegmentWriteInterval);
    connect(&m_persistTimer, &QTimer::timeout, this, &MeetingLifecycleCoordinator::flushPendingSegments);
}

bool MeetingLifecycleCoordinator::takePendingMeeting()
{
    // The meeting being stopped, else the one in progress: another meeting's waiting writes go
    // out first, so that a batch is always one meeting's.
    std::optional<QUuid> meetingID = m_stoppingMeetingID;
    if (!meetingID && m_currentMeeting && MeetingStatuses::isInProgress(m_currentMeeting->status))
        meetingID = m_currentMeeting->id;
    if (!meetingID)
        return false;
    if (m_pendingMeetingID && *m_pendingMeetingID != *meetingID)
        flushPendingSegments();
    m_pendingMeetingID = meetingID;
    return true;
}

void MeetingLifecycleCoordinator::persistSegment(const TranscriptSegment& segment)
{
    // Each final segment goes to the store within a second of its arrival, so a hard exit loses
    // only what the recogniser had not finished and the last second; the close of the recording
    // turns them into the transcript.
    if (!takePendingMeeting())
        return;
    m_pendingSegments.push_back(segment);
    if (!m_persistTimer.isActive())
        m_persistTimer.start();
}

void MeetingLifecycleCoordinator::persistLabels(const QList<TranscriptSegment>& segments)
{
    if (!takePendingMeeting())
        return;
    // Written with the next batch, off the pass that shows them: a segment still waiting takes
    // its new label at once, one already written is rewritten then.
    for (const TranscriptSegment& segment : segments) {
        const auto waiting = std::find_if(m_pendingSegments.begin(), m_pendingSegments.end(),
                                          [&](const TranscriptSegment& s) { return s.id == segment.id; });
        if (waiting != m_pendingSegments.end())
            waiting->speaker = segment.speaker;
        else
            m_pendingLabels.insert_or_assign(segment.id, segment);
    }
    if (!m_persistTimer.isActive())
        m_persistTimer.start();
}

void MeetingLifecycleCoordinator::flushPendingSegments()
{
    m_persistTimer.stop();
    if (!m_pendingMeetingID || (m_pendingSegments.empty() && m_pendingLabels.empty()))
        return;
    const QUuid meetingID = *m_pendingMeetingID;
    std::vector<TranscriptSegment> segments;
    segments.swap(m_pendingSegments);
    std::vector<TranscriptSegment> relabelled;
    for (auto& [id, segment] : m_pendingLabels)
        relabelled.push_back(std::move(segment));
    m_pendingLabels.clear();
    m_pendingMeetingID.reset();
    try {
        m_database->appendRecordedSegments(meetingID, segments);
    } catch (const std::exception& error) {
        qCCritical(lcMeetingLifecycle, "Failed to store a transcript segment: %s", error.what());
    }
    try {
        m_database->relabelRecordedSegments(meetingID, relabelled);
    } catch (const std::exception& error) {
        qCCritical(lcMeetingLifecycle, "Failed to store new speaker labels: %s", error.what());
    }
}

void MeetingLifecycleCoordinator::saveClosedTranscript(const Transcript& transcript, const char* logFormat)
{
    // The waiting segments first: the closed transcript replaces every stored one.
    flushPendingSegments();
    try {
        m_database->saveRecordedTranscript(transcript);
    } catch (const std::exception& error) {
        qCCritical(lcMeetingLifecycle, logFormat, error.what());
    }
}

MeetingLifecycleCoordinator::~MeetingLifecycleCoordinator()
{
    disconnect(m_terminationConnection);
    flushPendingSegments();
}

void MeetingLifecycleCoordinator::setCurrentMeeting(std::optional<Meeting> meeting)
{
    m_currentMeeting = std::move(meeting);
    emit currentMeetingChanged();
}

void MeetingLifecycleCoordinator::setIsRecording(bool value)
{
    m_isRecording = value;
    emit isRecordingChanged();
}

void MeetingLifecycleCoordinator::setTranscript(std::optional<Transcript> transcript)
{
    m_transcript = std::move(transcript);
    emit transcriptChanged();
}

void MeetingLifecycleCoordinator::reportError(const QString& text)
{
    if (onError)
        onError(text);
}

void MeetingLifecycleCoordinator::meetingUpdated(const Meeting& meeting)
{
    if (onMeetingUpdated)
        onMeetingUpdated(meeting);
}

std::optional<QString> MeetingLifecycleCoordinator::unfinishedAudioPath() const
{
    if (m_currentMeeting && m_currentMeeting->status != MeetingStatus::completed)
        return m_currentMeeting->audioFilePath;
    return std::nullopt;
}

QCoro::Task<> MeetingLifecycleCoordinator::start(Meeting meeting, AudioSourceSetting audioSource,
                                                 TranscriptionBackendSetting backend)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    auto turn = co_await m_gate->enter();
    if (!self)
        co_return;

    if (m_isRecording) {
        bool unusedEnhance = false;
        co_await stopLocked(false, &unusedEnhance);
        if (!self)
            co_return;
    }

    if (configureBackend) {
        try {
            co_await configureBackend(backend);
        } catch (const std::exception& error) {
            qCCritical(lcMeetingLifecycle, "Failed to configure the speech back-end: %s", error.what());
        }
        if (!self)
            co_return;
    }

    async::startTask([transcription = m_transcription](async::CancellationToken) -> QCoro::Task<> {
        if (transcription)
            co_await transcription->prepareDiarization();
    });

    Meeting working = meeting;
    working.status = MeetingStatus::recording;
    // Recorded before its planned start (started early from its event), the meeting starts when
    // its recording does: its stored length is then what was recorded, never negative.
    working.startTime = MeetingTimes::startOnRecording(meeting.startTime, Instant::now());
    m_meetingTimer->stop();
    m_transcription->reset();
    // A meeting recorded before goes on from its stored words: the stop saves the whole
    // transcript, which replaces the stored one.
    if (const auto stored = storedTranscript(meeting))
        m_transcription->continueFrom(*stored);
    setTranscript(std::nullopt);

    try {
        m_database->updateMeeting(working);
    } catch (const std::exception& error) {
        reportError(describe(error));
        co_return;
    }

    QPointer<SpeechServiceProtocol> speech = m_transcription->speechService();
    auto format = co_await speech->preferredAudioFormat();
    if (!self || !speech)
        co_return;
    m_audioCapture->targetAudioFormat = format;

    auto rollBack = [this, &working, &meeting](const char* logFormat) {
        working.status = rollbackStatus(meeting.status);
        working.startTime = meeting.startTime;
        try {
            m_database->updateMeeting(working);
        } catch (const std::exception& error) {
            qCCritical(lcMeetingLifecycle, logFormat, error.what());
        }
    };

    std::optional<TranscriptSegmentStream> stream;
    QString failure;
    try {
        stream = co_await speech->startTranscription(meeting.id, QStringList{meeting.title});
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (!stream) {
        rollBack("Failed to rollback meeting status after transcription failure: %s");
        reportError(failure);
        co_return;
    }
    m_transcription->startMicTranscription(*stream);

    if (audioSource != AudioSourceSetting::systemOnly) {
        const std::optional<QString> micFailure = startMicrophone(meeting.id);
        if (micFailure) {
            co_await m_transcription->stopTranscription();
            if (!self)
                co_return;
            rollBack("Failed to rollback meeting status after mic failure: %s");
            m_audioCapture->targetAudioFormat.reset();
            reportError(*micFailure);
            co_return;
        }
        if (auto url = m_recordingCoordinator->currentRecordingURL()) {
            working.audioFilePath = *url;
            try {
                m_database->updateMeeting(working);
            } catch (const std::exception& error) {
                qCCritical(lcMeetingLifecycle, "Failed to persist audio file path: %s", error.what());
            }
        }
    }

    setCurrentMeeting(working);
    setIsRecording(true);
    m_meetingTimer->start();

    if (audioSource != AudioSourceSetting::micOnly) {
        co_await startSystemAudio(meeting);
        if (!self)
            co_return;
    }
    meetingUpdated(working);
}

std::optional<Transcript> MeetingLifecycleCoordinator::storedTranscript(const Meeting& meeting)
{
    try {
        if (auto stored = m_database->fetchTranscript(meeting.id))
            return stored;
    } catch (const std::exception& error) {
        qCCritical(lcMeetingLifecycle, "Failed to read the meeting's stored transcript: %s", error.what());
    }
    return meeting.transcript;
}

std::optional<QString> MeetingLifecycleCoordinator::startMicrophone(const QUuid& meetingID)
{
    try {
        m_recordingCoordinator->startRecording(meetingID);
    } catch (const std::exception& error) {
        return describe(error);
    }
    return std::nullopt;
}

QCoro::Task<> MeetingLifecycleCoordinator::startSystemAudio(Meeting meeting)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    const SystemAudioStartOutcome outcome = co_await m_recordingCoordinator->startSystemAudioCapture();
    if (!self)
        co_return;
    switch (outcome.kind) {
    case SystemAudioStartOutcome::Kind::started:
        m_transcription->startSystemTranscription(meeting.id);
        m_transcription->startDiarization();
        break;
    case SystemAudioStartOutcome::Kind::permissionNotGranted:
        reportError(SystemAudioCaptureError::descriptionOf(SystemAudioCaptureError::Code::permissionDenied));
        break;
    case SystemAudioStartOutcome::Kind::failed:
        reportError(QStringLiteral("System audio capture failed: ") + outcome.message);
        break;
    }
}

QCoro::Task<> MeetingLifecycleCoordinator::pause()
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    // The file pauses at the press, not when the pause has been handled.
    if (m_currentMeeting && m_currentMeeting->status == MeetingStatus::recording)
        m_audioCapture->markEndOfRecording();
    auto turn = co_await m_gate->enter();
    if (!self || !m_currentMeeting || m_currentMeeting->status != MeetingStatus::recording)
        co_return;

    Meeting working = *m_currentMeeting;
    working.status = MeetingStatus::paused;
    try {
        m_database->updateMeeting(working);
    } catch (const std::exception& error) {
        reportError(describe(error));
    }
    setCurrentMeeting(working);
    m_meetingTimer->halt();

    // What the microphone heard up to the press reaches the recogniser before it stops.
    co_await m_audioCapture->finishStretch();
    if (!self)
        co_return;
    // The transcription coordinator keeps every stretch on the meeting's time line.
    co_await m_transcription->cancelTranscription();
    if (!self)
        co_return;

    m_audioCapture->stopRecording();
    m_recordingCoordinator->setIsRecording(false);
    m_recordingCoordinator->setAudioLevel(0);

    co_await m_systemAudioCapture->stopCapture();
    if (!self)
        co_return;
    meetingUpdated(working);
}

QCoro::Task<> MeetingLifecycleCoordinator::resume(AudioSourceSetting audioSource)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    auto turn = co_await m_gate->enter();
    if (!self || !m_currentMeeting || m_currentMeeting->status != MeetingStatus::paused)
        co_return;

    Meeting working = *m_currentMeeting;
    working.status = MeetingStatus::recording;
    try {
        m_database->updateMeeting(working);
    } catch (const std::exception& error) {
        reportError(describe(error));
        co_return;
    }
    setCurrentMeeting(working);
    m_meetingTimer->start();

    // A resume that cannot capture goes back to paused, so nothing shows "recording" while
    // nothing is heard.
    auto backToPaused = [this, &working] {
        m_meetingTimer->halt();
        working.status = MeetingStatus::paused;
        try {
            m_database->updateMeeting(working);
        } catch (const std::exception& error) {
            qCCritical(lcMeetingLifecycle, "Failed to restore paused status after a failed resume: %s", error.what());
        }
        setCurrentMeeting(working);
    };

    QPointer<SpeechServiceProtocol> speech = m_transcription->speechService();
    std::optional<TranscriptSegmentStream> stream;
    QString failure;
    try {
        stream = co_await speech->startTranscription(working.id, QStringList{working.title});
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (!stream) {
        backToPaused();
        reportError(failure);
        co_return;
    }
    m_transcription->startMicTranscription(*stream);

    if (audioSource != AudioSourceSetting::systemOnly) {
        const std::optional<QString> micFailure = startMicrophone(working.id);
        if (micFailure) {
            co_await m_transcription->cancelTranscription();
            if (!self)
                co_return;
            backToPaused();
            reportError(*micFailure);
            co_return;
        }
    }

    if (audioSource != AudioSourceSetting::micOnly) {
        co_await startSystemAudio(working);
        if (!self)
            co_return;
    }
    meetingUpdated(working);
}

QCoro::Task<> MeetingLifecycleCoordinator::stop(bool autoEnhance)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    // The recording ends at the press: what the microphone hears while the transcript is
    // finished and labelled stays out of the file.
    if (!m_isStopping && m_currentMeeting && MeetingStatuses::isInProgress(m_currentMeeting->status))
        m_audioCapture->markEndOfRecording();
    bool enhanceAfter = false;
    {
        auto turn = co_await m_gate->enter();
        if (!self)
            co_return;
        co_await stopLocked(autoEnhance, &enhanceAfter);
        if (!self)
            co_return;
    }
    if (!enhanceAfter)
        co_return;
    co_await async::sleepFor(std::chrono::milliseconds(kAutoEnhanceDelayMs));
    if (self && self->onAutoEnhance)
        self->onAutoEnhance();
}

QCoro::Task<> MeetingLifecycleCoordinator::stopLocked(bool autoEnhance, bool* enhanceAfter)
{
    // Only a meeting that is being recorded can be stopped: stopping an ended one again would
    // rewrite its end time and ask for a second enhancement.
    if (m_isStopping || !m_currentMeeting || !MeetingStatuses::isInProgress(m_currentMeeting->status))
        co_return;
    QPointer<MeetingLifecycleCoordinator> self(this);

    m_isStopping = true;
    m_stopTranscriptPending = true;
    m_stoppingMeetingID = m_currentMeeting->id;
    Meeting working = *m_currentMeeting;
    working.status = MeetingStatus::completed;
    working.endTime = MeetingTimes::endOnStop(working.startTime, Instant::now());

    m_meetingTimer->halt();
    try {
        m_database->updateMeeting(working);
    } catch (const std::exception& error) {
        reportError(describe(error));
    }
    setIsRecording(false);
    setCurrentMeeting(working);
    meetingUpdated(working);

    // The last words before the press reach the recogniser before it stops.
    co_await m_audioCapture->finishStretch();
    if (!self)
        co_return;
    // The whole meeting, every stretch between pauses.
    auto joined = co_await m_transcription->stopTranscription();
    if (!self)
        co_return;
    if (joined) {
        setTranscript(joined);
        working.transcript = joined;
        saveClosedTranscript(*joined, "Failed to save transcript: %s");
        setCurrentMeeting(working);
        meetingUpdated(working);
    }
    m_stopTranscriptPending = false;

    auto labelled = co_await m_transcription->applyFinalDiarization(m_transcript);
    if (!self)
        co_return;
    if (labelled) {
        setTranscript(labelled);
        // Only the meeting this stop closed gets the labels.
        if (m_currentMeeting && m_currentMeeting->id == working.id) {
            Meeting copy = *m_currentMeeting;
            copy.transcript = labelled;
            setCurrentMeeting(copy);
            try {
                m_database->updateTranscript(*labelled);
            } catch (const std::exception& error) {
                qCCritical(lcMeetingLifecycle, "Failed to persist diarized transcript: %s", error.what());
            }
        }
    }

    m_recordingCoordinator->stopRecording(true);
    co_await m_systemAudioCapture->stopCapture();
    if (!self)
        co_return;

    if (m_agentBrain) {
        try {
            co_await m_agentBrain->evaluateMeeting(working);
        } catch (const std::exception& error) {
            qCCritical(lcMeetingLifecycle, "Assistant evaluation failed: %s", error.what());
        }
        if (!self)
            co_return;
    }
    m_stoppingMeetingID.reset();
    m_isStopping = false;
    *enhanceAfter = autoEnhance;
}

QCoro::Task<> MeetingLifecycleCoordinator::dismiss(bool saveTranscript)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    auto turn = co_await m_gate->enter();
    if (!self)
        co_return;
    co_await dismissLocked(saveTranscript);
}

QCoro::Task<bool> MeetingLifecycleCoordinator::deleteMeeting(QUuid meetingID, std::function<void()> deleteRows)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    auto turn = co_await m_gate->enter();
    if (!self)
        co_return false;
    // The rows go first, in one transaction, and the recording only after them: a refusal here
    // has changed nothing, and the meeting records on.
    deleteRows();
    if (!m_currentMeeting || m_currentMeeting->id != meetingID)
        co_return false;
    co_await dismissLocked(false);
    co_return true;
}

QCoro::Task<> MeetingLifecycleCoordinator::dismissLocked(bool saveTranscript)
{
    QPointer<MeetingLifecycleCoordinator> self(this);
    const std::optional<QString> path = unfinishedAudioPath();
    const std::optional<QUuid> meetingID = m_currentMeeting ? std::optional<QUuid>(m_currentMeeting->id) : std::nullopt;
    m_meetingTimer->stop();
    m_transcription->cancelTasks();
    // Only this meeting's enhancement: another meeting's goes on.
    if (meetingID)
        m_enhancementCoordinator->cancel(*meetingID);

    if (m_isRecording || m_recordingCoordinator->isRecording()) {
        m_recordingCoordinator->stopRecording(true);
        auto last = co_await m_transcription->stopTranscription();
        if (!self)
            co_return;
        if (saveTranscript && last && m_currentMeeting) {
            last->meetingID = m_currentMeeting->id;
            saveClosedTranscript(*last, "Failed to save transcript on dismiss: %s");
        }
        co_await m_systemAudioCapture->stopCapture();
        if (!self)
            co_return;
    }

    // The stored path only picks a name inside the recordings folder; a failed removal is ignored.
    if (path && meetingID)
        RecordingFiles::remove(*meetingID, path);

    // A deleted meeting keeps nothing, also none of the segments stored while it recorded.
    if (!saveTranscript && m_currentMeeting) {
        flushPendingSegments();
        try {
            m_database->discardRecordedSegments(m_currentMeeting->id);
        } catch (const std::exception& error) {
            qCCritical(lcMeetingLifecycle, "Failed to drop the stored segments: %s", error.what());
        }
    }

    m_audioCapture->targetAudioFormat.reset();
    setCurrentMeeting(std::nullopt);
    setIsRecording(false);
    setTranscript(std::nullopt);
    m_transcription->reset();

    // Show the input device the next recording would use.
    AudioDeviceManager& devices = m_recordingCoordinator->audioDeviceManager();
    m_recordingCoordinator->setActiveInputDeviceName(devices.deviceName(devices.preferredInputDeviceID()).value_or(QStringLiteral("Default")));
}

void MeetingLifecycleCoordinator::observeTermination()
{
    // Qt leaves its event loop at quit, so work posted from here would never run: the close
    // happens inside aboutToQuit, which SIGTERM, SIGINT and SIGHUP reach through quit().
    if (auto* app = QCoreApplication::instance()) {
        m_terminationConnection = connect(app, &QCoreApplication::aboutToQuit, this,
                                          &MeetingLifecycleCoordinator::handleTermination, Qt::DirectConnection);
        QuitSignalWatcher::install();
    }
}

void MeetingLifecycleCoordinator::handleTermination()
{
    flushPendingSegments();
    if (!m_currentMeeting || !MeetingStatuses::isInProgress(m_currentMeeting->status)) {
        // A stop that has not stored its transcript yet will never resume: store what was heard.
        if (m_isStopping && m_stopTranscriptPending && m_stoppingMeetingID) {
            Transcript heard;
            heard.id = Uuid::create();
            heard.meetingID = *m_stoppingMeetingID;
            heard.language = QStringLiteral("en-US");
            heard.createdAt = Instant::now();
            if (auto snapshot = m_transcription->currentTranscript()) {
                heard.segments = snapshot->segments;
                heard.language = snapshot->language;
            } else {
                const auto& live = m_transcription->liveSegments();
                heard.segments.assign(live.begin(), live.end());
            }
            m_stopTranscriptPending = false;
            if (!heard.segments.empty())
                saveClosedTranscript(heard, "Failed to save transcript on termination: %s");
            m_recordingCoordinator->stopRecording(true);
        }
        return;
    }

    Meeting working = *m_currentMeeting;
    working.status = MeetingStatus::completed;
    working.endTime = MeetingTimes::endOnStop(working.startTime, Instant::now());
    m_meetingTimer->halt();
    m_transcription->cancelTasks();
    m_enhancementCoordinator->cancel();
    m_recordingCoordinator->stopRecording(true);

    // The whole meeting so far, also after a pause (the back-end alone holds only the last stretch).
    if (auto snapshot = m_transcription->currentTranscript()) {
        snapshot->meetingID = working.id;
        saveClosedTranscript(*snapshot, "Failed to save transcript on termination: %s");
        working.transcript = snapshot;
    }
    try {
        m_database->updateMeeting(working);
    } catch (const std::exception& error) {
        qCCritical(lcMeetingLifecycle, "Failed to update meeting on termination: %s", error.what());
    }
    setIsRecording(false);
    // The capture services live as long as this coordinator's owner does.
    async::startTask([self = QPointer(this)](async::CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->m_systemAudioCapture->stopCapture();
    });
}

bool MeetingLifecycleCoordinator::adoptFinishedMeeting(const Meeting& meeting)
{
    if (meeting.status != MeetingStatus::completed || m_isStopping || m_isRecording || m_gate->isBusy())
        return false;
    if (m_currentMeeting && MeetingStatuses::isInProgress(m_currentMeeting->status))
        return false;
    if (m_currentMeeting && m_currentMeeting->id == meeting.id)
        return true;
    if (m_transcription)
        m_transcription->reset();
    setTranscript(meeting.transcript);
    setCurrentMeeting(meeting);
    return true;
}
