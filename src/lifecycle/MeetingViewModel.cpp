/*
 * Presents meetings to QML: it builds the recording, transcription, enhancement, notes and
 * lifecycle coordinators, mirrors their state into its own properties, and turns QML calls into
 * coroutines that start on a later turn of the event loop. The meeting list keeps each meeting's
 * row in a VariantListModel next to a vector of Meeting values, and updates both together.
 * Transcripts are read lazily: on opening, for a recovered meeting, or on a worker when the stored
 * rows are large. Those reads are tracked in m_transcriptKnown, m_transcriptsRead,
 * m_storedTranscripts and m_transcriptLoads, and at most kKeptTranscripts read transcripts are
 * held.
 */
#include "MeetingViewModel.h"

#include "CalendarService.h"
#include "EnhancementCoordinator.h"
#include "MeetingLifecycleCoordinator.h"
#include "MeetingTimer.h"
#include "NoteEnhancer.h"
#include "NotesCoordinator.h"
#include "VariantListModel.h"
#include "assistant/AgentBrain.h"
#include "audio/RecordingCoordinator.h"
#include "platform/async/OnWorker.h"
#include "platform/async/QueuedCall.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/foundation/DateTexts.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "settings/UserSettings.h"
#include "speech/SpeechServiceProtocol.h"
#include "speech/TranscriptionCoordinator.h"
#include "storage/DatabaseManager.h"
#include "storage/TranscriptRead.h"

#include <algorithm>
#include <functional>
#include <utility>


#include <chrono>

using namespace std::chrono_literals;

namespace {
// Transcripts read from the store for the views that are kept at once: the detail column's and
// a few recently opened ones, so that going back and forth does not read them again.
constexpr std::size_t kKeptTranscripts = 8;

// Set as the error when the current meeting's transcript is absent or has no segments, so nothing
// is enhanced.
const QString kNoTranscriptMessage =
    QStringLiteral("Cannot enhance: no transcript available. Please record a meeting first.");

// Turns the exception's what() text into the view model's error text, read as UTF-8.
QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// An absent time becomes an invalid QVariant, so the row's field is empty rather than a date.
QVariant optionalTime(const std::optional<Instant>& time)
{
    return time ? QVariant(time->toDateTime()) : QVariant();
}
}  // namespace

// The operation receives the raw pointer and returns a task that is awaited here. The cancellation
// token is ignored, so once started the operation runs to its end.
template <typename F>
void MeetingViewModel::later(F operation)
{
    // QML calls return at once; the coroutine starts on the next turn of the event loop.
    async::startTask([self = QPointer(this), operation = std::move(operation)](async::CancellationToken) -> QCoro::Task<> {
        // Checked only before the operation starts; each run* operation keeps its own QPointer to
        // check after its own awaits.
        if (self)
            co_await operation(self.data());
    });
}

// Uses a default Environment, so every collaborator falls back to its default form.
MeetingViewModel::MeetingViewModel(DatabaseManager& database, SpeechServiceProtocol& speechService,
                                   AudioCaptureServiceProtocol& audioCapture,
                                   SystemAudioCaptureServiceProtocol& systemAudioCapture, QObject* parent)
    : MeetingViewModel(database, speechService, audioCapture, systemAudioCapture, Environment{}, parent)
{
}

// Each Environment field that is set replaces a default: the settings, the calendar store, the
// diarization engine and the language model. The order of construction matters, because later
// objects take references to earlier ones.
MeetingViewModel::MeetingViewModel(DatabaseManager& database, SpeechServiceProtocol& speechService,
                                   AudioCaptureServiceProtocol& audioCapture,
                                   SystemAudioCaptureServiceProtocol& systemAudioCapture, Environment environment,
                                   QObject* parent)
    : QObject(parent)
    , m_database(&database)
    , m_settings(environment.settings ? environment.settings : &UserSettings::shared())
{
    // Every object made here has this as its Qt parent and is deleted with the view model.
    m_calendarService = environment.calendarStore ? new CalendarService(std::move(environment.calendarStore), this)
                                                  : new CalendarService(this);
    // These role names are the keys that row() and toVariant(const Meeting&) produce; each row map
    // is read by these roles.
    m_meetingsModel = new VariantListModel({"id", "title", "startTime", "endTime", "status", "meetingType",
                                            "audioFilePath", "hasTranscript", "hasEnhancedNotes", "summary"},
                                           this);
    m_calendarEventsModel = new VariantListModel({"id", "title", "startDate", "endDate", "attendeeCount"}, this);
    m_liveSegmentsModel = new VariantListModel({"id", "text", "startTime", "endTime", "confidence", "speaker"}, this);
    m_manualNotesModel = new VariantListModel({"id", "meetingID", "content", "isPinned", "createdAt", "updatedAt"}, this);

    m_recordingCoordinator = new RecordingCoordinator(&audioCapture, &systemAudioCapture,
                                                      std::move(environment.deviceDirectory), this);
    m_diarization = environment.diarizationEngine
                        ? new SpeakerDiarizationService(std::move(environment.diarizationEngine), this)
                        : new SpeakerDiarizationService(this);
    m_transcription = new TranscriptionCoordinator(&speechService, m_diarization, this);
    m_noteEnhancer = environment.languageModel ? new NoteEnhancer(std::move(environment.languageModel), this)
                                               : new NoteEnhancer(this);
    // Takes a reference to the note enhancer, so that enhancer has to be built first.
    m_enhancementCoordinator = new EnhancementCoordinator(*m_noteEnhancer, database, this);
    m_meetingTimer = new MeetingTimer(this);
    m_notesCoordinator = new NotesCoordinator(database, this);
    m_agentBrain = new AgentBrain(database, this);
    // The lifecycle holds references to the recording, transcription, enhancement, timer, database
    // and assistant objects, so it is built after all of them.
    m_lifecycle = new MeetingLifecycleCoordinator(*m_recordingCoordinator, audioCapture, systemAudioCapture,
                                                  *m_transcription, *m_enhancementCoordinator, *m_meetingTimer,
                                                  database, *m_agentBrain, this);
    // Runs last, because each mirror reads its source's current value at once, and every source
    // must exist by then.
    setupBindings();
}

MeetingViewModel::~MeetingViewModel()
{
    // Ends the periodic calendar loop so that it does not run on past this object.
    m_calendarRefreshTask.cancel();
    // Callbacks into this object must not outlive it.
    m_lifecycle->onMeetingUpdated = nullptr;
    m_lifecycle->onError = nullptr;
    m_lifecycle->onAutoEnhance = nullptr;
    m_notesCoordinator->onError = nullptr;
    m_recordingCoordinator->onConvertedAudioBuffer = nullptr;
    m_recordingCoordinator->onSystemAudioBuffer = nullptr;
}

// Connects every coordinator's change signals to the matching setters and installs the callbacks
// the coordinators call back into. The calendar refresh loop is started from here as well.
void MeetingViewModel::setupBindings()
{
    // Mirrors: the current value at once, then every change, synchronously.
    auto mirror = [this](auto* source, auto signal, auto apply) {
        // Copies the current value first, so the view model's state is right even if the source
        // never emits again.
        apply();
        // A direct connection runs apply inside the emitter's call, so this property has changed
        // before the emitter returns. Using this as the context object drops the connection when
        // the view model is destroyed.
        connect(source, signal, this, apply, Qt::DirectConnection);
    };
    // The timer's count is copied rather than read on demand, so elapsedTime and
    // formattedElapsedTime follow each tick.
    mirror(m_meetingTimer, &MeetingTimer::elapsedTimeChanged, [this] { setElapsedTime(m_meetingTimer->elapsedTime()); });
    mirror(m_recordingCoordinator, &RecordingCoordinator::audioLevelChanged,
           [this] { setAudioLevel(m_recordingCoordinator->audioLevel()); });
    mirror(m_recordingCoordinator, &RecordingCoordinator::activeInputDeviceNameChanged,
           [this] { setActiveInputDeviceName(m_recordingCoordinator->activeInputDeviceName()); });
    mirror(m_transcription, &TranscriptionCoordinator::liveSegmentsChanged,
           [this] { setLiveSegments(m_transcription->liveSegments()); });
    mirror(m_transcription, &TranscriptionCoordinator::volatileTextChanged,
           [this] { setVolatileText(m_transcription->volatileText()); });
    mirror(m_transcription, &TranscriptionCoordinator::transcriptErrorChanged,
           [this] { setTranscriptError(m_transcription->transcriptError()); });
    // Only the signal is forwarded; transcriptNotice() reads the coordinator's text each time it
    // is asked.
    connect(m_transcription, &TranscriptionCoordinator::transcriptNoticeChanged, this,
            &MeetingViewModel::transcriptNoticeChanged);
    // The enhancement shown is the current meeting's own (another meeting's may run meanwhile):
    // followed here and at every change of the current meeting (setCurrentMeeting).
    connect(m_enhancementCoordinator, &EnhancementCoordinator::enhancementChanged, this,
            [this](const QUuid& meetingID) {
                // An enhancement of a meeting that is not current changes nothing shown here.
                if (m_currentMeeting && m_currentMeeting->id == meetingID)
                    followEnhancement();
            },
            Qt::DirectConnection);
    // setCurrentMeeting also follows that meeting's enhancement and recomputes the phase.
    mirror(m_lifecycle, &MeetingLifecycleCoordinator::currentMeetingChanged,
           [this] { setCurrentMeeting(m_lifecycle->currentMeeting()); });
    mirror(m_lifecycle, &MeetingLifecycleCoordinator::isRecordingChanged,
           [this] { setIsRecording(m_lifecycle->isRecording()); });
    mirror(m_lifecycle, &MeetingLifecycleCoordinator::transcriptChanged,
           [this] { setTranscript(m_lifecycle->transcript()); });
    mirror(m_notesCoordinator, &NotesCoordinator::manualNotesChanged,
           [this] { setManualNotes(m_notesCoordinator->manualNotes()); });

    // Calendar events always arrive on a later turn of the main loop.
    connect(m_calendarService, &CalendarService::upcomingMeetingsChanged, this,
            [this] { async::queuedCall(this, [this] { setCalendarEvents(m_calendarService->upcomingMeetings()); }); },
            Qt::DirectConnection);

    // The loop sleeps before its first fetch; the first list comes from fetchCalendarEvents, which
    // loadMeetings calls.
    startCalendarRefresh();

    // The callbacks are held by other objects, so each one checks this pointer before touching the
    // view model; the destructor also clears them.
    QPointer<MeetingViewModel> self(this);
    // Runs for each converted microphone buffer, in the order of transcription first, then the
    // level.
    m_recordingCoordinator->onConvertedAudioBuffer = [self](AudioBufferPtr buffer) {
        if (!self)
            return;
        // Through the transcription coordinator, which stamps the buffer with its meeting time
        // before the back-end gets it; the level update follows the buffer.
        self->m_transcription->appendMicrophoneAudioBuffer(buffer);
        // With no speech service the buffer still reaches transcription, but no level is updated.
        if (SpeechServiceProtocol* speech = self->m_transcription->speechService())
            speech->updateAudioLevel(buffer);
    };
    // System audio feeds transcription only; it does not drive the audio level.
    m_recordingCoordinator->onSystemAudioBuffer = [self](AudioBufferPtr buffer) {
        if (self)
            self->m_transcription->appendSystemAudioBuffer(buffer);
    };
    // The lifecycle hands over its updated copy of a meeting, which replaces the list's row and
    // its transcript bookkeeping.
    m_lifecycle->onMeetingUpdated = [self](const Meeting& meeting) {
        if (self)
            self->replaceMeeting(meeting);
    };
    m_lifecycle->onError = [self](const QString& text) {
        if (self)
            self->setError(text);
    };
    // enhanceCurrentMeeting still checks the phase and the transcript, so an auto-enhance call can
    // end in an error or in nothing.
    m_lifecycle->onAutoEnhance = [self] {
        if (self)
            self->enhanceCurrentMeeting();
    };
    m_notesCoordinator->onError = [self](const QString& text) {
        if (self)
            self->setError(text);
    };
}

// Cancelling the previous task first keeps a single refresh loop running.
void MeetingViewModel::startCalendarRefresh()
{
    m_calendarRefreshTask.cancel();
    m_calendarRefreshTask = async::startTask([self = QPointer(this)](async::CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            // The sleep's result is not used; cancellation is checked on the next line.
            co_await async::sleepFor(300s, token);
            if (token.isCancelled())
                co_return;
            // With the view model gone the loop skips the fetch and sleeps again until its token
            // is cancelled.
            if (!self)
                continue;
            // requestAccess suspends the coroutine, so the service is held through a QPointer and
            // checked again before fetching.
            QPointer<CalendarService> calendar = self->m_calendarService;
            if (co_await calendar->requestAccess() && calendar)
                co_await calendar->fetchUpcomingMeetings();
        }
    });
}

// ---- settings and derived values

AudioSourceSetting MeetingViewModel::audioSourceSetting() const
{
    // The setting is read each time it is asked for, so a changed setting applies at the next
    // start or resume.
    return m_settings->audioSource();
}

TranscriptionBackendSetting MeetingViewModel::transcriptionBackendSetting() const
{
    return m_settings->transcriptionBackend();
}

bool MeetingViewModel::autoEnhanceAfterRecording() const
{
    // Read when a recording stops, and passed to the lifecycle's stop.
    return m_settings->autoEnhanceAfterRecording();
}

MeetingPhase MeetingViewModel::phase() const
{
    // The phase depends on both the current meeting and m_isEnhancing; notifyPhase compares it
    // with the last phase that was announced.
    return MeetingPhases::derive(m_currentMeeting, m_isEnhancing);
}

QString MeetingViewModel::formattedElapsedTime() const
{
    // Formats the mirrored count of seconds from the meeting timer.
    return DateTexts::elapsed(m_elapsedTime);
}

std::vector<CalendarEvent> MeetingViewModel::upcomingEvents() const
{
    std::vector<CalendarEvent> upcoming;
    for (const CalendarEvent& event : m_calendarEvents) {
        // An event with no end date is always kept. For one that ends at 10:00 with now at 10:05,
        // 600 seconds later, the check fails and the event is dropped.
        if (!event.endDate || event.endDate->secondsSince1970 > Instant::now().secondsSince1970)
            upcoming.push_back(event);
    }
    return upcoming;
}

// ---- setters: each change is told to its observers

void MeetingViewModel::notifyPhase()
{
    // Emits only on a real change, since phase is derived from two inputs that are set by separate
    // calls.
    const MeetingPhase now = phase();
    if (now != m_lastPhase) {
        m_lastPhase = now;
        emit phaseChanged();
    }
}

// Replaces every row of the model at once; the per-row setEntry is used for a single changed
// meeting.
void MeetingViewModel::setMeetings(std::vector<Meeting> meetings)
{
    m_meetings = std::move(meetings);
    QList<QVariantMap> rows;
    rows.reserve(qsizetype(m_meetings.size()));
    for (const Meeting& meeting : m_meetings)
        rows.append(row(meeting));
    m_meetingsModel->setRows(std::move(rows));
    emit meetingsChanged();
}

// The index must lie within m_meetings. No meetingsChanged is emitted here; each caller emits it.
void MeetingViewModel::setEntry(std::size_t index, const Meeting& meeting)
{
    m_meetings[index] = meeting;
    m_meetingsModel->setRow(int(index), row(meeting));
}

// Updates the first listed meeting with the same ID. Returns false and changes nothing when the
// meeting is not listed.
bool MeetingViewModel::updateEntry(const Meeting& meeting)
{
    for (std::size_t i = 0; i < m_meetings.size(); ++i) {
        if (m_meetings[i].id == meeting.id) {
            setEntry(i, meeting);
            return true;
        }
    }
    return false;
}

// Emits even when the value is unchanged, so clearing an already empty error still notifies.
void MeetingViewModel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit errorChanged();
}

// Order matters: the enhancement flag is followed before notifyPhase, so the phase is computed
// from the new meeting and its own enhancing state together.
void MeetingViewModel::setCurrentMeeting(std::optional<Meeting> meeting)
{
    m_currentMeeting = std::move(meeting);
    if (m_currentMeeting && m_currentMeeting->status == MeetingStatus::recording)
        noteMeetingRecorded();
    emit currentMeetingChanged();
    followEnhancement();
    notifyPhase();
}

// The setting is written only the first time, so later recordings do not write it again.
void MeetingViewModel::noteMeetingRecorded()
{
    if (!m_settings->hasRecordedMeeting())
        m_settings->setHasRecordedMeeting(true);
}

// With no current meeting the progress is idle and the flag is false. Only values that differ are
// set, so an unchanged state emits nothing.
void MeetingViewModel::followEnhancement()
{
    const std::optional<QUuid> id = m_currentMeeting ? std::optional<QUuid>(m_currentMeeting->id) : std::nullopt;
    const bool enhancing = id && m_enhancementCoordinator->isEnhancing(*id);
    const EnhancementPhase progress = id ? m_enhancementCoordinator->enhancementProgress(*id) : EnhancementPhase::idle();
    if (!(progress == m_enhancementProgress))
        setEnhancementProgress(progress);
    if (enhancing != m_isEnhancing)
        setIsEnhancing(enhancing);
}

void MeetingViewModel::setIsRecording(bool value)
{
    m_isRecording = value;
    emit isRecordingChanged();
}

void MeetingViewModel::setTranscript(std::optional<Transcript> transcript)
{
    m_transcript = std::move(transcript);
    emit transcriptChanged();
}

void MeetingViewModel::setCalendarEvents(std::vector<CalendarEvent> events)
{
    m_calendarEvents = std::move(events);
    QList<QVariantMap> rows;
    for (const CalendarEvent& event : m_calendarEvents)
        rows.append(toVariant(event));
    m_calendarEventsModel->setRows(std::move(rows));
    emit calendarEventsChanged();
}

void MeetingViewModel::setIsEnhancing(bool value)
{
    m_isEnhancing = value;
    emit isEnhancingChanged();
    notifyPhase();
}

void MeetingViewModel::setElapsedTime(double value)
{
    m_elapsedTime = value;
    emit elapsedTimeChanged();
}

// Example: old ids [a,b,c], new [a,b',c,d] with b' edited; the ids match at 0 to 2, so only row 1
// is reset and row 3 is appended. New [b,c] fails the size test, and the whole model is rebuilt.
void MeetingViewModel::setLiveSegments(QList<TranscriptSegment> segments)
{
    // The list grows at its end and a speaker pass changes rows in place: only those rows are
    // converted, so a long meeting does not rebuild every row at each new segment.
    const QList<TranscriptSegment> old = std::exchange(m_liveSegments, std::move(segments));
    // The model must also hold exactly the old rows; if it does not, per-row updates would address
    // the wrong rows, so it is rebuilt.
    bool keepsOldRows = m_liveSegments.size() >= old.size() && m_liveSegmentsModel->rowCount() == old.size();
    for (qsizetype i = 0; keepsOldRows && i < old.size(); ++i)
        keepsOldRows = old.at(i).id == m_liveSegments.at(i).id;
    if (keepsOldRows) {
        for (qsizetype i = 0; i < old.size(); ++i) {
            // Whole segments are compared, so a change of speaker or text resets that row.
            if (!(old.at(i) == m_liveSegments.at(i)))
                m_liveSegmentsModel->setRow(int(i), toVariant(m_liveSegments.at(i)));
        }
        for (qsizetype i = old.size(); i < m_liveSegments.size(); ++i)
            m_liveSegmentsModel->appendRow(toVariant(m_liveSegments.at(i)));
    } else {
        QList<QVariantMap> rows;
        rows.reserve(m_liveSegments.size());
        for (const TranscriptSegment& segment : m_liveSegments)
            rows.append(toVariant(segment));
        m_liveSegmentsModel->setRows(std::move(rows));
    }
    // Emitted once per call, whichever path updated the rows.
    emit liveSegmentsChanged();
}

void MeetingViewModel::setIsTranscriptVisible(bool visible)
{
    // Always emits, even when the value is unchanged.
    m_isTranscriptVisible = visible;
    emit isTranscriptVisibleChanged();
}

void MeetingViewModel::setEnhancementProgress(EnhancementPhase phase)
{
    m_enhancementProgress = std::move(phase);
    emit enhancementProgressChanged();
}

QString MeetingViewModel::transcriptNotice() const
{
    // Read from the coordinator each time; the view model keeps no copy of the notice.
    return m_transcription ? m_transcription->transcriptNotice() : QString();
}

void MeetingViewModel::setTranscriptError(std::optional<QString> text)
{
    // Always emits, even when the value is unchanged.
    m_transcriptError = std::move(text);
    emit transcriptErrorChanged();
}

void MeetingViewModel::setAudioLevel(float value)
{
    m_audioLevel = value;
    emit audioLevelChanged();
}

void MeetingViewModel::setVolatileText(QString text)
{
    m_volatileText = std::move(text);
    emit volatileTextChanged();
}

void MeetingViewModel::setActiveInputDeviceName(QString name)
{
    m_activeInputDeviceName = std::move(name);
    emit activeInputDeviceNameChanged();
}

void MeetingViewModel::setManualNotes(std::vector<Note> notes)
{
    m_manualNotes = std::move(notes);
    QList<QVariantMap> rows;
    for (const Note& note : m_manualNotes)
        rows.append(toVariant(note));
    m_manualNotesModel->setRows(std::move(rows));
    emit manualNotesChanged();
}

// The transcript bookkeeping is updated whether or not the meeting is listed; meetingsChanged is
// emitted only when a row changed.
void MeetingViewModel::replaceMeeting(const Meeting& meeting)
{
    transcriptHandedIn(meeting);
    if (updateEntry(meeting))
        emit meetingsChanged();
}

void MeetingViewModel::transcriptHandedIn(const Meeting& meeting)
{
    // A transcript handed in is the freshest there is (it may not even be stored yet): it stays.
    // A copy without one says nothing about the stored transcript, which is read again when a
    // view asks for it. Either way a read under way may predate it.
    std::erase(m_transcriptsRead, meeting.id);
    // Removing the pending load makes a fold that is still running drop its result, since its load
    // number no longer matches.
    m_transcriptLoads.remove(meeting.id);
    if (meeting.transcript) {
        // A handed-in transcript counts as both read and stored, so the row reports it from the
        // meeting itself.
        m_transcriptKnown.insert(meeting.id);
        m_storedTranscripts.insert(meeting.id);
    } else {
        // The stored set is left as it is, so the row still reports a stored transcript until the
        // next read.
        m_transcriptKnown.remove(meeting.id);
    }
}

namespace {

void logTranscriptFailure(const QUuid& meetingID, const std::exception& error)
{
    // The ID and the exception text are logged as critical; callers decide whether the failure is
    // shown.
    qCCritical(lcMeetingViewModel, "Failed to load transcript for meeting %s: %s", Uuid::toText(meetingID).toUtf8().constData(),
               error.what());
}

}  // namespace

// Any std::exception from the store is logged and becomes "no transcript".
std::optional<Transcript> MeetingViewModel::readTranscript(const QUuid& meetingID)
{
    try {
        return m_database->fetchTranscript(meetingID);
    } catch (const std::exception& error) {
        logTranscriptFailure(meetingID, error);
        return std::nullopt;
    }
}

// Reads on the main thread at once. Returns false when the transcript is already known or the
// meeting is not listed, and true after a read, even a failed one.
bool MeetingViewModel::loadTranscript(const QUuid& meetingID)
{
    if (m_transcriptKnown.contains(meetingID))
        return false;
    const auto entry = std::find_if(m_meetings.begin(), m_meetings.end(), [&](const Meeting& m) { return m.id == meetingID; });
    if (entry == m_meetings.end())
        return false;
    // A failed read is logged once and the meeting shows no transcript, as at a full load. A
    // read under way off the main thread is overtaken by this one.
    m_transcriptLoads.remove(meetingID);
    // The meeting is marked known even when the read failed, so it is not read again until it is
    // released or handed in anew.
    keepReadTranscript(meetingID, readTranscript(meetingID));
    return true;
}

// Returns true only when the transcript was read and applied here; false also when a worker fold
// was started, whose result arrives later.
bool MeetingViewModel::openTranscript(const QUuid& meetingID)
{
    // A meeting already known or already being folded is not read a second time.
    if (m_transcriptKnown.contains(meetingID) || m_transcriptLoads.contains(meetingID))
        return false;
    if (std::none_of(m_meetings.begin(), m_meetings.end(), [&](const Meeting& m) { return m.id == meetingID; }))
        return false;
    std::optional<Transcript> transcript;
    std::shared_ptr<const TranscriptRead::Rows> rows;
    // Large stored rows are decoded on a worker so that the main thread does not wait for them.
    if (!readTranscriptAtOnce(meetingID, transcript, rows)) {
        foldTranscriptOffMainThread(std::move(rows));
        return false;
    }
    keepReadTranscript(meetingID, std::move(transcript));
    return true;
}

// Returns false only when the stored rows are large, with rows filled and the transcript left
// empty. It returns true after a small read, and also after a failed read, which leaves the
// transcript empty.
bool MeetingViewModel::readTranscriptAtOnce(const QUuid& meetingID, std::optional<Transcript>& transcript,
                                            std::shared_ptr<const TranscriptRead::Rows>& rows)
{
    transcript.reset();
    try {
        TranscriptRead::Rows stored = m_database->readStoredTranscript(meetingID);
        // The size limit is TranscriptRead's; below it the fold is cheap enough for the main
        // thread.
        if (stored.isLarge()) {
            rows = std::make_shared<const TranscriptRead::Rows>(std::move(stored));
            return false;
        }
        // One row at most: there is nothing to write back.
        transcript = TranscriptRead::result(TranscriptRead::fold(stored));
    } catch (const std::exception& error) {
        logTranscriptFailure(meetingID, error);
    }
    return true;
}

void MeetingViewModel::foldTranscriptOffMainThread(std::shared_ptr<const TranscriptRead::Rows> rows)
{
    // Each fold gets a new number, and the map keeps the latest one per meeting. A later load, or
    // a removal, makes older folds of that meeting unwanted.
    const quint64 load = ++m_lastTranscriptLoad;
    m_transcriptLoads.insert(rows->meetingID, load);
    // The shared rows stay alive through the worker call, whatever happens to the view model
    // meanwhile.
    async::startTask([self = QPointer(this), rows = std::move(rows), load](async::CancellationToken) -> QCoro::Task<> {
        const QUuid meetingID = rows->meetingID;
        std::optional<TranscriptRead::Folded> folded;
        std::exception_ptr failure;
        try {
            // A failure on the worker is caught and kept, then rethrown only after the view model
            // is known to still exist.
            folded = co_await async::onWorker([rows] { return TranscriptRead::fold(*rows); });
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;  // the store may be gone with it
        // A missing entry reads as 0, so a load that was removed or replaced while the worker ran
        // compares unequal and is unwanted.
        const bool wanted = self->m_transcriptLoads.value(meetingID) == load;
        std::optional<Transcript> transcript;
        try {
            // Rethrown so that a worker failure and a store failure share one catch.
            if (failure)
                std::rethrow_exception(failure);
            // Written back also when the result is no longer wanted: the next opening then reads
            // one row. writeBackFold writes nothing over rows that changed since they were read.
            if (self->m_database->writeBackFold(*rows, *folded))
                transcript = TranscriptRead::result(std::move(*folded));
            else if (wanted)
                transcript = self->m_database->fetchTranscript(meetingID);  // a write came between: as they are now
        } catch (const std::exception& error) {
            // An unwanted load fails silently; only a result someone waits for is logged.
            if (wanted)
                logTranscriptFailure(meetingID, error);
        }
        if (!wanted)
            co_return;
        // The views take it on a later turn: the write-back may have held this one a while.
        async::queuedCall(self.data(), [self, meetingID, load, transcript = std::move(transcript)]() mutable {
            // Checked again because another load may have started, or this one been removed, while
            // the call waited in the queue.
            if (!self || self->m_transcriptLoads.value(meetingID) != load)
                return;
            // Cleared before keeping, so the meeting is no longer seen as loading.
            self->m_transcriptLoads.remove(meetingID);
            self->keepReadTranscript(meetingID, std::move(transcript));  // nothing when the meeting is gone
        });
    });
}

// Applies a read result to the listed meeting. A meeting that is no longer listed is ignored and
// marked nothing.
void MeetingViewModel::keepReadTranscript(const QUuid& meetingID, std::optional<Transcript> transcript)
{
    const auto entry = std::find_if(m_meetings.begin(), m_meetings.end(), [&](const Meeting& m) { return m.id == meetingID; });
    if (entry == m_meetings.end())
        return;
    Meeting meeting = *entry;
    meeting.transcript = std::move(transcript);
    m_transcriptKnown.insert(meetingID);
    // The queue records the order of reads; releaseOldTranscripts drops from its front.
    m_transcriptsRead.push_back(meetingID);
    // The row is rebuilt with the new transcript before older ones are released, and
    // meetingsChanged is emitted once at the end.
    updateEntry(meeting);
    releaseOldTranscripts();
    emit meetingsChanged();
}

// Example: with 9 IDs held and the oldest being the current meeting, that ID moves to the back and
// the next oldest is released, leaving 8. Since at most one meeting is current, the loop ends.
void MeetingViewModel::releaseOldTranscripts()
{
    while (m_transcriptsRead.size() > kKeptTranscripts) {
        const QUuid oldest = m_transcriptsRead.front();
        m_transcriptsRead.pop_front();
        if (m_currentMeeting && m_currentMeeting->id == oldest) {
            m_transcriptsRead.push_back(oldest);  // kept while it is current; one current at most
            continue;
        }
        // Once unknown, the row's hasTranscript falls back to the stored set and a later opening
        // reads it again.
        m_transcriptKnown.remove(oldest);
        const auto entry = std::find_if(m_meetings.begin(), m_meetings.end(), [&](const Meeting& m) { return m.id == oldest; });
        // Only a meeting that still holds a transcript needs its row rebuilt without it.
        if (entry != m_meetings.end() && entry->transcript) {
            Meeting released = *entry;
            released.transcript.reset();
            updateEntry(released);
        }
    }
}

// ---- operations

void MeetingViewModel::fetchCalendarEvents()
{
    // A single fetch with the same steps as one turn of the refresh loop.
    async::startTask([self = QPointer(this)](async::CancellationToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        QPointer<CalendarService> calendar = self->m_calendarService;
        if (co_await calendar->requestAccess() && calendar)
            co_await calendar->fetchUpcomingMeetings();
    });
}

void MeetingViewModel::loadMeetings()
{
    // The error is cleared first, so one left over from an earlier load does not stay on show
    // after a success.
    setError(std::nullopt);
    try {
        std::vector<QUuid> recovered;
        // Stale meetings are cleaned up on the first load only; the IDs it returns mark the
        // recovered meetings.
        if (!m_staleMeetingsCleaned) {
            m_database->insertSampleData();
            recovered = m_database->cleanupStaleMeetings();
            m_staleMeetingsCleaned = true;
        } else {
            m_database->insertSampleData();
        }
        std::vector<Meeting> list = m_database->fetchMeetings();
        const std::vector<QUuid> withTranscript = m_database->fetchMeetingIDsWithTranscript();
        QSet<QUuid> known;
        std::deque<QUuid> read;
        std::vector<std::shared_ptr<const TranscriptRead::Rows>> longOnes;
        for (Meeting& meeting : list) {
            try {
                // A failure for one meeting leaves only that meeting without enhanced notes; the
                // rest of the list still loads.
                meeting.enhancedNotes = m_database->fetchEnhancedNote(meeting.id);
            } catch (const std::exception& error) {
                meeting.enhancedNotes.reset();
                qCCritical(lcMeetingViewModel, "Failed to load enhanced notes for meeting %s: %s",
                           Uuid::toText(meeting.id).toUtf8().constData(), error.what());
            }
            // Transcripts are read when a view opens the meeting; a recovered meeting is the
            // one the user comes back for, so its transcript is at hand at once (or, when it
            // takes long to decode, as soon as a worker has decoded it).
            if (std::find(recovered.begin(), recovered.end(), meeting.id) != recovered.end()) {
                std::shared_ptr<const TranscriptRead::Rows> rows;
                // Small transcripts are read now and counted as read; large ones are collected and
                // folded on a worker later.
                if (readTranscriptAtOnce(meeting.id, meeting.transcript, rows)) {
                    known.insert(meeting.id);
                    read.push_back(meeting.id);
                } else {
                    longOnes.push_back(std::move(rows));
                }
            }
        }
        // The sets are replaced as a whole, because the list fetched from the store holds no
        // earlier transcripts.
        m_transcriptKnown = std::move(known);
        m_transcriptsRead = std::move(read);
        m_storedTranscripts = QSet<QUuid>(withTranscript.begin(), withTranscript.end());
        // Meetings recorded before the fact was kept: a recording file is only ever made by a
        // recording (the sample meetings have none).
        if (std::any_of(list.begin(), list.end(), [](const Meeting& m) { return m.audioFilePath.has_value(); }))
            noteMeetingRecorded();
        // The list is set before the folds start, since keepReadTranscript ignores meetings that
        // are not listed.
        setMeetings(std::move(list));
        for (auto& rows : longOnes)
            foldTranscriptOffMainThread(std::move(rows));
    } catch (const std::exception& error) {
        // On any store failure the list and the transcript state stay as they were before this
        // load.
        setError(describe(error));
    }
    // Runs even after a failed load, so calendar events still arrive.
    fetchCalendarEvents();
}

// Makes a draft whose start, creation and update times are the same instant. The meeting is
// returned even when its save failed, with the error set, and it is listed only after a successful
// save.
Meeting MeetingViewModel::createMeeting(const QString& title, MeetingType type)
{
    Meeting meeting;
    meeting.id = Uuid::create();
    meeting.title = title;
    meeting.meetingType = type;
    meeting.startTime = Instant::now();
    meeting.createdAt = meeting.startTime;
    meeting.updatedAt = meeting.startTime;
    meeting.status = MeetingStatus::draft;
    setError(std::nullopt);
    try {
        m_database->saveMeeting(meeting);
        m_transcriptKnown.insert(meeting.id);  // a new meeting has none yet
        auto list = m_meetings;
        // New meetings go to the front of the list, followed by a full model reset.
        list.insert(list.begin(), meeting);
        setMeetings(std::move(list));
    } catch (const std::exception& error) {
        setError(describe(error));
    }
    return meeting;
}

QCoro::Task<> MeetingViewModel::runStartQuickMeeting()
{
    const QString title =
        QStringLiteral("Meeting at ") + DateTexts::time(Instant::now());
    // The title is built from the time of day at which the call runs.
    const Meeting meeting = createMeeting(title, MeetingType::other);
    // A meeting that is not in the store is not recorded: its recording would exist nowhere
    // after a restart. The save's error stays on show.
    if (m_error)
        co_return;
    // Reached only when the save left no error.
    co_await runStartRecording(meeting);
}

QCoro::Task<> MeetingViewModel::runStartMeetingFromEvent(CalendarEvent event)
{
    // The calendar service builds the meeting from the event; if its save fails, the error is
    // shown and nothing is recorded or listed.
    Meeting meeting = m_calendarService->makeMeeting(event);
    setError(std::nullopt);
    try {
        m_database->saveMeeting(meeting);
    } catch (const std::exception& error) {
        setError(describe(error));
        co_return;
    }
    m_transcriptKnown.insert(meeting.id);  // a new meeting has none yet
    auto list = m_meetings;
    list.insert(list.begin(), meeting);
    setMeetings(std::move(list));
    co_await runStartRecording(meeting);
}

QCoro::Task<> MeetingViewModel::runStartRecording(Meeting meeting)
{
    // The previous session's time, segments, errors and notes are cleared before the lifecycle
    // starts.
    setElapsedTime(0);
    setLiveSegments({});
    setTranscriptError(std::nullopt);
    m_notesCoordinator->setManualNotes({});
    m_notesCoordinator->setSessionNoteID(std::nullopt);
    setError(std::nullopt);
    const AudioSourceSetting source = audioSourceSetting();
    const TranscriptionBackendSetting backend = transcriptionBackendSetting();
    QPointer<MeetingViewModel> self(this);
    const QUuid id = meeting.id;
    // The lifecycle may run a long while, and the view model can be destroyed meanwhile, hence the
    // check that follows.
    co_await m_lifecycle->start(std::move(meeting), source, backend);
    if (!self)
        co_return;
    // A start that failed set the store's row back (or never changed it): the list shows the row.
    const auto& current = m_lifecycle->currentMeeting();
    // Whenever the lifecycle's current meeting is not this one in progress, the start is treated
    // as failed and the row is read back.
    if (!current || current->id != id || !MeetingStatuses::isInProgress(current->status))
        showStoredStatus(id);
}

// Copies only the stored status, end time, recording file and update time into the listed meeting.
// A failed read is logged and the list is left alone.
void MeetingViewModel::showStoredStatus(const QUuid& meetingID)
{
    std::optional<Meeting> row;
    try {
        row = m_database->fetchMeeting(meetingID);
    } catch (const std::exception& error) {
        qCCritical(lcMeetingViewModel, "Failed to read meeting %s back: %s", Uuid::toText(meetingID).toUtf8().constData(),
                   error.what());
        return;
    }
    const auto entry = std::find_if(m_meetings.begin(), m_meetings.end(), [&](const Meeting& m) { return m.id == meetingID; });
    if (!row || entry == m_meetings.end())
        return;
    // The row's own fields; what the list holds beside them (transcript, enhanced note) stays.
    Meeting shown = *entry;
    shown.status = row->status;
    shown.endTime = row->endTime;
    shown.audioFilePath = row->audioFilePath;
    shown.updatedAt = row->updatedAt;
    // An unchanged row emits nothing.
    if (shown == *entry)
        return;
    setEntry(std::size_t(entry - m_meetings.begin()), shown);
    emit meetingsChanged();
}

QCoro::Task<> MeetingViewModel::runToggleRecording(std::optional<QUuid> shownMeetingID)
{
    // The shown meeting as the list holds it: a draft that is not the current meeting.
    std::optional<Meeting> shown;
    // The current meeting is excluded, so a toggle on the meeting already running acts on it
    // through the phase.
    if (shownMeetingID && !(m_currentMeeting && m_currentMeeting->id == *shownMeetingID)) {
        for (const Meeting& meeting : m_meetings) {
            if (meeting.id == *shownMeetingID && meeting.status == MeetingStatus::draft)
                shown = meeting;
        }
    }
    using MeetingPhases::ToggleAction;
    // The action follows from the phase and from whether a draft meeting is shown.
    switch (MeetingPhases::toggleAction(phase(), shown.has_value())) {
    case ToggleAction::startShownMeeting: {
        // As the page's own start button: the meeting goes on with its stored transcript.
        loadTranscript(shown->id);
        const std::optional<Meeting> listed = meetingByID(Uuid::toText(shown->id));
        // Falls back to the copy found above if the meeting is no longer listed.
        co_await runStartRecording(listed.value_or(*shown));
        break;
    }
    case ToggleAction::startQuickMeeting:
        co_await runStartQuickMeeting();
        break;
    case ToggleAction::startCurrentMeeting:
        co_await runStartRecording(*m_currentMeeting);
        break;
    case ToggleAction::pause:
        co_await runPauseRecording();
        break;
    case ToggleAction::resume:
        co_await runResumeRecording();
        break;
    case ToggleAction::none:
        break;
    }
}

QCoro::Task<> MeetingViewModel::runPauseRecording()
{
    setError(std::nullopt);
    // The level shows 0 at once rather than its last value.
    setAudioLevel(0);
    co_await m_lifecycle->pause();
}

QCoro::Task<> MeetingViewModel::runResumeRecording()
{
    setError(std::nullopt);
    // The audio source is read when resuming, so a source changed during the pause applies.
    co_await m_lifecycle->resume(audioSourceSetting());
}

QCoro::Task<> MeetingViewModel::runStopRecording()
{
    setError(std::nullopt);
    setAudioLevel(0);
    // Passes the auto-enhance setting as it is when stopping; the lifecycle may then call back
    // through onAutoEnhance.
    co_await m_lifecycle->stop(autoEnhanceAfterRecording());
}

QCoro::Task<> MeetingViewModel::runDeleteMeeting(Meeting meeting)
{
    QPointer<MeetingViewModel> self(this);
    setError(std::nullopt);
    // The store deletes first, between the lifecycle's operations; the current meeting is
    // dismissed only after that, so a refused delete leaves it recording with everything it has.
    bool dismissed = false;
    try {
        DatabaseManager* database = m_database;
        // The delete captures only the database and the ID, not the view model, and runs within
        // the lifecycle's operation.
        std::function<void()> deleteRows = [database, id = meeting.id] { database->deleteMeeting(id); };
        dismissed = co_await m_lifecycle->deleteMeeting(meeting.id, std::move(deleteRows));
    } catch (const std::exception& error) {
        // A refused delete is shown only while the view model exists, and the list stays
        // unchanged.
        if (self)
            setError(describe(error));
        co_return;
    }
    if (!self)
        co_return;
    // Only a dismissed current meeting resets the recording state shown.
    if (dismissed)
        resetAfterDismiss();
    // A meeting that is not the current one may be waiting for, or getting, its enhanced note.
    m_enhancementCoordinator->cancel(meeting.id);
    // All transcript bookkeeping of the deleted meeting is dropped, so a late fold result for it
    // is discarded.
    m_transcriptKnown.remove(meeting.id);
    m_storedTranscripts.remove(meeting.id);
    m_transcriptLoads.remove(meeting.id);
    std::erase(m_transcriptsRead, meeting.id);
    std::vector<Meeting> list;
    for (const Meeting& m : m_meetings) {
        if (m.id != meeting.id)
            list.push_back(m);
    }
    // The list is rebuilt without the meeting and the model reset.
    setMeetings(std::move(list));
}

QCoro::Task<> MeetingViewModel::runDismissCurrentMeeting()
{
    QPointer<MeetingViewModel> self(this);
    // Only reached by a delete, which removes the meeting's rows next: its transcript is not saved.
    co_await m_lifecycle->dismiss(false);
    if (!self)
        co_return;
    resetAfterDismiss();
}

void MeetingViewModel::resetAfterDismiss()
{
    // Returns every mirrored recording value to its empty state. setIsEnhancing comes last and
    // recomputes the phase.
    setElapsedTime(0);
    setAudioLevel(0);
    setLiveSegments({});
    setIsTranscriptVisible(true);
    setEnhancementProgress(EnhancementPhase::idle());
    setTranscriptError(std::nullopt);
    setIsEnhancing(false);
    m_notesCoordinator->setManualNotes({});
    m_notesCoordinator->setSessionNoteID(std::nullopt);
}

void MeetingViewModel::addNote(const QString& content, const std::optional<QUuid>& meetingID)
{
    // Only lines typed while the meeting records carry the elapsed time (a paused meeting
    // keeps its recording flag, but its lines are not stamped).
    const bool recordingNow = m_currentMeeting && m_currentMeeting->status == MeetingStatus::recording;
    // The coordinator gets the current meeting, the elapsed seconds and the list, and decides
    // where the note goes from them.
    m_notesCoordinator->addNote(content, meetingID, m_currentMeeting, recordingNow, m_elapsedTime, m_meetings);
}

void MeetingViewModel::enhanceCurrentMeeting()
{
    // Enhancement runs only for a current meeting in the ended phase; anything else is ignored
    // without an error.
    if (!m_currentMeeting || phase() != MeetingPhase::ended)
        return;
    // A copy, so the callback gets the transcript as it was at the start even if the current one
    // changes.
    const std::optional<Transcript> transcript = m_transcript;
    if (!transcript || transcript->segments.empty()) {
        setError(kNoTranscriptMessage);
        return;
    }
    const Meeting meeting = *m_currentMeeting;
    QPointer<MeetingViewModel> self(this);
    m_enhancementCoordinator->startEnhancement(
        *transcript, meeting, m_manualNotes, [self, id = meeting.id, transcript](std::optional<Meeting> result) {
            if (self)
                self->applyEnhancedMeeting(std::move(result), id, transcript);
        });
}

void MeetingViewModel::applyEnhancedMeeting(std::optional<Meeting> result, const QUuid& enhancedID,
                                            std::optional<Transcript> capturedTranscript)
{
    // No result means nothing to apply; the progress shown follows the coordinator's signals
    // instead.
    if (!result)
        return;
    // A result without a transcript gets the one enhancement started from.
    if (!result->transcript)
        result->transcript = std::move(capturedTranscript);
    // Another meeting may have become current meanwhile: its state is left alone.
    const auto& current = m_lifecycle->currentMeeting();
    // The lifecycle's current meeting is replaced only if it is still the enhanced one.
    if (current && current->id == result->id)
        m_lifecycle->setCurrentMeeting(*result);
    for (std::size_t i = 0; i < m_meetings.size(); ++i) {
        if (m_meetings[i].id == enhancedID) {
            // Marks the result's transcript as known and stored before its row is rebuilt, so
            // hasTranscript reflects it.
            transcriptHandedIn(*result);
            setEntry(i, *result);
            emit meetingsChanged();
            break;
        }
    }
}

// ---- QML entry points

std::optional<Meeting> MeetingViewModel::meetingByID(const QString& id) const
{
    // Text that is not a UUID finds nothing.
    const auto uuid = Uuid::parse(id);
    if (!uuid)
        return std::nullopt;
    // The current meeting's copy is returned in preference to the list's copy of the same ID.
    if (m_currentMeeting && m_currentMeeting->id == *uuid)
        return m_currentMeeting;
    for (const Meeting& meeting : m_meetings) {
        if (meeting.id == *uuid)
            return meeting;
    }
    return std::nullopt;
}

QString MeetingViewModel::createMeeting(const QString& title, const QString& meetingType)
{
    // An unknown type string becomes MeetingType::other. The ID is returned even when the save
    // failed.
    const MeetingType type = MeetingTypes::fromString(meetingType).value_or(MeetingType::other);
    return Uuid::toText(createMeeting(title, type).id);
}

void MeetingViewModel::startQuickMeeting()
{
    // Returns to QML at once; the start runs on a later turn.
    later([](MeetingViewModel* self) { return self->runStartQuickMeeting(); });
}

void MeetingViewModel::startMeetingFromEvent(int upcomingIndex)
{
    // The index counts into the filtered upcoming list, the same one upcomingEventsList gives QML,
    // not into every stored event.
    const auto events = upcomingEvents();
    if (upcomingIndex < 0 || std::size_t(upcomingIndex) >= events.size())
        return;
    // The event is copied now, so the start uses it as it was at the call.
    later([event = events[std::size_t(upcomingIndex)]](MeetingViewModel* self) {
        return self->runStartMeetingFromEvent(event);
    });
}

void MeetingViewModel::startRecording(const QString& meetingID)
{
    // The lifecycle carries the meeting on with what it holds, its stored transcript included.
    if (const auto id = Uuid::parse(meetingID))
        loadTranscript(*id);
    // The meeting is taken after its transcript is read, so the copy handed to the later start
    // carries it.
    if (auto meeting = meetingByID(meetingID))
        later([meeting = *meeting](MeetingViewModel* self) { return self->runStartRecording(meeting); });
}

void MeetingViewModel::toggleRecording(const QString& shownMeetingID)
{
    // An ID that does not parse means no shown meeting.
    later([shown = Uuid::parse(shownMeetingID)](MeetingViewModel* self) { return self->runToggleRecording(shown); });
}

void MeetingViewModel::pauseRecording()
{
    later([](MeetingViewModel* self) { return self->runPauseRecording(); });
}

void MeetingViewModel::resumeRecording()
{
    later([](MeetingViewModel* self) { return self->runResumeRecording(); });
}

void MeetingViewModel::stopRecording()
{
    later([](MeetingViewModel* self) { return self->runStopRecording(); });
}

void MeetingViewModel::deleteMeeting(const QString& meetingID)
{
    // The meeting is copied at the call; an unknown ID deletes nothing.
    if (auto meeting = meetingByID(meetingID))
        later([meeting = *meeting](MeetingViewModel* self) { return self->runDeleteMeeting(meeting); });
}

void MeetingViewModel::addNote(const QString& content, const QString& meetingID)
{
    // Text that is not a UUID reaches the coordinator as no meeting ID.
    addNote(content, Uuid::parse(meetingID));
}

// ---- QML forms of the state

QVariantMap MeetingViewModel::toVariant(const Meeting& meeting)
{
    // Keys match the meetings model's roles. hasTranscript here only tells whether a transcript is
    // loaded; row() accounts for stored ones.
    return {
        {"id", Uuid::toText(meeting.id)},
        {"title", meeting.title},
        {"startTime", meeting.startTime.toDateTime()},
        {"endTime", optionalTime(meeting.endTime)},
        {"status", MeetingStatuses::toString(meeting.status)},
        {"meetingType", MeetingTypes::toString(meeting.meetingType)},
        {"audioFilePath", meeting.audioFilePath ? QVariant(*meeting.audioFilePath) : QVariant()},
        {"hasTranscript", meeting.transcript.has_value()},
        {"hasEnhancedNotes", meeting.enhancedNotes.has_value()},
        {"summary", meeting.enhancedNotes ? QVariant(meeting.enhancedNotes->summary) : QVariant()},
    };
}

QVariantMap MeetingViewModel::toVariant(const TranscriptSegment& segment)
{
    // An absent speaker becomes an invalid QVariant.
    return {
        {"id", Uuid::toText(segment.id)},
        {"text", segment.text},
        {"startTime", segment.startTime},
        {"endTime", segment.endTime},
        {"confidence", segment.confidence},
        {"speaker", segment.speaker ? QVariant(*segment.speaker) : QVariant()},
    };
}

QVariantMap MeetingViewModel::toVariant(const Note& note)
{
    // A note without a meeting has an empty meetingID.
    return {
        {"id", Uuid::toText(note.id)},
        {"meetingID", note.meetingID ? QVariant(Uuid::toText(*note.meetingID)) : QVariant()},
        {"content", note.content},
        {"isPinned", note.isPinned},
        {"createdAt", note.createdAt.toDateTime()},
        {"updatedAt", note.updatedAt.toDateTime()},
    };
}

QVariantMap MeetingViewModel::toVariant(const CalendarEvent& event)
{
    // The identifier and title may be absent; each becomes an invalid QVariant.
    return {
        {"id", event.identifier ? QVariant(*event.identifier) : QVariant()},
        {"title", event.title ? QVariant(*event.title) : QVariant()},
        {"startDate", event.startDate.toDateTime()},
        {"endDate", optionalTime(event.endDate)},
        {"attendeeCount", int(event.attendees.size())},
    };
}

// Example: a meeting neither read nor known, but in the stored set, shows hasTranscript true. A
// known meeting whose read found nothing keeps false.
QVariantMap MeetingViewModel::row(const Meeting& meeting) const
{
    QVariantMap values = toVariant(meeting);
    // Whether one is stored, also while it is not read.
    if (!meeting.transcript && !m_transcriptKnown.contains(meeting.id))
        values.insert(QStringLiteral("hasTranscript"), m_storedTranscripts.contains(meeting.id));
    return values;
}

QVariantMap MeetingViewModel::currentMeetingMap() const
{
    // An empty map when there is no current meeting.
    return m_currentMeeting ? row(*m_currentMeeting) : QVariantMap{};
}

QVariantMap MeetingViewModel::transcriptMap() const
{
    // An empty map when there is no transcript.
    if (!m_transcript)
        return {};
    // Every segment is converted again on each call.
    QVariantList segments;
    for (const TranscriptSegment& segment : m_transcript->segments)
        segments.append(toVariant(segment));
    return {{"id", Uuid::toText(m_transcript->id)}, {"language", m_transcript->language}, {"segments", segments}};
}

QVariantList MeetingViewModel::upcomingEventsList() const
{
    QVariantList list;
    // Filtered on each call, so events that have ended drop out without a new fetch.
    for (const CalendarEvent& event : upcomingEvents())
        list.append(toVariant(event));
    return list;
}

MeetingViewModel::EnhancementState MeetingViewModel::enhancementState() const
{
    // Each progress kind maps to the state of the same name; idle falls through to the return
    // after the switch.
    switch (m_enhancementProgress.kind()) {
    case EnhancementPhase::Kind::generating:
        return EnhancementState::generating;
    case EnhancementPhase::Kind::failed:
        return EnhancementState::failed;
    case EnhancementPhase::Kind::complete:
        return EnhancementState::complete;
    case EnhancementPhase::Kind::queued:
        return EnhancementState::queued;
    case EnhancementPhase::Kind::idle:
        break;
    }
    return EnhancementState::idle;
}

QString MeetingViewModel::enhancementStep() const
{
    // A step is reported only while generating; any other phase gives an empty text.
    return m_enhancementProgress.kind() == EnhancementPhase::Kind::generating ? m_enhancementProgress.currentStep()
                                                                              : QString();
}

QString MeetingViewModel::enhancementMessage() const
{
    // A message is reported only for a failed enhancement.
    return m_enhancementProgress.kind() == EnhancementPhase::Kind::failed ? m_enhancementProgress.message() : QString();
}
