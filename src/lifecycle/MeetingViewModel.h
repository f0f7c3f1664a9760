#pragma once

#include "lifecycle/EnhancementPhase.h"
#include "lifecycle/MeetingPhase.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Transcript.h"
#include "model/TranscriptSegment.h"
#include "platform/async/TaskHandle.h"
#include "platform/calendar/CalendarEvent.h"
#include "speech/AudioSourceSetting.h"
#include "speech/SpeakerDiarizationService.h"
#include "speech/TranscriptionBackendSetting.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class AgentBrain;
class AudioCaptureServiceProtocol;
class AudioDeviceDirectory;
class CalendarService;
class CalendarStore;
class DatabaseManager;
class EnhancementCoordinator;
class TranscriptionCoordinator;
class LocalLanguageModelClient;
class MeetingLifecycleCoordinator;
class MeetingTimer;
class NoteEnhancer;
class NotesCoordinator;
class RecordingCoordinator;
class SpeechServiceProtocol;
class SystemAudioCaptureServiceProtocol;
class UserSettings;
namespace TranscriptRead {
struct Rows;
}
#include "lifecycle/VariantListModel.h"

// The application state of the meeting side: builds and owns the services that run a meeting,
// mirrors their state into its own properties (which QML binds to), keeps the meeting list and
// the day's calendar events, and offers the meeting operations. Main thread only.
//
// Each operation exists twice: a coroutine for C++ callers (run...) and a Q_INVOKABLE of the
// same meaning for QML, which starts the coroutine on the next turn of the event loop.
class MeetingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(VariantListModel* meetings READ meetingsModel CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QVariantMap currentMeeting READ currentMeetingMap NOTIFY currentMeetingChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QVariantMap transcript READ transcriptMap NOTIFY transcriptChanged)
    Q_PROPERTY(VariantListModel* calendarEvents READ calendarEventsModel CONSTANT)
    Q_PROPERTY(QVariantList upcomingEvents READ upcomingEventsList NOTIFY calendarEventsChanged)
    Q_PROPERTY(bool isEnhancing READ isEnhancing NOTIFY isEnhancingChanged)
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(QString formattedElapsedTime READ formattedElapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(VariantListModel* liveSegments READ liveSegmentsModel CONSTANT)
    Q_PROPERTY(bool isTranscriptVisible READ isTranscriptVisible WRITE setIsTranscriptVisible NOTIFY isTranscriptVisibleChanged)
    Q_PROPERTY(EnhancementState enhancementState READ enhancementState NOTIFY enhancementProgressChanged)
    Q_PROPERTY(double enhancementProgressValue READ enhancementProgressValue NOTIFY enhancementProgressChanged)
    Q_PROPERTY(QString enhancementStep READ enhancementStep NOTIFY enhancementProgressChanged)
    Q_PROPERTY(QString enhancementMessage READ enhancementMessage NOTIFY enhancementProgressChanged)
    Q_PROPERTY(QString transcriptError READ transcriptErrorText NOTIFY transcriptErrorChanged)
    Q_PROPERTY(QString transcriptNotice READ transcriptNotice NOTIFY transcriptNoticeChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QString volatileText READ volatileText NOTIFY volatileTextChanged)
    Q_PROPERTY(QString activeInputDeviceName READ activeInputDeviceName NOTIFY activeInputDeviceNameChanged)
    Q_PROPERTY(VariantListModel* manualNotes READ manualNotesModel CONSTANT)
    Q_PROPERTY(MeetingPhases::MeetingPhase phase READ phase NOTIFY phaseChanged)

public:
    // The enhancement phase's case, for QML (the payloads are the three properties beside it).
    // `queued`: the current meeting's enhancement waits while another meeting's is written.
    enum class EnhancementState { generating, failed, idle, complete, queued };
    Q_ENUM(EnhancementState)

    // Replacements for the platform services, for tests and tools; empty members take the
    // desktop's own.
    struct Environment {
        std::unique_ptr<CalendarStore> calendarStore;
        std::unique_ptr<LocalLanguageModelClient> languageModel;
        SpeakerDiarizationService::EngineFactory diarizationEngine;
        std::shared_ptr<AudioDeviceDirectory> deviceDirectory;
        UserSettings* settings = nullptr;
    };

    MeetingViewModel(DatabaseManager& database, SpeechServiceProtocol& speechService,
                     AudioCaptureServiceProtocol& audioCapture, SystemAudioCaptureServiceProtocol& systemAudioCapture,
                     QObject* parent = nullptr);
    MeetingViewModel(DatabaseManager& database, SpeechServiceProtocol& speechService,
                     AudioCaptureServiceProtocol& audioCapture, SystemAudioCaptureServiceProtocol& systemAudioCapture,
                     Environment environment, QObject* parent = nullptr);
    ~MeetingViewModel() override;

    // State (C++ forms).
    const std::vector<Meeting>& meetings() const { return m_meetings; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<Meeting>& currentMeeting() const { return m_currentMeeting; }
    bool isRecording() const { return m_isRecording; }
    const std::optional<Transcript>& transcript() const { return m_transcript; }
    const std::vector<CalendarEvent>& calendarEvents() const { return m_calendarEvents; }
    bool isEnhancing() const { return m_isEnhancing; }
    double elapsedTime() const { return m_elapsedTime; }
    const QList<TranscriptSegment>& liveSegments() const { return m_liveSegments; }
    bool isTranscriptVisible() const { return m_isTranscriptVisible; }
    void setIsTranscriptVisible(bool visible);
    const EnhancementPhase& enhancementProgress() const { return m_enhancementProgress; }
    const std::optional<QString>& transcriptError() const { return m_transcriptError; }
    QString transcriptErrorText() const { return m_transcriptError.value_or(QString()); }
    // The transcription's notice line (which engine, and why), read from the coordinator.
    QString transcriptNotice() const;
    float audioLevel() const { return m_audioLevel; }
    const QString& volatileText() const { return m_volatileText; }
    const QString& activeInputDeviceName() const { return m_activeInputDeviceName; }
    const std::vector<Note>& manualNotes() const { return m_manualNotes; }

    AudioSourceSetting audioSourceSetting() const;
    TranscriptionBackendSetting transcriptionBackendSetting() const;
    bool autoEnhanceAfterRecording() const;

    MeetingPhase phase() const;
    QString formattedElapsedTime() const;
    std::vector<CalendarEvent> upcomingEvents() const;

    // Collaborators.
    RecordingCoordinator& recordingCoordinator() const { return *m_recordingCoordinator; }
    TranscriptionCoordinator& transcriptionCoordinator() const { return *m_transcription; }
    EnhancementCoordinator& enhancementCoordinator() const { return *m_enhancementCoordinator; }
    MeetingTimer& meetingTimer() const { return *m_meetingTimer; }
    MeetingLifecycleCoordinator& lifecycleCoordinator() const { return *m_lifecycle; }
    NotesCoordinator& notesCoordinator() const { return *m_notesCoordinator; }
    CalendarService& calendarService() const { return *m_calendarService; }
    SpeakerDiarizationService& diarizationService() const { return *m_diarization; }

    // Operations (C++).
    // The list comes without transcripts: a meeting's transcript is read from the store when a
    // view needs it (loadTranscript), so that a long history costs neither start-up time nor
    // memory. Meetings the start-up clean-up recovered come with theirs.
    void loadMeetings();
    // Another live copy of the app may be recording into the same store (this one could not
    // take the data folder's lock): loadMeetings leaves the meetings stored as recording or
    // paused, and their recorded segments, as they are. Call before the first load.
    void leaveInterruptedMeetings() { m_staleMeetingsCleaned = true; }
    // Reads the meeting's stored transcript into its entry of `meetings`, unless the entry
    // already holds what is known of it. True when the entry changed (meetingsChanged was
    // emitted). Only the last few transcripts read this way are kept; an older one is let go
    // again (never the current meeting's, nor one the lifecycle or an enhancement handed in).
    bool loadTranscript(const QUuid& meetingID);
    // The same for a view that opens the meeting, without holding the main loop: a transcript
    // that takes long to decode (stored as several rows, or a very long one) is decoded and
    // folded on a worker thread and comes into the entry on a later turn (meetingsChanged);
    // meanwhile isTranscriptLoading is true. A short one is read at once, as by loadTranscript.
    // A result that something newer made out of date meanwhile is dropped: the meeting's
    // transcript handed in (a recording's save, an enhancement), read by loadTranscript, or the
    // meeting deleted.
    bool openTranscript(const QUuid& meetingID);
    bool isTranscriptLoading(const QUuid& meetingID) const { return m_transcriptLoads.contains(meetingID); }
    Meeting createMeeting(const QString& title, MeetingType type);
    QCoro::Task<> runStartQuickMeeting();
    QCoro::Task<> runStartMeetingFromEvent(CalendarEvent event);
    QCoro::Task<> runStartRecording(Meeting meeting);
    // By the display phase (MeetingPhases::toggleAction); `shownMeetingID` names the meeting the
    // window shows, which starts when it is a never recorded one other than the current.
    QCoro::Task<> runToggleRecording(std::optional<QUuid> shownMeetingID = std::nullopt);
    QCoro::Task<> runPauseRecording();
    QCoro::Task<> runResumeRecording();
    QCoro::Task<> runStopRecording();
    QCoro::Task<> runDeleteMeeting(Meeting meeting);
    QCoro::Task<> runDismissCurrentMeeting();
    void addNote(const QString& content, const std::optional<QUuid>& meetingID);
    void enhanceCurrentMeeting();
    void applyEnhancedMeeting(std::optional<Meeting> result, const QUuid& enhancedID,
                              std::optional<Transcript> capturedTranscript);

    // Operations (QML): each starts on the next turn of the event loop.
    Q_INVOKABLE void reload() { loadMeetings(); }
    // The error banner's dismiss button.
    Q_INVOKABLE void clearError() { setError(std::nullopt); }
    Q_INVOKABLE QString createMeeting(const QString& title, const QString& meetingType);
    Q_INVOKABLE void startQuickMeeting();
    Q_INVOKABLE void startMeetingFromEvent(int upcomingIndex);
    Q_INVOKABLE void startRecording(const QString& meetingID);
    Q_INVOKABLE void toggleRecording(const QString& shownMeetingID = QString());
    Q_INVOKABLE void pauseRecording();
    Q_INVOKABLE void resumeRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void deleteMeeting(const QString& meetingID);
    Q_INVOKABLE void addNote(const QString& content, const QString& meetingID);
    Q_INVOKABLE void enhance() { enhanceCurrentMeeting(); }

    VariantListModel* meetingsModel() const { return m_meetingsModel; }
    VariantListModel* calendarEventsModel() const { return m_calendarEventsModel; }
    VariantListModel* liveSegmentsModel() const { return m_liveSegmentsModel; }
    VariantListModel* manualNotesModel() const { return m_manualNotesModel; }
    QVariantMap currentMeetingMap() const;
    QVariantMap transcriptMap() const;
    QVariantList upcomingEventsList() const;
    EnhancementState enhancementState() const;
    double enhancementProgressValue() const { return m_enhancementProgress.progress(); }
    QString enhancementStep() const;
    QString enhancementMessage() const;

    static QVariantMap toVariant(const Meeting& meeting);
    static QVariantMap toVariant(const TranscriptSegment& segment);
    static QVariantMap toVariant(const Note& note);
    static QVariantMap toVariant(const CalendarEvent& event);

signals:
    void meetingsChanged();
    void isLoadingChanged();
    void errorChanged();
    void currentMeetingChanged();
    void isRecordingChanged();
    void transcriptChanged();
    void calendarEventsChanged();
    void isEnhancingChanged();
    void elapsedTimeChanged();
    void isTranscriptVisibleChanged();
    void enhancementProgressChanged();
    void transcriptErrorChanged();
    void transcriptNoticeChanged();
    void audioLevelChanged();
    void volatileTextChanged();
    void activeInputDeviceNameChanged();
    void manualNotesChanged();
    void liveSegmentsChanged();
    void phaseChanged();

private:
    void setupBindings();
    void startCalendarRefresh();
    void replaceMeeting(const Meeting& meeting);
    // Takes the current meeting's own enhancement into isEnhancing and enhancementProgress.
    void followEnhancement();
    // A meeting of the user's has been recorded: kept in the settings for good (the welcome
    // banner leaves for it).
    void noteMeetingRecorded();
    // Shows the meeting's row as the store holds it now (after a start that did not happen).
    void showStoredStatus(const QUuid& meetingID);
    // The view model's side of a dismissal: the recording properties back to their start.
    void resetAfterDismiss();
    // Puts the meeting in place of the entry with its identifier; false when there is none.
    // The caller emits meetingsChanged.
    bool updateEntry(const Meeting& meeting);
    void setEntry(std::size_t index, const Meeting& meeting);
    std::optional<Transcript> readTranscript(const QUuid& meetingID);
    // Reads the meeting's stored rows. A transcript quick to decode is decoded at once: true, with
    // `transcript` set (nothing when none is stored or it cannot be read, which is logged). A long
    // one is left in `rows` for a worker: false.
    bool readTranscriptAtOnce(const QUuid& meetingID, std::optional<Transcript>& transcript,
                              std::shared_ptr<const TranscriptRead::Rows>& rows);
    // Decodes and folds the rows on a worker thread, writes a fold of several rows back, and puts
    // the transcript into the meeting's entry on a later turn, unless the load was dropped.
    void foldTranscriptOffMainThread(std::shared_ptr<const TranscriptRead::Rows> rows);
    // The entry of the meeting takes the transcript read for it, which is kept as one of the last few.
    void keepReadTranscript(const QUuid& meetingID, std::optional<Transcript> transcript);
    void transcriptHandedIn(const Meeting& meeting);
    void releaseOldTranscripts();
    QVariantMap row(const Meeting& meeting) const;
    void fetchCalendarEvents();
    std::optional<Meeting> meetingByID(const QString& id) const;
    template <typename F>
    void later(F operation);

    void setMeetings(std::vector<Meeting> meetings);
    void setError(std::optional<QString> error);
    void setCurrentMeeting(std::optional<Meeting> meeting);
    void setIsRecording(bool value);
    void setTranscript(std::optional<Transcript> transcript);
    void setCalendarEvents(std::vector<CalendarEvent> events);
    void setIsEnhancing(bool value);
    void setElapsedTime(double value);
    void setLiveSegments(QList<TranscriptSegment> segments);
    void setEnhancementProgress(EnhancementPhase phase);
    void setTranscriptError(std::optional<QString> text);
    void setAudioLevel(float value);
    void setVolatileText(QString text);
    void setActiveInputDeviceName(QString name);
    void setManualNotes(std::vector<Note> notes);
    void notifyPhase();

    std::vector<Meeting> m_meetings;
    // Entries whose `transcript` is what is known of the meeting's (read from the store, or
    // handed in by the lifecycle or an enhancement); the others carry none until they are read.
    QSet<QUuid> m_transcriptKnown;
    // The transcripts read from the store, oldest first: only the last kKeptTranscripts stay.
    std::deque<QUuid> m_transcriptsRead;
    // Meetings with a stored transcript, for the list's "hasTranscript" without reading it.
    QSet<QUuid> m_storedTranscripts;
    // The meetings whose transcript is being decoded off the main thread, by the number of the
    // load under way: a load puts its result in only while it is still its meeting's own.
    QHash<QUuid, quint64> m_transcriptLoads;
    quint64 m_lastTranscriptLoad = 0;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<Meeting> m_currentMeeting;
    bool m_isRecording = false;
    std::optional<Transcript> m_transcript;
    std::vector<CalendarEvent> m_calendarEvents;
    bool m_isEnhancing = false;
    double m_elapsedTime = 0;
    QList<TranscriptSegment> m_liveSegments;
    bool m_isTranscriptVisible = true;
    EnhancementPhase m_enhancementProgress = EnhancementPhase::idle();
    std::optional<QString> m_transcriptError;
    float m_audioLevel = 0;
    QString m_volatileText;
    QString m_activeInputDeviceName = QStringLiteral("Default");
    std::vector<Note> m_manualNotes;
    MeetingPhase m_lastPhase = MeetingPhase::idle;
    // The stale clean-up runs once: later loads (the window shown again) must not close the
    // meeting that is being recorded.
    bool m_staleMeetingsCleaned = false;

    DatabaseManager* m_database;
    UserSettings* m_settings;
    CalendarService* m_calendarService;
    RecordingCoordinator* m_recordingCoordinator;
    SpeakerDiarizationService* m_diarization;
    TranscriptionCoordinator* m_transcription;
    NoteEnhancer* m_noteEnhancer;
    EnhancementCoordinator* m_enhancementCoordinator;
    MeetingTimer* m_meetingTimer;
    NotesCoordinator* m_notesCoordinator;
    AgentBrain* m_agentBrain;
    MeetingLifecycleCoordinator* m_lifecycle;
    async::TaskHandle<> m_calendarRefreshTask;

    VariantListModel* m_meetingsModel;
    VariantListModel* m_calendarEventsModel;
    VariantListModel* m_liveSegmentsModel;
    VariantListModel* m_manualNotesModel;
};
