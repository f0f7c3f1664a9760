// Quitting by signal during a recording: the meeting and its transcript reach the store before
// the process ends. The recording runs in a child process (this binary, one disabled test).
#include "LifecycleEnvironment.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// The child test asserts this variable is set, so running the disabled test by itself fails; the
// parent passes the store path through it.
constexpr const char* kStoreVariable = "LIRRA_QUIT_CHILD_STORE";
}

// Being DISABLED_ keeps normal runs from picking it up; only the parent starts it, with
// --gtest_also_run_disabled_tests.
TEST(MeetingQuit, DISABLED_ChildRecordsUntilSignalled)
{
    const QString path = qEnvironmentVariable(kStoreVariable);
    ASSERT_FALSE(path.isEmpty());
    DatabaseManager store(path);
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    auto owned = std::make_unique<MeetingViewModel>(store, speech, mic, system, fakeEnvironment(settings));
    MeetingViewModel& vm = *owned;
    const Meeting meeting = vm.createMeeting(QStringLiteral("Interrupted"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    ASSERT_TRUE(speech.hear(QStringLiteral("said before the signal"), 0, 1.5));
    // The ID is printed only after a segment was heard, so the parent never signals before a
    // transcript exists. The flush is needed because stdout is a pipe and would otherwise stay
    // buffered.
    std::printf("RECORDING %s\n", qPrintable(meeting.id.toString(QUuid::WithoutBraces)));
    std::fflush(stdout);
    // Blocks until the event loop quits, which the parent expects to happen on SIGTERM rather than
    // the process dying.
    QCoreApplication::exec();
    // Destroys the view model first, then processes pending events while the store and fakes are
    // still alive.
    owned.reset();
    LifecycleTest::drainEvents();
}

TEST(MeetingQuit, SigtermDuringARecordingStoresTheMeetingAndItsTranscript)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lirra.sqlite3");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kStoreVariable, path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=MeetingQuit.DISABLED_ChildRecordsUntilSignalled"});
    ASSERT_TRUE(child.waitForStarted(10000));

    QByteArray output;
    QUuid meetingID;
    // Output accumulates across reads because the marker line may arrive in pieces. The newline
    // check guarantees all 36 UUID characters, which follow the 10-character "RECORDING " prefix,
    // are present.
    while (meetingID.isNull() && child.waitForReadyRead(20000)) {
        output += child.readAllStandardOutput();
        const qsizetype at = output.indexOf("RECORDING ");
        if (at >= 0 && output.indexOf('\n', at) > at)
            meetingID = QUuid(output.mid(at + 10, 36));
    }
    ASSERT_FALSE(meetingID.isNull()) << output.constData();

    child.terminate();  // SIGTERM
    ASSERT_TRUE(child.waitForFinished(20000));
    // Normal exit with code 0 means the child handled the signal and its test passed.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().constData();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    // Reopened only after the child finished, so everything it stored is visible.
    DatabaseManager store(path);
    const auto meeting = store.fetchMeeting(meetingID);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->status, MeetingStatus::completed);
    EXPECT_TRUE(meeting->endTime.has_value());
    const auto transcript = store.fetchTranscript(meetingID);
    ASSERT_TRUE(transcript.has_value());
    ASSERT_EQ(transcript->segments.size(), 1u);
    EXPECT_EQ(transcript->segments[0].text, QStringLiteral("said before the signal"));
}
