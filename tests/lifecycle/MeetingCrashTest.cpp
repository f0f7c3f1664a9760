// A hard exit while recording: a child process records speech from the test PulseAudio daemon
// through the real application state and is killed with SIGKILL; the next start finds the
// meeting completed, with the words heard up to the last 5 seconds and its real duration.
#include "AudioTestSupport.h"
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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {
constexpr const char* kChildDatabase = "LIRRA_CRASH_CHILD_DATABASE";
const QByteArray kRecordingMarker = "LIRRA-CRASH-CHILD-RECORDING";

MeetingViewModel::Environment environmentWith(UserSettings& settings)
{
    MeetingViewModel::Environment environment;
    environment.calendarStore = std::make_unique<NoCalendar>();
    environment.settings = &settings;
    return environment;
}

bool writeWav(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = std::uint32_t(samples.size() * 2);
    f.write("RIFF");
    u32(36 + bytes);
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    f.write("data");
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes));
    return true;
}
}  // namespace

// The child's side: records from the microphone until it is killed. Runs only when the parent
// test starts it.
TEST(MeetingCrash, DISABLED_RecordsUntilKilled)
{
    const QString database = qEnvironmentVariable(kChildDatabase);
    if (database.isEmpty())
        GTEST_SKIP() << "started by MeetingCrash.AHardExitKeepsTheTranscriptAndTheDuration only";
    DatabaseManager store(database);
    SpeechService speech;
    AudioCaptureService mic;
    SystemAudioCaptureService system;
    UserSettings settings;
    settings.setAudioSource(AudioSourceSetting::micOnly);
    settings.setAutoEnhanceAfterRecording(false);
    MeetingViewModel vm(store, speech, mic, system, environmentWith(settings));
    vm.loadMeetings();
    const Meeting meeting = vm.createMeeting(QStringLiteral("Crash course"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    ASSERT_EQ(vm.phase(), MeetingPhase::recording) << vm.errorText().toStdString();
    vm.addNote(QStringLiteral("Ana owns the plan"), meeting.id);
    std::printf("\n%s\n", kRecordingMarker.constData());
    std::fflush(stdout);
    waitUntil([] { return false; }, 600000);  // until the parent kills this process
}

TEST(MeetingCrash, AHardExitKeepsTheTranscriptAndTheDuration)
{
    LIRRA_REQUIRE_PULSE();
    QTemporaryDir dir;
    const QStringList sentences{QStringLiteral("the budget review starts next week"),
                                QStringLiteral("please send the meeting notes to everyone"),
                                QStringLiteral("we will ship the new version on friday")};
    auto speech = makeTestSpeech(dir.path(), sentences, 1.0, 2.0);
    ASSERT_TRUE(speech) << "espeak-ng/sox failed";
    // Room noise after the last sentence, then the kill: every sentence ended more than 5 s
    // before it.
    const auto tail = testNoise(6.0, 99);
    speech->samples.insert(speech->samples.end(), tail.begin(), tail.end());
    const QString wav = dir.filePath("meeting.wav");
    ASSERT_TRUE(writeWav(wav, speech->samples));
    AudioTest::setDefaultSink(QStringLiteral("speakers"));
    AudioTest::setDefaultSource(QStringLiteral("mic"));

    const QString database = dir.filePath("lirra.sqlite3");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDatabase), database);
    env.insert(QString::fromLatin1(TranscriptionSession::kGrammarVariable), writeGrammar(dir.path(), sentences));
    // The child's recordings land in this test's folder, so they can be measured and go with it.
    env.insert(QStringLiteral("LIRRA_TEST_KEEP_XDG"), QStringLiteral("1"));
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = dir.filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(var), folder);
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=MeetingCrash.DISABLED_RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains(kRecordingMarker) || child.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_TRUE(output.contains(kRecordingMarker)) << output.toStdString() << child.readAllStandardError().toStdString();
    QElapsedTimer recording;
    recording.start();

    std::unique_ptr<QProcess> player(AudioTest::playAsync(QStringLiteral("micfeed"), wav));
    ASSERT_TRUE(waitUntil([&] { return player->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL: no handler runs
    const double recordedSeconds = double(recording.nsecsElapsed()) / 1e9;
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The next start, in the same data folder as the run that crashed.
    const QByteArray ownData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", env.value(QStringLiteral("XDG_DATA_HOME")).toLocal8Bit());
    const auto restoreData = qScopeGuard([&] { qputenv("XDG_DATA_HOME", ownData); });
    DatabaseManager store(database);
    SpeechService speechService;
    AudioCaptureService mic;
    SystemAudioCaptureService system;
    UserSettings settings;
    MeetingViewModel vm(store, speechService, mic, system, environmentWith(settings));
    vm.loadMeetings();
    const auto found = std::find_if(vm.meetings().begin(), vm.meetings().end(),
                                    [](const Meeting& m) { return m.title == QStringLiteral("Crash course"); });
    ASSERT_NE(found, vm.meetings().end());
    const Meeting& meeting = *found;
    EXPECT_EQ(meeting.status, MeetingStatus::completed);
    ASSERT_TRUE(meeting.endTime);
    const double duration = meeting.endTime->secondsSince1970 - meeting.startTime.secondsSince1970;
    // What was recorded, less at most the recording's unfinished tail (the fragment being
    // written and the encoder's look-ahead) and the player's start.
    EXPECT_NEAR(duration, recordedSeconds, 1.5) << "recorded for " << recordedSeconds << " s";
    EXPECT_GE(duration, speech->duration() - 1.0) << "recorded for " << recordedSeconds << " s";

    ASSERT_TRUE(meeting.transcript) << "nothing recovered";
    for (const SpokenSentence& sentence : speech->sentences) {
        const bool heard = std::any_of(meeting.transcript->segments.begin(), meeting.transcript->segments.end(),
                                       [&](const TranscriptSegment& s) { return s.text == sentence.text; });
        EXPECT_TRUE(heard) << sentence.text.toStdString() << " (ended " << speech->duration() - sentence.endTime
                           << " s before the kill)";
    }
    for (const TranscriptSegment& s : meeting.transcript->segments) {
        EXPECT_LE(s.endTime, duration + 0.5) << s.text.toStdString();
        // A microphone-only meeting: every recovered word keeps the user's name.
        EXPECT_EQ(s.speaker, QStringLiteral("You")) << s.text.toStdString();
    }
    // Completed with its transcript and notes: ready to be enhanced like any stopped meeting.
    EXPECT_TRUE(store.fetchRecordedSegments(meeting.id).empty());
    const auto notes = store.fetchNotes(meeting.id);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes.front().content.contains(QStringLiteral("Ana owns the plan")));
}
