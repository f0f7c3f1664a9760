// The meeting operations through the application state, over fake captures and a fake speech
// back-end, with the real store, timer, transcription collector and coordinators.
#include "FakeLanguageModelServer.h"
#include "LifecycleEnvironment.h"
#include "LifecycleTestSupport.h"
#include "TestSupport.h"
#include "WorkerGate.h"
#include "audio/RecordingCoordinator.h"
#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/MeetingLifecycleCoordinator.h"
#include "lifecycle/MeetingTimer.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "settings/UserSettings.h"
#include "speech/TranscriptionCoordinator.h"
#include "storage/DatabaseManager.h"
#include "storage/FolderSnapshot.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include "audio/AudioDeviceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using LifecycleTest::launch;
using LifecycleTest::run;

namespace {

TranscriptSegment spoken(const char* text, double start)
{
    return TranscriptSegment{Uuid::create(), QString::fromUtf8(text), start, start + 1.5, 0.9, std::nullopt};
}

QStringList textsOf(const std::optional<Transcript>& transcript)
{
    QStringList out;
    for (const TranscriptSegment& s : transcript ? transcript->segments : std::vector<TranscriptSegment>{})
        out << s.text;
    return out;
}

// The meeting's transcript as an earlier version could leave it: three rows, each newer one
// holding the last segment of the one before under the same identity. Returns what they hold
// together, in order.
std::vector<TranscriptSegment> plantThreeRows(const QString& path, const QUuid& meetingID)
{
    const TranscriptSegment one = spoken("one", 0), two = spoken("two", 2), three = spoken("three", 4), four = spoken("four", 6);
    const std::vector<std::vector<TranscriptSegment>> rows = {{one, two}, {two, three}, {three, four}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rawSql(path, QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', '%3', 'en-US', %4)")
                         .arg(Uuid::toText(Uuid::create()), Uuid::toText(meetingID),
                              QString::fromUtf8(Json::compact(Transcript::segmentsToJson(rows[i]))))
                         .arg(1'700'000'000 + double(i))
                         .toUtf8()
                         .constData());
    }
    return {one, two, three, four};
}

// Lets every worker end and the main loop take up what they handed back.
void drainWorkers()
{
    QThreadPool::globalInstance()->waitForDone();
    LifecycleTest::drainEvents();
}

}  // namespace

class MeetingLifecycleTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("lirra.sqlite3");
    DatabaseManager store{path};
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    NoCalendar* calendar = new NoCalendar;
    std::unique_ptr<MeetingViewModel> vm;

    void SetUp() override
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        vm = std::make_unique<MeetingViewModel>(store, speech, mic, system, fakeEnvironment(settings, calendar));
    }

    void TearDown() override
    {
        // Cancelled loops end on a later turn of the event loop; let them before the test ends.
        vm.reset();
        settle();
    }

    void raw(const char* sql) { rawSql(path, sql); }

    Meeting stored(const QUuid& id) { return store.fetchMeeting(id).value(); }

    // Loads the list, and lets the calendar read that comes with it end: it shapes the events on a
    // worker thread, which a WorkerGate must not take for the work the test holds.
    void loadMeetingsAndCalendar()
    {
        QSignalSpy calendarRead(vm.get(), &MeetingViewModel::calendarEventsChanged);
        vm->loadMeetings();
        ASSERT_TRUE(waitUntil([&] { return calendarRead.count() > 0; }));
    }

    // The meeting's entry in the list, if it has one.
    std::optional<Meeting> listed(const QUuid& id) const
    {
        const auto entry = std::find_if(vm->meetings().begin(), vm->meetings().end(), [&](const Meeting& m) { return m.id == id; });
        return entry == vm->meetings().end() ? std::nullopt : std::optional<Meeting>(*entry);
    }

    // A completed meeting saved straight to the store, as an earlier run left it.
    Meeting saved(const QString& title, double start = 1'700'000'000, MeetingStatus status = MeetingStatus::completed)
    {
        Meeting m;
        m.id = Uuid::create();
        m.title = title;
        m.startTime = Instant::fromSecondsSince1970(start);
        m.status = status;
        m.createdAt = m.startTime;
        m.updatedAt = m.startTime;
        store.saveMeeting(m);
        return m;
    }

    // Lets queued segment deliveries reach the live list.
    void settle()
    {
        QEventLoop loop;
        for (int i = 0; i < 5; ++i)
            loop.processEvents(QEventLoop::AllEvents, 10);
    }

    Meeting recordNew(const QString& title)
    {
        Meeting meeting = vm->createMeeting(title, MeetingType::other);
        run(vm->runStartRecording(meeting));
        settle();  // the system-audio stream opens on the next turn
        return meeting;
    }
};

TEST_F(MeetingLifecycleTest, PauseAndResumeKeepOneTimeLineAndStopStoresEverything)
{
    const Meeting meeting = recordNew(QStringLiteral("Planning"));
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    EXPECT_EQ(speech.lastHints, QStringList{QStringLiteral("Planning")});
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::recording);
    EXPECT_EQ(stored(meeting.id).audioFilePath, RecordingCoordinator::recordingPath(meeting.id));
    EXPECT_TRUE(system.capturing);

    ASSERT_TRUE(speech.hear(QStringLiteral("first stretch"), 0.1, 0.9));
    ASSERT_TRUE(speech.hear(QStringLiteral("from the other side"), 0.2, 0.8, true));
    settle();
    ASSERT_EQ(vm->liveSegments().size(), 2);
    waitUntil([] { return false; }, 1200);  // the first stretch lasts a little over a second

    run(vm->runPauseRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::paused);
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::paused);
    EXPECT_FALSE(vm->meetingTimer().isRunning());
    EXPECT_FALSE(mic.recording);
    EXPECT_FALSE(system.capturing);
    EXPECT_TRUE(vm->isRecording());

    run(vm->runResumeRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    EXPECT_TRUE(mic.recording);
    // The back-end counts from 0 again; the meeting's time line goes on.
    ASSERT_TRUE(speech.hear(QStringLiteral("second stretch"), 0.0, 0.5));
    settle();
    ASSERT_EQ(vm->liveSegments().size(), 3);
    EXPECT_GE(vm->liveSegments()[2].startTime, 1.0);

    run(vm->runStopRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
    const Meeting done = stored(meeting.id);
    EXPECT_EQ(done.status, MeetingStatus::completed);
    EXPECT_TRUE(done.endTime.has_value());
    const auto transcript = store.fetchTranscript(meeting.id);
    ASSERT_TRUE(transcript.has_value());
    ASSERT_EQ(transcript->segments.size(), 3u);
    auto find = [&](const QString& text) {
        return std::find_if(transcript->segments.begin(), transcript->segments.end(),
                            [&](const TranscriptSegment& s) { return s.text == text; });
    };
    const auto first = find(QStringLiteral("first stretch"));
    const auto second = find(QStringLiteral("second stretch"));
    ASSERT_NE(first, transcript->segments.end());
    ASSERT_NE(second, transcript->segments.end());
    EXPECT_NE(find(QStringLiteral("from the other side")), transcript->segments.end());
    EXPECT_GE(second->startTime, 1.0);
    EXPECT_GT(second->startTime, first->endTime);
    EXPECT_FALSE(mic.recording);
    EXPECT_FALSE(system.capturing);
    // The list shows what the store holds.
    ASSERT_FALSE(vm->meetings().empty());
    EXPECT_EQ(vm->meetings().front().status, MeetingStatus::completed);
}

// The file ends at the press of Pause or Stop, while the microphone still records: what it
// hears while the operation is handled stays out.
TEST_F(MeetingLifecycleTest, PauseAndStopMarkTheFilesEndBeforeTheMicrophoneStops)
{
    recordNew(QStringLiteral("Marks"));
    run(vm->runPauseRecording());
    EXPECT_EQ(mic.endMarks, std::vector<bool>{true});
    EXPECT_FALSE(mic.recording);
    run(vm->runResumeRecording());
    run(vm->runStopRecording());
    EXPECT_EQ(mic.endMarks, (std::vector<bool>{true, true}));
    // An ended meeting has nothing left to cut.
    run(vm->runStopRecording());
    run(vm->runPauseRecording());
    EXPECT_EQ(mic.endMarks.size(), 2u);
}

// The words just before Pause or Stop reach the recogniser while it still listens: the capture
// hands over its stretch's last buffers before recognition of that stretch ends.
TEST_F(MeetingLifecycleTest, TheLastWordsBeforePauseAndStopAreInTheTranscript)
{
    const Meeting meeting = recordNew(QStringLiteral("Last words"));
    QStringList lastWords{QStringLiteral("before the pause"), QStringLiteral("before the stop")};
    QStringList heard;
    mic.onFinishStretch = [&] {
        ASSERT_FALSE(lastWords.isEmpty());
        const QString words = lastWords.takeFirst();
        if (speech.hear(words, 0.2, 0.6))
            heard << words;
    };
    run(vm->runPauseRecording());
    run(vm->runResumeRecording());
    settle();
    run(vm->runStopRecording());
    EXPECT_EQ(heard.join(" | ").toStdString(), "before the pause | before the stop");
    const auto transcript = store.fetchTranscript(meeting.id);
    ASSERT_TRUE(transcript.has_value());
    QStringList stored;
    for (const auto& s : transcript->segments)
        stored << s.text;
    EXPECT_EQ(stored.join(" | ").toStdString(), heard.join(" | ").toStdString());
}

TEST_F(MeetingLifecycleTest, OperationsRunOneAtATimeAndAStopNeverTouchesTheNextMeeting)
{
    const Meeting first = recordNew(QStringLiteral("First"));
    ASSERT_TRUE(speech.hear(QStringLiteral("said in the first"), 0, 1));
    const Meeting second = vm->createMeeting(QStringLiteral("Second"), MeetingType::other);

    // A stop, a second stop and a start pressed in quick succession.
    auto stop1 = launch(vm->runStopRecording());
    auto stop2 = launch(vm->runStopRecording());
    auto start = launch(vm->runStartRecording(second));
    ASSERT_TRUE(waitUntil([&] { return stop1->done && stop2->done && start->done; }));

    EXPECT_EQ(stored(first.id).status, MeetingStatus::completed);
    EXPECT_EQ(stored(second.id).status, MeetingStatus::recording);
    ASSERT_TRUE(vm->currentMeeting().has_value());
    EXPECT_EQ(vm->currentMeeting()->id, second.id);
    EXPECT_TRUE(mic.recording) << "the first meeting's stop must not stop the second one's microphone";
    EXPECT_TRUE(system.capturing);
    const auto firstTranscript = store.fetchTranscript(first.id);
    ASSERT_TRUE(firstTranscript.has_value());
    EXPECT_EQ(firstTranscript->segments.size(), 1u);
    EXPECT_FALSE(vm->currentMeeting()->transcript.has_value());
}

TEST_F(MeetingLifecycleTest, StopActsOnlyOnARecordingOrPausedMeeting)
{
    const Meeting meeting = recordNew(QStringLiteral("Once"));
    ASSERT_TRUE(speech.hear(QStringLiteral("words"), 0, 1));
    run(vm->runStopRecording());
    const Meeting afterFirst = stored(meeting.id);
    const int evaluationsBefore = speech.startCount;

    run(vm->runStopRecording());
    EXPECT_EQ(stored(meeting.id).endTime, afterFirst.endTime) << "a second stop rewrote the end time";
    EXPECT_EQ(speech.startCount, evaluationsBefore);
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
}

TEST_F(MeetingLifecycleTest, AFailedStartRollsBackToANonRecordingStatus)
{
    struct Case {
        const char* name;
        MeetingStatus given;
        bool failTranscription;
        MeetingStatus expected;
    };
    const Case cases[] = {
        {"transcription, draft", MeetingStatus::draft, true, MeetingStatus::draft},
        {"transcription, from an event", MeetingStatus::recording, true, MeetingStatus::draft},
        {"microphone, draft", MeetingStatus::draft, false, MeetingStatus::draft},
        {"microphone, from an event", MeetingStatus::recording, false, MeetingStatus::draft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting = vm->createMeeting(QString::fromUtf8(c.name), MeetingType::other);
        meeting.status = c.given;
        store.updateMeeting(meeting);
        speech.failNextStart = c.failTranscription;
        mic.failNextStart = !c.failTranscription;
        run(vm->runStartRecording(meeting));
        EXPECT_EQ(stored(meeting.id).status, c.expected);
        EXPECT_FALSE(vm->isRecording());
        EXPECT_FALSE(mic.recording);
        EXPECT_FALSE(vm->error().value_or(QString()).isEmpty());
    }
}

// A meeting recorded before its planned start (started early from its event) starts when its
// recording began, so its stored length is what was recorded and never negative; one started
// after its planned start keeps that start. A start that fails leaves the planned start stored.
TEST_F(MeetingLifecycleTest, AMeetingRecordedBeforeItsPlannedStartStartsWhenItsRecordingBegan)
{
    const struct {
        const char* name;
        double plannedFromNow;  // seconds
        bool keepsPlanned;
    } cases[] = {
        {"two hours early", 7200, false},
        {"ten minutes early", 600, false},
        {"five minutes late", -300, true},
        {"a day late", -86400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting = vm->createMeeting(QString::fromUtf8(c.name), MeetingType::other);
        meeting.startTime = Instant::now().addingSeconds(c.plannedFromNow);
        store.updateMeeting(meeting);
        const Instant pressed = Instant::now();
        run(vm->runStartRecording(meeting));
        const Instant started = Instant::now();
        ASSERT_TRUE(vm->isRecording());
        const Instant start = stored(meeting.id).startTime;
        if (c.keepsPlanned) {
            EXPECT_EQ(start, meeting.startTime);
        } else {
            EXPECT_GE(start, pressed);
            EXPECT_LE(start, started);
        }
        // The meeting shown and listed carries the same start.
        EXPECT_EQ(vm->lifecycleCoordinator().currentMeeting()->startTime, start);
        const auto listed = std::find_if(vm->meetings().begin(), vm->meetings().end(),
                                         [&](const Meeting& m) { return m.id == meeting.id; });
        ASSERT_NE(listed, vm->meetings().end());
        EXPECT_EQ(listed->startTime, start);

        run(vm->runStopRecording());
        const Meeting ended = stored(meeting.id);
        EXPECT_EQ(ended.startTime, start);
        ASSERT_TRUE(ended.endTime);
        const double length = ended.endTime->secondsSince(ended.startTime);
        EXPECT_GE(length, 0.0);
        // Early: as long as it was recorded; late: from the planned start on.
        if (c.keepsPlanned)
            EXPECT_GE(length, -c.plannedFromNow);
        else
            EXPECT_LE(length, Instant::now().secondsSince(pressed));
    }

    Meeting failing = vm->createMeeting(QStringLiteral("Early, microphone fails"), MeetingType::other);
    failing.startTime = Instant::now().addingSeconds(3600);
    store.updateMeeting(failing);
    mic.failNextStart = true;
    run(vm->runStartRecording(failing));
    EXPECT_FALSE(vm->isRecording());
    EXPECT_EQ(stored(failing.id).startTime, failing.startTime);
}

TEST_F(MeetingLifecycleTest, AFailedResumeGoesBackToPaused)
{
    const Meeting meeting = recordNew(QStringLiteral("Resumable"));
    run(vm->runPauseRecording());
    const double elapsed = vm->elapsedTime();

    speech.failNextStart = true;
    run(vm->runResumeRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::paused);
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::paused);
    EXPECT_FALSE(vm->meetingTimer().isRunning());
    EXPECT_EQ(vm->elapsedTime(), elapsed);
    EXPECT_TRUE(vm->error().has_value());

    mic.failNextStart = true;
    run(vm->runResumeRecording());
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::paused);
    EXPECT_FALSE(vm->meetingTimer().isRunning());
    EXPECT_EQ(vm->error(), QStringLiteral("Microphone unavailable"));

    // A resume that works afterwards still records.
    run(vm->runResumeRecording());
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::recording);
    EXPECT_TRUE(mic.recording);
}

TEST_F(MeetingLifecycleTest, AQuickMeetingWhoseSaveFailedIsNotRecordedAndItsErrorStays)
{
    raw("DROP TABLE meetings");
    run(vm->runStartQuickMeeting());
    EXPECT_EQ(speech.startCount, 0);
    EXPECT_FALSE(mic.recording);
    EXPECT_EQ(vm->phase(), MeetingPhase::idle);
    EXPECT_TRUE(vm->error().has_value());
    EXPECT_TRUE(vm->meetings().empty());
}

TEST_F(MeetingLifecycleTest, ReloadingTheListKeepsTheLiveMeetingRecording)
{
    vm->loadMeetings();
    const Meeting meeting = recordNew(QStringLiteral("Live"));
    vm->loadMeetings();  // the main window shown again
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::recording);
    const auto listed = std::find_if(vm->meetings().begin(), vm->meetings().end(),
                                     [&](const Meeting& m) { return m.id == meeting.id; });
    ASSERT_NE(listed, vm->meetings().end());
    EXPECT_EQ(listed->status, MeetingStatus::recording);
}

TEST_F(MeetingLifecycleTest, DeletingTheCurrentMeetingLeavesNothingBehind)
{
    const Meeting meeting = recordNew(QStringLiteral("Doomed"));
    ASSERT_TRUE(speech.hear(QStringLiteral("never mind"), 0, 1));
    settle();
    vm->recordingCoordinator().setActiveInputDeviceName(QStringLiteral("Stale device"));
    run(vm->runDeleteMeeting(stored(meeting.id)));
    // After the dismiss the name is that of the device the next recording would use.
    AudioDeviceManager& devices = vm->recordingCoordinator().audioDeviceManager();
    EXPECT_EQ(vm->activeInputDeviceName(), devices.deviceName(devices.preferredInputDeviceID()).value_or(QStringLiteral("Default")));
    EXPECT_NE(vm->activeInputDeviceName(), QStringLiteral("Stale device"));
    EXPECT_FALSE(store.fetchMeeting(meeting.id).has_value());
    EXPECT_FALSE(store.fetchTranscript(meeting.id).has_value());
    EXPECT_EQ(vm->phase(), MeetingPhase::idle);
    EXPECT_FALSE(mic.recording);
    EXPECT_FALSE(system.capturing);
    EXPECT_TRUE(vm->liveSegments().isEmpty());
    EXPECT_EQ(vm->elapsedTime(), 0);
}

TEST_F(MeetingLifecycleTest, QuitWhileRecordingOrPausedStoresTheMeetingAndItsTranscript)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        const Meeting meeting = recordNew(paused ? QStringLiteral("Paused at quit") : QStringLiteral("Quit"));
        ASSERT_TRUE(speech.hear(QStringLiteral("heard before quit"), 0, 1));
        if (paused)
            run(vm->runPauseRecording());
        vm->lifecycleCoordinator().handleTermination();
        const Meeting saved = stored(meeting.id);
        EXPECT_EQ(saved.status, MeetingStatus::completed);
        EXPECT_TRUE(saved.endTime.has_value());
        const auto transcript = store.fetchTranscript(meeting.id);
        ASSERT_TRUE(transcript.has_value());
        ASSERT_EQ(transcript->segments.size(), 1u);
        EXPECT_EQ(transcript->segments[0].text, QStringLiteral("heard before quit"));
        EXPECT_FALSE(mic.recording);
        run(vm->runDismissCurrentMeeting());
    }
}

TEST_F(MeetingLifecycleTest, QuitWithADraftOrCompletedMeetingWritesNothing)
{
    const Meeting meeting = recordNew(QStringLiteral("Finished"));
    run(vm->runStopRecording());
    const Meeting before = stored(meeting.id);
    const auto transcriptBefore = store.fetchTranscript(meeting.id);
    vm->lifecycleCoordinator().handleTermination();
    EXPECT_EQ(stored(meeting.id), before);
    EXPECT_EQ(store.fetchTranscript(meeting.id), transcriptBefore);
}

TEST_F(MeetingLifecycleTest, SystemAudioRefusedKeepsRecordingFromTheMicrophone)
{
    system.permission = false;
    const Meeting meeting = recordNew(QStringLiteral("Mic only in effect"));
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    EXPECT_TRUE(mic.recording);
    EXPECT_TRUE(vm->error().value_or(QString()).startsWith(QStringLiteral("Access to the computer's own audio is required")));
    EXPECT_EQ(stored(meeting.id).status, MeetingStatus::recording);
}

TEST_F(MeetingLifecycleTest, PhaseFollowsTheCurrentMeetingAndTheEnhancingFlag)
{
    EXPECT_EQ(vm->phase(), MeetingPhase::idle);
    EXPECT_TRUE(vm->isTranscriptVisible());
    EXPECT_EQ(vm->enhancementState(), MeetingViewModel::EnhancementState::idle);
    EXPECT_EQ(vm->activeInputDeviceName(), vm->recordingCoordinator().activeInputDeviceName());

    const Meeting meeting = recordNew(QStringLiteral("Phases"));
    ASSERT_TRUE(speech.hear(QStringLiteral("enough to enhance"), 0, 1));
    run(vm->runStopRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
    ASSERT_TRUE(vm->transcript().has_value());

    // The model server is unreachable: the enhancement fails and the meeting stays ended.
    vm->enhanceCurrentMeeting();
    EXPECT_EQ(vm->phase(), MeetingPhase::enhancing);
    EXPECT_EQ(vm->enhancementStep(), QStringLiteral("Generating summary..."));
    ASSERT_TRUE(waitUntil([&] { return !vm->isEnhancing(); }, 20000));
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
    EXPECT_EQ(vm->enhancementState(), MeetingViewModel::EnhancementState::failed);
    EXPECT_FALSE(vm->error().has_value()) << "enhancement failures show in the phase, not the error line";
}

TEST_F(MeetingLifecycleTest, AMicrophoneBufferReachesTheBackEndBeforeItsLevelUpdate)
{
    recordNew(QStringLiteral("Buffers"));
    const float samples[160] = {};
    vm->recordingCoordinator().onConvertedAudioBuffer(AudioBuffer::fromMono(16000, samples));
    EXPECT_EQ(speech.calls, (QStringList{QStringLiteral("append"), QStringLiteral("level")}));
}

TEST_F(MeetingLifecycleTest, QmlOperationsStartOnTheNextTurnOfTheEventLoop)
{
    vm->toggleRecording();  // idle: a quick meeting
    EXPECT_EQ(speech.startCount, 0) << "the operation ran inside the call";
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
    EXPECT_TRUE(vm->currentMeetingMap().value("title").toString().startsWith(QStringLiteral("Meeting at ")));
    EXPECT_EQ(vm->meetingsModel()->rowCount(), int(vm->meetings().size()));
    vm->toggleRecording();  // recording: pause
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
}

// "Toggle Recording" names the meeting the window shows: a never recorded meeting other than the
// current one starts (its page offers the key for it), also once another meeting has ended;
// without one the command acts by the current meeting's phase as before.
TEST_F(MeetingLifecycleTest, ToggleRecordingStartsTheShownPreparedMeetingAfterAnotherEnded)
{
    const Meeting first = recordNew(QStringLiteral("First"));
    run(vm->runStopRecording());
    ASSERT_EQ(vm->phase(), MeetingPhase::ended);

    // The ended meeting shown, or nothing: nothing happens.
    run(vm->runToggleRecording(first.id));
    run(vm->runToggleRecording());
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
    EXPECT_EQ(vm->currentMeeting()->id, first.id);

    const Meeting planned = vm->createMeeting(QStringLiteral("Planned"), MeetingType::review);
    run(vm->runToggleRecording(planned.id));
    settle();
    ASSERT_EQ(vm->phase(), MeetingPhase::recording);
    EXPECT_EQ(vm->currentMeeting()->id, planned.id);
    EXPECT_EQ(stored(planned.id).status, MeetingStatus::recording);

    // The recording meeting shown: the key pauses it, as before.
    run(vm->runToggleRecording(planned.id));
    EXPECT_EQ(vm->phase(), MeetingPhase::paused);
    run(vm->runStopRecording());
}

// Once a meeting of the user's records, the settings keep that for good; sample meetings never
// count, and a recording file in the store (a meeting recorded by an older version) does.
TEST_F(MeetingLifecycleTest, TheFirstRecordingIsKeptInTheSettings)
{
    settings.setHasRecordedMeeting(false);
    vm->loadMeetings();  // the sample meetings
    ASSERT_FALSE(vm->meetings().empty());
    EXPECT_FALSE(settings.hasRecordedMeeting());

    recordNew(QStringLiteral("Mine"));
    EXPECT_TRUE(settings.hasRecordedMeeting());
    run(vm->runStopRecording());
    EXPECT_TRUE(UserSettings().hasRecordedMeeting());

    // Settings from before the fact was kept: the store's recording file tells.
    settings.setHasRecordedMeeting(false);
    vm->loadMeetings();
    EXPECT_TRUE(settings.hasRecordedMeeting());
    settings.setHasRecordedMeeting(false);
}

// A crafted row made current and then deleted: the dismiss that follows the delete removes the
// meeting's own recording entry and nothing a linked folder leads to.
TEST_F(MeetingLifecycleTest, DeleteThenDismissNeverFollowsALinkOutOfTheRecordingsFolder)
{
    const QString recordings = *AppPaths::recordingsFolder();
    ASSERT_TRUE(AppPaths::makePrivateFolder(recordings));
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Music"));
    QDir().mkpath(home.filePath("Documents"));
    QDir().mkpath(recordings + "/Documents");
    for (const QString& file : {home.filePath("Documents/thesis.odt"), recordings + "/Documents/thesis.odt"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    ASSERT_TRUE(QFile::link(home.filePath("Music"), recordings + "/music-link"));

    Meeting crafted = vm->createMeeting(QStringLiteral("Crafted"), MeetingType::other);
    crafted.audioFilePath = recordings + "/music-link/../Documents/thesis.odt";
    store.updateMeeting(crafted);
    const QString own = recordings + "/" + Uuid::toText(crafted.id) + ".m4a";
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    vm->lifecycleCoordinator().setCurrentMeeting(stored(crafted.id));
    const auto before = folderSnapshot(home.path());

    run(vm->runDeleteMeeting(stored(crafted.id)));
    EXPECT_FALSE(store.fetchMeeting(crafted.id).has_value());
    EXPECT_FALSE(vm->lifecycleCoordinator().currentMeeting().has_value());
    EXPECT_EQ(folderSnapshot(home.path()), before);
    EXPECT_TRUE(QFile::exists(recordings + "/Documents/thesis.odt"));
    EXPECT_FALSE(QFile::exists(own));
    QFile::remove(recordings + "/music-link");
}

TEST_F(MeetingLifecycleTest, FinalSegmentsReachTheStoreAsTheyArriveAndTheCloseLeavesOneTranscript)
{
    const Meeting meeting = recordNew(QStringLiteral("Stored as heard"));
    ASSERT_TRUE(speech.hear(QStringLiteral("from the microphone"), 0.1, 0.9));
    ASSERT_TRUE(speech.hear(QStringLiteral("from the other side"), 0.2, 0.8, true));
    settle();
    // Before any stop: within a second a hard exit would find both in the store, on the
    // meeting line, written together.
    ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 2; }, 3000));
    const auto inFlight = store.fetchRecordedSegments(meeting.id);
    // The live segments, each under the label the live view shows it under: the user's words
    // under "You", so a recovery keeps the name; the other side's, not named by diarization yet,
    // under "Other side", never unlabelled below the user's.
    QList<TranscriptSegment> shown = vm->liveSegments();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].speaker, std::nullopt);
    shown[1].speaker = QStringLiteral("Other side");
    EXPECT_EQ(QList<TranscriptSegment>(inFlight.begin(), inFlight.end()), shown);
    EXPECT_FALSE(store.fetchTranscript(meeting.id));
    EXPECT_EQ(inFlight[0].speaker, QStringLiteral("You"));

    run(vm->runPauseRecording());
    run(vm->runResumeRecording());
    ASSERT_TRUE(speech.hear(QStringLiteral("after the pause"), 0.0, 0.5));
    settle();
    ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 3; }, 3000));
    EXPECT_EQ(store.fetchRecordedSegments(meeting.id).back(), vm->liveSegments().back());

    // A segment still waiting for its write when the recording stops is in the transcript
    // the stop keeps, and nothing is left over to be "recovered" later.
    ASSERT_TRUE(speech.hear(QStringLiteral("just before the stop"), 1.0, 1.5));
    settle();

    run(vm->runStopRecording());
    EXPECT_TRUE(store.fetchRecordedSegments(meeting.id).empty());
    const auto transcript = store.fetchTranscript(meeting.id);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->segments.size(), 4u);
    for (const TranscriptSegment& s : transcript->segments) {
        SCOPED_TRACE(s.text.toStdString());
        if (s.text == QStringLiteral("from the other side"))
            EXPECT_NE(s.speaker, QStringLiteral("You"));
        else
            EXPECT_EQ(s.speaker, QStringLiteral("You"));
    }
    EXPECT_EQ(transcriptRowsOf(path, meeting.id), 1);
    settle();
    EXPECT_TRUE(store.fetchRecordedSegments(meeting.id).empty());
    // A later start finds nothing to recover and keeps the one transcript.
    DatabaseManager(path).cleanupStaleMeetings();
    EXPECT_EQ(store.fetchTranscript(meeting.id)->id, transcript->id);

    // Deleting a meeting while it records leaves none of its words behind.
    const Meeting deleted = recordNew(QStringLiteral("Deleted while recording"));
    ASSERT_TRUE(speech.hear(QStringLiteral("soon gone"), 0.1, 0.9));
    settle();
    ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(deleted.id).size() == 1; }, 3000));
    // Also a segment still waiting for its write goes with the meeting.
    ASSERT_TRUE(speech.hear(QStringLiteral("gone too"), 1.0, 1.5));
    settle();
    run(vm->runDeleteMeeting(stored(deleted.id)));
    EXPECT_TRUE(store.fetchRecordedSegments(deleted.id).empty());
    EXPECT_FALSE(store.fetchTranscript(deleted.id));
    waitUntil([] { return false; }, 1500);  // past the write interval: nothing comes back
    EXPECT_TRUE(store.fetchRecordedSegments(deleted.id).empty());
}

// A meeting that already has a stored transcript and is recorded again keeps one transcript that
// holds its earlier words and the new ones after them, whether the recording is stopped or ends
// in a hard exit (its stored segments recovered at the next start).
// A labelling pass's new labels reach the stored segments with the next write: a segment still
// waiting for it is written with its new label, one written before is rewritten.
TEST_F(MeetingLifecycleTest, NewSpeakerLabelsReachTheStoredSegmentsWithTheNextWrite)
{
    const Meeting meeting = recordNew(QStringLiteral("Labelled later"));
    ASSERT_TRUE(speech.hear(QStringLiteral("first of theirs"), 0.2, 0.8, true));
    settle();
    ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 1; }, 3000));
    ASSERT_TRUE(speech.hear(QStringLiteral("second of theirs"), 1.0, 1.5, true));
    settle();
    QList<TranscriptSegment> named = vm->liveSegments();
    ASSERT_EQ(named.size(), 2);
    named[0].speaker = QStringLiteral("Speaker 1");
    named[1].speaker = QStringLiteral("Speaker 2");
    emit vm->transcriptionCoordinator().segmentsRelabelled(named);
    auto speakers = [&] {
        QStringList out;
        for (const TranscriptSegment& s : store.fetchRecordedSegments(meeting.id))
            out << s.text + u'=' + s.speaker.value_or(QString());
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return speakers() == QStringList{"first of theirs=Speaker 1", "second of theirs=Speaker 2"}; },
                          3000))
        << speakers().join(", ").toStdString();
    run(vm->runStopRecording());
}

TEST_F(MeetingLifecycleTest, AMeetingRecordedAgainKeepsItsEarlierWordsInItsOneTranscript)
{
    auto segment = [](const char* text, double start, std::optional<QString> speaker) {
        return TranscriptSegment{Uuid::create(), text, start, start + 1.5, 0.9, std::move(speaker)};
    };
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "hard exit" : "stopped");
        const Meeting meeting = vm->createMeeting(crash ? QStringLiteral("Again, then a crash") : QStringLiteral("Again"),
                                                  MeetingType::other);
        const Transcript before{Uuid::create(), meeting.id,
                                {segment("said the first time", 0.5, "You"), segment("answered the first time", 3.0, "Speaker 1")},
                                "en-US", Instant::fromSecondsSince1970(1'700'000'000)};
        store.saveTranscript(before);

        vm->startRecording(Uuid::toText(meeting.id));
        ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
        settle();
        // The live transcript goes on from the stored words.
        ASSERT_EQ(vm->liveSegments().size(), 2);
        EXPECT_EQ(vm->liveSegments()[0].text, QStringLiteral("said the first time"));
        ASSERT_TRUE(speech.hear(QStringLiteral("said the second time"), 0.1, 0.9));
        ASSERT_TRUE(speech.hear(QStringLiteral("answered the second time"), 0.2, 0.8, true));
        settle();
        ASSERT_EQ(vm->liveSegments().size(), 4);
        EXPECT_GE(vm->liveSegments()[2].startTime, 4.5);  // after the stored words

        if (crash) {
            ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 2; }, 3000));
            DatabaseManager(path).cleanupStaleMeetings();  // the next start, after a hard exit
        } else {
            run(vm->runStopRecording());
        }
        EXPECT_EQ(transcriptRowsOf(path, meeting.id), 1);
        const auto after = store.fetchTranscript(meeting.id);
        ASSERT_TRUE(after);
        QStringList texts;
        for (const TranscriptSegment& s : after->segments)
            texts << s.text;
        EXPECT_EQ(texts, (QStringList{"said the first time", "answered the first time", "said the second time",
                                      "answered the second time"}));
        EXPECT_EQ(after->segments[0].speaker, QStringLiteral("You"));
        EXPECT_EQ(after->segments[1].speaker, QStringLiteral("Speaker 1"));
        EXPECT_EQ(after->segments[2].speaker, QStringLiteral("You"));
        EXPECT_NE(after->segments[3].speaker, QStringLiteral("You"));
        if (crash)
            run(vm->runDeleteMeeting(stored(meeting.id)));
    }
}

// A burst of final segments (a recogniser's chunk, a backlog) costs the main thread one write to
// the store, not one commit each: they wait together for at most a second.
TEST_F(MeetingLifecycleTest, ABurstOfSegmentsIsWrittenTogetherWithinASecond)
{
    const Meeting meeting = recordNew(QStringLiteral("A burst"));
    QElapsedTimer burst;
    burst.start();
    QStringList said;
    for (int i = 0; i < 20; ++i) {
        said << QStringLiteral("sentence %1").arg(i);
        ASSERT_TRUE(speech.hear(said.last(), 0.1 * i, 0.1 * i + 0.05, i % 2 == 0));
    }
    settle();
    ASSERT_EQ(vm->liveSegments().size(), 20);
    // (Judged only when the burst took less than the interval: a stalled machine may already
    // have written them, together.)
    if (burst.elapsed() < 700)
        EXPECT_TRUE(store.fetchRecordedSegments(meeting.id).empty()) << "each segment written on its own";
    ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 20; }, 2000));
    QStringList stored;
    for (const TranscriptSegment& s : store.fetchRecordedSegments(meeting.id))
        stored << s.text;
    QStringList live;
    for (const TranscriptSegment& s : vm->liveSegments())
        live << s.text;
    EXPECT_EQ(stored, live);
    run(vm->runStopRecording());
}

TEST_F(MeetingLifecycleTest, TheListComesWithoutTranscriptsAndReadsAMeetingsOwnWhenAsked)
{
    auto segment = [](const char* text, double start) { return TranscriptSegment{Uuid::create(), text, start, start + 1, 0.9, std::nullopt}; };
    const Meeting talked = saved(QStringLiteral("talked")), broken = saved(QStringLiteral("broken")), silent = saved(QStringLiteral("silent"));
    const Transcript said{Uuid::create(), talked.id, {segment("one", 0), segment("two", 1), segment("three", 2)}, "en-US", Instant::now()};
    store.saveTranscript(said);
    raw(QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', 'not json', 'en-US', 1)")
            .arg(Uuid::toText(Uuid::create()), Uuid::toText(broken.id))
            .toUtf8()
            .constData());

    vm->loadMeetings();
    auto entry = [&](const QUuid& id) -> const Meeting& {
        return *std::find_if(vm->meetings().begin(), vm->meetings().end(), [&](const Meeting& m) { return m.id == id; });
    };
    auto listRow = [&](const QUuid& id) {
        for (const QVariantMap& row : vm->meetingsModel()->rows())
            if (row.value("id").toString() == Uuid::toText(id))
                return row;
        return QVariantMap{};
    };
    ASSERT_EQ(vm->meetings().size(), 3u);
    for (const Meeting& m : vm->meetings())
        EXPECT_FALSE(m.transcript) << m.title.toStdString();
    // The list still tells which meetings have one.
    EXPECT_TRUE(listRow(talked.id).value("hasTranscript").toBool());
    EXPECT_TRUE(listRow(broken.id).value("hasTranscript").toBool());
    EXPECT_FALSE(listRow(silent.id).value("hasTranscript").toBool());

    QSignalSpy changed(vm.get(), &MeetingViewModel::meetingsChanged);
    EXPECT_TRUE(vm->loadTranscript(talked.id));
    ASSERT_TRUE(entry(talked.id).transcript);
    EXPECT_EQ(entry(talked.id).transcript->segments, said.segments);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(vm->loadTranscript(talked.id));  // at hand: not read again
    EXPECT_EQ(changed.count(), 1);

    // A transcript that cannot be read is logged once and shows as none; the others keep theirs.
    LogCapture logs;
    vm->loadTranscript(broken.id);
    EXPECT_FALSE(entry(broken.id).transcript);
    const QStringList failures = logs.messages("MeetingViewModel", QtCriticalMsg);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Failed to load transcript for meeting %1: ").arg(Uuid::toText(broken.id))))
        << failures[0].toStdString();
    EXPECT_FALSE(vm->loadTranscript(broken.id));
    EXPECT_EQ(logs.messages("MeetingViewModel", QtCriticalMsg).size(), 1);
    EXPECT_TRUE(entry(talked.id).transcript);
    EXPECT_FALSE(vm->loadTranscript(Uuid::create()));  // not a listed meeting
}

// A meeting stored as several transcript rows opens without holding the main loop: the rows are
// read on the main thread, decoded and folded on a worker, and the entry takes the fold on a
// later turn; the lock holder's store then keeps it as one row holding every segment. A short
// transcript is still read at once.
TEST_F(MeetingLifecycleTest, AMeetingOfSeveralRowsIsFoldedOffTheMainThreadAndWrittenBackAsOne)
{
    store.setWritesFoldedRowsBack(true);
    const Meeting many = saved(QStringLiteral("many rows")), one = saved(QStringLiteral("one row"));
    const std::vector<TranscriptSegment> all = plantThreeRows(path, many.id);
    const Transcript single{Uuid::create(), one.id, {spoken("alone", 0)}, "en-US", Instant::fromSecondsSince1970(1'700'000'000)};
    store.saveTranscript(single);
    loadMeetingsAndCalendar();

    EXPECT_TRUE(vm->openTranscript(one.id));
    EXPECT_FALSE(vm->isTranscriptLoading(one.id));
    EXPECT_EQ(listed(one.id)->transcript, single);

    WorkerGate gate;
    QSignalSpy changed(vm.get(), &MeetingViewModel::meetingsChanged);
    EXPECT_FALSE(vm->openTranscript(many.id));
    EXPECT_TRUE(vm->isTranscriptLoading(many.id));
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
    EXPECT_TRUE(gate.ranOffTheMainThread());
    EXPECT_FALSE(vm->openTranscript(many.id)) << "a second read beside the first";
    EXPECT_FALSE(listed(many.id)->transcript);
    EXPECT_EQ(transcriptRowsOf(path, many.id), 3);
    EXPECT_EQ(changed.count(), 0);

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !vm->isTranscriptLoading(many.id); }));
    ASSERT_TRUE(listed(many.id)->transcript);
    EXPECT_EQ(listed(many.id)->transcript->segments, all);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(transcriptRowsOf(path, many.id), 1);
    EXPECT_EQ(store.fetchTranscript(many.id), listed(many.id)->transcript);
    EXPECT_FALSE(vm->openTranscript(many.id));  // at hand: not read again
}

// What comes for a meeting while its rows are folded on a worker is never overwritten by the
// late fold: a transcript handed in stays in its entry, a deleted meeting stays deleted, and a
// save the application state is not told of wins over the fold (which then reads the store as
// it is). The store never loses a segment of either.
TEST_F(MeetingLifecycleTest, ALateFoldNeverOverwritesWhatCameForItsMeetingMeanwhile)
{
    store.setWritesFoldedRowsBack(true);
    const QStringList folded{"one", "two", "three", "four"};
    struct Case {
        const char* name;
        std::function<void(const QUuid&)> meanwhile;
        QStringList entry;  // empty: the meeting has no entry any more
        QStringList stored;
    };
    const Case cases[] = {
        {"an enhancement hands in the meeting with its transcript",
         [&](const QUuid& id) {
             Meeting enhanced = *listed(id);
             enhanced.transcript = Transcript{Uuid::create(), id, {spoken("as the enhancement had it", 0)}, "en-US", Instant::now()};
             vm->applyEnhancedMeeting(enhanced, id, std::nullopt);
         },
         {"as the enhancement had it"}, folded},
        {"the meeting is recorded again and stopped",
         [&](const QUuid& id) {
             vm->startRecording(Uuid::toText(id));
             ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
             settle();
             ASSERT_TRUE(speech.hear(QStringLiteral("said again"), 0.1, 0.9));
             settle();
             run(vm->runStopRecording());
         },
         folded + QStringList{"said again"}, folded + QStringList{"said again"}},
        {"the meeting is deleted", [&](const QUuid& id) { run(vm->runDeleteMeeting(*listed(id))); }, {}, {}},
        {"a save the application state is not told of",
         [&](const QUuid& id) {
             store.saveTranscript(Transcript{Uuid::create(), id, {spoken("saved meanwhile", 20)}, "en-US", Instant::now()});
         },
         folded + QStringList{"saved meanwhile"}, folded + QStringList{"saved meanwhile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Meeting m = saved(QString::fromUtf8(c.name), 1'700'000'000, MeetingStatus::draft);
        plantThreeRows(path, m.id);
        loadMeetingsAndCalendar();
        {
            WorkerGate gate;
            ASSERT_FALSE(vm->openTranscript(m.id));
            ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
            c.meanwhile(m.id);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        drainWorkers();

        EXPECT_FALSE(vm->isTranscriptLoading(m.id));
        if (c.entry.isEmpty()) {
            EXPECT_FALSE(listed(m.id));
        } else {
            ASSERT_TRUE(listed(m.id));
            EXPECT_EQ(textsOf(listed(m.id)->transcript), c.entry);
        }
        EXPECT_EQ(transcriptRowsOf(path, m.id), c.stored.isEmpty() ? 0 : 1);
        EXPECT_EQ(textsOf(store.fetchTranscript(m.id)), c.stored);
    }
}

TEST_F(MeetingLifecycleTest, OpeningManyMeetingsKeepsOnlyTheLastFewTranscriptsButNeverTheCurrentMeetings)
{
    std::vector<Meeting> meetings;
    for (int i = 0; i < 30; ++i) {
        const Meeting m = saved(QStringLiteral("meeting %1").arg(i), 1'700'000'000 + i);
        store.saveTranscript(Transcript{Uuid::create(), m.id, {TranscriptSegment{Uuid::create(), m.title, 0, 1, 0.9, std::nullopt}},
                                        "en-US", Instant::now()});
        meetings.push_back(m);
    }
    vm->loadMeetings();
    auto held = [&] {
        return std::count_if(vm->meetings().begin(), vm->meetings().end(), [](const Meeting& m) { return m.transcript.has_value(); });
    };
    auto entry = [&](const QUuid& id) -> const Meeting& {
        return *std::find_if(vm->meetings().begin(), vm->meetings().end(), [&](const Meeting& m) { return m.id == id; });
    };

    // The first one becomes the lifecycle's (as an enhancement of a past meeting makes it).
    ASSERT_TRUE(vm->loadTranscript(meetings[0].id));
    ASSERT_TRUE(vm->lifecycleCoordinator().adoptFinishedMeeting(entry(meetings[0].id)));
    for (const Meeting& m : meetings)
        vm->loadTranscript(m.id);
    EXPECT_LT(held(), 20);
    ASSERT_TRUE(entry(meetings.back().id).transcript);
    EXPECT_EQ(entry(meetings.back().id).transcript->segments.front().text, meetings.back().title);
    ASSERT_TRUE(entry(meetings[0].id).transcript) << "the current meeting's transcript was let go";

    // One that was let go is read again when it is opened again.
    ASSERT_FALSE(entry(meetings[1].id).transcript);
    EXPECT_TRUE(vm->loadTranscript(meetings[1].id));
    ASSERT_TRUE(entry(meetings[1].id).transcript);
    EXPECT_EQ(entry(meetings[1].id).transcript->segments.front().text, meetings[1].title);
}

// Meeting A's summary is being written when meeting B is stopped with auto-enhance on: B shows
// its own state (ended, then its own request waiting its turn), its auto-enhance is not lost,
// and the model is asked one meeting at a time.
TEST_F(MeetingLifecycleTest, EachMeetingShowsItsOwnEnhancementAndASecondOneWaitsItsTurn)
{
    FakeLanguageModelServer server;
    server.setHandler([](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.method == "GET" && request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (request.path.endsWith("/chat/completions")) {
            reply.body = FakeLanguageModelServer::chatBody(R"({"summary":"Done.","actionItems":[],"topics":["Plans"],"decisions":[]})");
            reply.held = true;  // the model thinks until the test lets it answer
        } else {
            reply.status = 404;
        }
        return reply;
    });
    vm.reset();
    settle();
    vm = std::make_unique<MeetingViewModel>(store, speech, mic, system,
                                            fakeEnvironment(settings, server.endpoint(), QStringLiteral("test-model"),
                                                            QStringLiteral("Test Microphone"), new NoCalendar));
    auto chats = [&] {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [](const FakeLanguageModelServer::Request& r) { return r.path.endsWith("/chat/completions"); });
    };
    auto listed = [&](const QUuid& id) {
        return *std::find_if(vm->meetings().begin(), vm->meetings().end(), [&](const Meeting& m) { return m.id == id; });
    };
    auto currentIs = [&](const QUuid& id, MeetingStatus status) {
        return vm->currentMeeting() && vm->currentMeeting()->id == id && vm->currentMeeting()->status == status;
    };

    const Meeting a = recordNew(QStringLiteral("A"));
    ASSERT_TRUE(speech.hear(QStringLiteral("words of the first meeting"), 0, 1));
    settle();
    run(vm->runStopRecording());
    vm->enhanceCurrentMeeting();
    ASSERT_TRUE(waitUntil([&] { return chats() == 1; }));
    EXPECT_EQ(vm->phase(), MeetingPhase::enhancing);

    settings.setAutoEnhanceAfterRecording(true);
    const Meeting b = recordNew(QStringLiteral("B"));
    ASSERT_TRUE(speech.hear(QStringLiteral("words of the second meeting"), 0, 1));
    settle();
    auto stop = launch(vm->runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return currentIs(b.id, MeetingStatus::completed) && vm->transcript(); }));
    EXPECT_EQ(vm->phase(), MeetingPhase::ended) << "A's enhancement shows on B";
    EXPECT_FALSE(vm->isEnhancing());
    EXPECT_EQ(vm->enhancementState(), MeetingViewModel::EnhancementState::idle);

    // B's auto-enhance comes and waits for A's request, visibly.
    ASSERT_TRUE(waitUntil([&] { return stop->done; }, 10000));
    EXPECT_EQ(vm->phase(), MeetingPhase::enhancing);
    EXPECT_EQ(vm->enhancementState(), MeetingViewModel::EnhancementState::queued);
    settle();
    EXPECT_EQ(chats(), 1) << "two requests to the model at once";
    EXPECT_TRUE(vm->enhancementCoordinator().isEnhancing(a.id));

    // A's answer: A's entry gets its note, and B's request goes out.
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return chats() == 2; }));
    EXPECT_TRUE(listed(a.id).enhancedNotes.has_value());
    EXPECT_TRUE(currentIs(b.id, MeetingStatus::completed)) << "A's result took the current meeting's place";
    EXPECT_EQ(vm->enhancementState(), MeetingViewModel::EnhancementState::generating);
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::complete; }));
    EXPECT_TRUE(listed(b.id).enhancedNotes.has_value());
    EXPECT_TRUE(store.fetchEnhancedNote(a.id).has_value());
    EXPECT_TRUE(store.fetchEnhancedNote(b.id).has_value());
}

// A delete the store refuses while the meeting is recorded (or paused): the meeting carries on
// as it was, with its recording, its stored words and its row, and the refusal is shown. Once the
// store agrees, the delete takes everything.
TEST_F(MeetingLifecycleTest, ADeleteTheStoreRefusesWhileRecordingLosesNothing)
{
    ASSERT_TRUE(AppPaths::makePrivateFolder(*AppPaths::recordingsFolder()));
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        const Meeting meeting = recordNew(paused ? QStringLiteral("Kept while paused") : QStringLiteral("Kept"));
        const QString file = RecordingCoordinator::recordingPath(meeting.id);
        ASSERT_EQ(stored(meeting.id).audioFilePath, file);
        {
            QFile f(file);  // what the capture has written so far
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("audio so far");
        }
        ASSERT_TRUE(speech.hear(QStringLiteral("said before the delete"), 0.1, 0.9));
        // Final words reach the store in batches: the delete comes once they are there.
        ASSERT_TRUE(waitUntil([&] { return store.fetchRecordedSegments(meeting.id).size() == 1u; }, 5000));
        if (paused)
            run(vm->runPauseRecording());
        const MeetingStatus status = paused ? MeetingStatus::paused : MeetingStatus::recording;
        raw("CREATE TRIGGER refuse_delete BEFORE DELETE ON meetings BEGIN SELECT RAISE(ABORT, 'deletes are refused'); END");

        run(vm->runDeleteMeeting(stored(meeting.id)));
        EXPECT_TRUE(vm->error().value_or(QString()).contains(QStringLiteral("deletes are refused")))
            << vm->errorText().toStdString();
        ASSERT_TRUE(vm->currentMeeting().has_value());
        EXPECT_EQ(vm->currentMeeting()->id, meeting.id);
        EXPECT_EQ(vm->phase(), paused ? MeetingPhase::paused : MeetingPhase::recording);
        EXPECT_EQ(mic.recording, !paused);
        EXPECT_EQ(system.capturing, !paused);
        EXPECT_EQ(vm->meetingTimer().isRunning(), !paused);
        EXPECT_EQ(stored(meeting.id).status, status);
        EXPECT_TRUE(QFile::exists(file)) << "the recording was removed although the meeting stays";
        EXPECT_EQ(store.fetchRecordedSegments(meeting.id).size(), 1u);
        EXPECT_EQ(vm->liveSegments().size(), 1);
        const auto listed = std::find_if(vm->meetings().begin(), vm->meetings().end(),
                                         [&](const Meeting& m) { return m.id == meeting.id; });
        ASSERT_NE(listed, vm->meetings().end());
        EXPECT_EQ(listed->status, status);

        // It goes on, and its stop keeps what was said before and after the refused delete.
        if (paused)
            run(vm->runResumeRecording());
        ASSERT_TRUE(speech.hear(QStringLiteral("said after the delete"), 0.1, 0.5));
        settle();
        run(vm->runStopRecording());
        const auto transcript = store.fetchTranscript(meeting.id);
        ASSERT_TRUE(transcript.has_value());
        EXPECT_EQ(transcript->segments.size(), 2u);
        EXPECT_TRUE(QFile::exists(file));

        raw("DROP TRIGGER refuse_delete");
        run(vm->runDeleteMeeting(stored(meeting.id)));
        EXPECT_FALSE(vm->error().has_value()) << vm->errorText().toStdString();
        EXPECT_FALSE(store.fetchMeeting(meeting.id).has_value());
        EXPECT_FALSE(store.fetchTranscript(meeting.id).has_value());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(vm->phase(), MeetingPhase::idle);
    }
}

// A meeting made from a calendar event arrives "recording"; when its start fails the store goes
// back to draft, and so does its row in the list, at once.
TEST_F(MeetingLifecycleTest, AnEventMeetingWhoseStartFailsIsListedAsTheStoreHoldsIt)
{
    CalendarEvent event;
    event.identifier = QStringLiteral("event-1");
    event.title = QStringLiteral("Design review");
    event.startDate = Instant::now();
    event.endDate = Instant::fromSecondsSince1970(Instant::now().secondsSince1970 + 3600);
    for (bool failTranscription : {true, false}) {
        SCOPED_TRACE(failTranscription ? "recogniser fails" : "microphone fails");
        speech.failNextStart = failTranscription;
        mic.failNextStart = !failTranscription;
        run(vm->runStartMeetingFromEvent(event));
        EXPECT_TRUE(vm->error().has_value());
        EXPECT_NE(vm->phase(), MeetingPhase::recording);
        ASSERT_FALSE(vm->meetings().empty());
        const Meeting& listed = vm->meetings().front();
        EXPECT_EQ(listed.title, QStringLiteral("Design review"));
        EXPECT_EQ(stored(listed.id).status, MeetingStatus::draft);
        EXPECT_EQ(listed.status, MeetingStatus::draft);
        EXPECT_EQ(vm->meetingsModel()->rows().front().value("status").toString(), QStringLiteral("draft"));
    }
}

// A copy that could not take the data folder's lock may share the store with a live copy that
// records: its load leaves the meeting being recorded, and its stored segments, as they are.
// The copy that holds the lock recovers what an earlier run left open.
TEST_F(MeetingLifecycleTest, OnlyACopyThatMayRecoverEndsAMeetingLeftRecording)
{
    Meeting open = saved(QStringLiteral("Recording elsewhere"));
    open.status = MeetingStatus::recording;
    store.updateMeeting(open);
    TranscriptSegment heard;
    heard.id = Uuid::create();
    heard.text = QStringLiteral("said while the other copy records");
    heard.endTime = 1.0;
    store.appendRecordedSegment(open.id, heard);

    for (const bool holdsLock : {false, true}) {
        SCOPED_TRACE(holdsLock ? "the copy holding the lock" : "a copy without the lock");
        DatabaseManager sameStore(path);
        MeetingViewModel other(sameStore, speech, mic, system, fakeEnvironment(settings));
        if (!holdsLock)
            other.leaveInterruptedMeetings();
        other.loadMeetings();
        // Loads again (the window shown again) change nothing more.
        other.loadMeetings();
        const Meeting after = stored(open.id);
        EXPECT_EQ(after.status, holdsLock ? MeetingStatus::completed : MeetingStatus::recording);
        EXPECT_EQ(store.fetchRecordedSegments(open.id).size(), holdsLock ? 0u : 1u);
        const auto transcript = store.fetchTranscript(open.id);
        EXPECT_EQ(bool(transcript), holdsLock);
        if (transcript)
            EXPECT_EQ(transcript->segments, std::vector<TranscriptSegment>{heard});
        settle();
    }
}
