// One meeting through the application state with the real captures on the test PulseAudio
// daemon, the PocketSphinx back-end and the loopback language-model server: speech into the
// microphone and the speakers, a note, pause, resume, stop, automatic enhancement.
#include "AudioTestSupport.h"
#include "FakeLanguageModelServer.h"
#include "LifecycleFakes.h"
#include "TestSpeech.h"
#include "TestSupport.h"
#include "audio/AudioCaptureService.h"
#include "audio/SystemAudioCaptureService.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "settings/UserSettings.h"
#include "speech/SpeechService.h"
#include "speech/TranscriptionSession.h"
#include "storage/DatabaseManager.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Each sentence is played once and is also part of the recogniser's grammar, so segments can be
// matched by their whole text.
const QString kBeforePause = QStringLiteral("the budget review starts next week");
const QString kAfterPause = QStringLiteral("please send the meeting notes to everyone");
const QString kOtherSide = QStringLiteral("we will ship the new version on friday");
// The fake server sends this chat reply. Its summary is what the enhancement must store, as
// checked near the end.
const QByteArray kAnswer =
    R"({"summary":"Budget agreed.","actionItems":["Ana sends the plan"],"topics":["Budget"],"decisions":["Ship on Friday"]})";

// Matches whole segment texts exactly, not substrings.
bool hasSegment(const QList<TranscriptSegment>& segments, const QString& text)
{
    return std::any_of(segments.begin(), segments.end(), [&](const TranscriptSegment& s) { return s.text == text; });
}
}  // namespace

TEST(MeetingEndToEnd, RecordPauseResumeStopAndEnhance)
{
    LIRRA_REQUIRE_PULSE();
    QTemporaryDir dir;
    const auto beforePause = AudioTest::makeSpeech(dir.path(), kBeforePause, false);
    ASSERT_TRUE(beforePause) << "espeak-ng/sox failed";
    // Renamed to fixed names, which the micfeed playback below uses.
    QFile::rename(*beforePause, dir.filePath("before.wav"));
    const auto afterPause = AudioTest::makeSpeech(dir.path(), kAfterPause, false);
    ASSERT_TRUE(afterPause);
    QFile::rename(*afterPause, dir.filePath("after.wav"));
    const auto otherSide = AudioTest::makeSpeech(dir.path(), kOtherSide, true);
    ASSERT_TRUE(otherSide);
    // Restricts recognition to the three sentences. It is set before anything records and unset at
    // the end, so later tests in the process do not inherit it.
    qputenv(TranscriptionSession::kGrammarVariable,
            writeGrammar(dir.path(), {kBeforePause, kAfterPause, kOtherSide}).toLocal8Bit());
    // Audio played to the speakers sink reaches the system capture, and audio played to micfeed
    // reaches the mic source the microphone records.
    AudioTest::setDefaultSink(QStringLiteral("speakers"));
    AudioTest::setDefaultSource(QStringLiteral("mic"));

    FakeLanguageModelServer server;
    server.setChatAnswer(kAnswer);
    DatabaseManager store(dir.filePath("lirra.sqlite3"));
    SpeechService speech;
    AudioCaptureService mic;
    SystemAudioCaptureService system;
    UserSettings settings;
    // With both captures, one recording yields microphone and system segments. With auto-enhance
    // on, stopping continues into enhancement against the fake server.
    settings.setAudioSource(AudioSourceSetting::systemAndMic);
    settings.setAutoEnhanceAfterRecording(true);

    MeetingViewModel::Environment environment;
    environment.calendarStore = std::make_unique<NoCalendar>();
    LocalLanguageModelClient::Config config;
    config.endpoint = server.endpoint();
    config.model = QStringLiteral("test-model");
    environment.languageModel = std::make_unique<LocalLanguageModelClient>(config);
    environment.settings = &settings;
    // Held by a pointer, so it can be destroyed before drainEvents at the end while the store and
    // services it uses still exist.
    auto owned = std::make_unique<MeetingViewModel>(store, speech, mic, system, std::move(environment));
    MeetingViewModel& vm = *owned;

    vm.loadMeetings();
    const Meeting meeting = vm.createMeeting(QStringLiteral("Release planning"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    ASSERT_EQ(vm.phase(), MeetingPhase::recording) << vm.errorText().toStdString();

    // The other side talks while the microphone hears the first sentence.
    waitUntil([] { return false; }, 1500);  // a moment of room noise before anyone speaks
    // Played without blocking: the buffers reach the recogniser through the main loop.
    std::unique_ptr<QProcess> speakers(AudioTest::playAsync(QStringLiteral("speakers"), *otherSide));
    // Both players run at once, so the recogniser gets both streams in the same stretch.
    std::unique_ptr<QProcess> microphone(AudioTest::playAsync(QStringLiteral("micfeed"), dir.filePath("before.wav")));
    // Waits for playback to end first; recognition may lag, hence the separate wait below.
    ASSERT_TRUE(waitUntil([&] { return speakers->state() == QProcess::NotRunning && microphone->state() == QProcess::NotRunning; }, 30000));
    // The message dumps the view model's and the service's state, so a recognition failure can be
    // diagnosed from the log.
    EXPECT_TRUE(waitUntil([&] { return hasSegment(vm.liveSegments(), kBeforePause) && hasSegment(vm.liveSegments(), kOtherSide); }, 30000))
        << vm.liveSegments().size() << " error: " << vm.errorText().toStdString() << " transcript error: "
        << vm.transcriptErrorText().toStdString() << " volatile: " << vm.volatileText().toStdString() << " level " << speech.audioLevel() << " mic "
        << (void*)speech.micSession() << " sys " << (void*)speech.systemSession() << " segs " << speech.transcriptSegments().size()
        << " vmlevel " << vm.audioLevel();
    vm.addNote(QStringLiteral("Ana owns the plan"), meeting.id);

    // run blocks until the pause task ends. The view model and the store must then both show
    // paused.
    LifecycleTest::run(vm.runPauseRecording());
    ASSERT_EQ(vm.phase(), MeetingPhase::paused);
    EXPECT_EQ(store.fetchMeeting(meeting.id)->status, MeetingStatus::paused);
    LifecycleTest::run(vm.runResumeRecording());
    ASSERT_EQ(vm.phase(), MeetingPhase::recording) << vm.errorText().toStdString();

    // The reset destroys the finished first player and replaces it with a new one.
    microphone.reset(AudioTest::playAsync(QStringLiteral("micfeed"), dir.filePath("after.wav")));
    ASSERT_TRUE(waitUntil([&] { return microphone->state() == QProcess::NotRunning; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return hasSegment(vm.liveSegments(), kAfterPause); }, 30000));

    // The stop task can end before the enhancement does; complete comes only after the automatic
    // enhancement, hence the wait.
    LifecycleTest::run(vm.runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == MeetingPhase::complete; }, 30000))
        << int(vm.phase()) << " " << vm.enhancementMessage().toStdString();

    const auto saved = store.fetchMeeting(meeting.id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->status, MeetingStatus::completed);
    EXPECT_TRUE(saved->endTime.has_value());
    ASSERT_TRUE(saved->audioFilePath.has_value());
    // The recording was actually written, not only named.
    EXPECT_GT(QFileInfo(*saved->audioFilePath).size(), 0);

    const auto transcript = store.fetchTranscript(meeting.id);
    ASSERT_TRUE(transcript.has_value());
    const QList<TranscriptSegment> segments(transcript->segments.begin(), transcript->segments.end());
    EXPECT_TRUE(hasSegment(segments, kBeforePause));
    EXPECT_TRUE(hasSegment(segments, kAfterPause));
    const auto other = std::find_if(segments.begin(), segments.end(), [](const TranscriptSegment& s) { return s.text == kOtherSide; });
    ASSERT_NE(other, segments.end());
    // System-audio words carry a "Speaker " label, not the user's name.
    EXPECT_TRUE(other->speaker.has_value() && other->speaker->startsWith(QStringLiteral("Speaker ")));
    // Both stretches on one time line: the words after the pause come later.
    const auto first = std::find_if(segments.begin(), segments.end(), [](const TranscriptSegment& s) { return s.text == kBeforePause; });
    const auto last = std::find_if(segments.begin(), segments.end(), [](const TranscriptSegment& s) { return s.text == kAfterPause; });
    // Guarded because missing sentences were already reported above; this checks that the pause
    // did not restart the time line.
    if (first != segments.end() && last != segments.end())
        EXPECT_GT(last->startTime, first->endTime);
    // The microphone's words are the user's.
    for (const auto* mine : {&first, &last}) {
        if (*mine != segments.end())
            EXPECT_EQ((*mine)->speaker, QStringLiteral("You")) << (*mine)->text.toStdString();
    }

    const auto notes = store.fetchNotes(meeting.id);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes.front().content.contains(QStringLiteral("Ana owns the plan")));

    const auto enhanced = store.fetchEnhancedNote(meeting.id);
    ASSERT_TRUE(enhanced.has_value());
    EXPECT_EQ(enhanced->summary, QStringLiteral("Budget agreed."));
    // The view model's own copy of the meeting also carries the enhancement, not only the store.
    ASSERT_TRUE(vm.currentMeeting() && vm.currentMeeting()->enhancedNotes);
    qunsetenv(TranscriptionSession::kGrammarVariable);
    // Destroyed before draining, so its cancelled tasks can reach their end while the test's
    // objects still exist.
    owned.reset();
    LifecycleTest::drainEvents();
}
