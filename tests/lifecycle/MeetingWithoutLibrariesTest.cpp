// Meetings on a computer where a library the app opens on first use is not installed, through
// the application state with the real captures on the test PulseAudio daemon: the app goes on,
// says which packages to install, and keeps what it can record.
#include "AudioTestSupport.h"
#include "HiddenLibraries.h"
#include "LifecycleFakes.h"
#include "TestSupport.h"
#include "audio/AudioCaptureService.h"
#include "audio/SystemAudioCaptureService.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "settings/UserSettings.h"
#include "speech/SpeechService.h"
#include "storage/DatabaseManager.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Meetings {
    explicit Meetings(const QString& folder) : store(folder + QStringLiteral("/lirra.sqlite3"))
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        MeetingViewModel::Environment environment;
        environment.calendarStore = std::make_unique<NoCalendar>();
        environment.settings = &settings;
        vm = std::make_unique<MeetingViewModel>(store, speech, mic, system, std::move(environment));
        vm->loadMeetings();
    }
    ~Meetings()
    {
        vm.reset();
        LifecycleTest::drainEvents();
    }

    DatabaseManager store;
    SpeechService speech;
    AudioCaptureService mic;
    SystemAudioCaptureService system;
    UserSettings settings;
    std::unique_ptr<MeetingViewModel> vm;
};

}  // namespace

// Without PocketSphinx the meeting records as usual: its audio is saved, there is no transcript,
// the transcript says it is interrupted and its notice line names the packages to install.
TEST(MeetingWithoutTheRecogniser, RecordsAndSavesTheAudioAndSaysWhatToInstall)
{
    LIRRA_REQUIRE_PULSE();
    HiddenLibraries hidden{LazyLibraryGroup::speechRecognizer};
    ASSERT_HIDDEN(hidden);
    QTemporaryDir dir;
    const auto speech = AudioTest::makeSpeech(dir.path(), QStringLiteral("the budget review starts next week"));
    ASSERT_TRUE(speech) << "espeak-ng/sox failed";
    AudioTest::setDefaultSink(QStringLiteral("speakers"));
    AudioTest::setDefaultSource(QStringLiteral("mic"));
    Meetings meetings(dir.path());
    MeetingViewModel& vm = *meetings.vm;

    const Meeting meeting = vm.createMeeting(QStringLiteral("Quick sync"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    ASSERT_EQ(vm.phase(), MeetingPhase::recording) << vm.errorText().toStdString();
    const QString advice = SpeechError::recognizerUnavailable(
        QStringLiteral("Install the packages libpocketsphinx3 and libsphinxbase3.")).description();
    EXPECT_TRUE(waitUntil([&] { return vm.transcriptErrorText() == advice; })) << vm.transcriptErrorText().toStdString();
    EXPECT_EQ(vm.transcriptNotice(), advice);

    std::unique_ptr<QProcess> microphone(AudioTest::playAsync(QStringLiteral("micfeed"), *speech));
    ASSERT_TRUE(waitUntil([&] { return microphone->state() == QProcess::NotRunning; }, 30000));
    const auto spoken = AudioTest::probe(*speech);
    ASSERT_TRUE(spoken);

    LifecycleTest::run(vm.runStopRecording());
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == MeetingPhase::ended; }, 30000)) << int(vm.phase());
    const auto saved = meetings.store.fetchMeeting(meeting.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, MeetingStatus::completed);
    ASSERT_TRUE(saved->audioFilePath);
    const auto recorded = AudioTest::probe(*saved->audioFilePath);
    ASSERT_TRUE(recorded) << saved->audioFilePath->toStdString();
    EXPECT_EQ(recorded->codec, QStringLiteral("aac"));
    // Recorded from before the speech began to after it ended.
    EXPECT_GE(recorded->duration, spoken->duration - 0.5);
    EXPECT_FALSE(meetings.store.fetchTranscript(meeting.id));
    EXPECT_FALSE(LazyLibraries::hasOpened("libpocketsphinx.so.3"));
}

// Without FFmpeg nothing could be kept: the meeting does not start, stays as it was, and the
// error names the packages to install.
TEST(MeetingWithoutTheAudioLibraries, DoesNotStartAndSaysWhatToInstall)
{
    LIRRA_REQUIRE_PULSE();
    HiddenLibraries hidden{LazyLibraryGroup::audioFiles, LazyLibraryGroup::audioConversion};
    ASSERT_HIDDEN(hidden);
    AudioTest::setDefaultSource(QStringLiteral("mic"));
    QTemporaryDir dir;
    Meetings meetings(dir.path());
    MeetingViewModel& vm = *meetings.vm;

    const Meeting meeting = vm.createMeeting(QStringLiteral("Quick sync"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    EXPECT_NE(vm.phase(), MeetingPhase::recording);
    EXPECT_EQ(vm.errorText(), QStringLiteral("The recording cannot be saved: the audio libraries it needs are not installed. "
                                             "Install the packages libavformat59, libavcodec59, libswresample4 and libavutil57."));
    const auto saved = meetings.store.fetchMeeting(meeting.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, MeetingStatus::draft);
    for (const char* soname : {"libavformat.so.59", "libswresample.so.4"})
        EXPECT_FALSE(LazyLibraries::hasOpened(soname)) << soname;
}
