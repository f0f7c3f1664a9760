#include "FakeShellViewModel.h"
#include "app/LaunchTask.h"
#include "app/SpeechBackendSetup.h"

#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Records the steps in order; each suspends once on the event loop as the real ones do.
class FakeSpeechSetup : public SpeechBackendSetup {
public:
    QCoro::Task<> configure(TranscriptionBackendSetting setting) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failConfigure)
            throw std::runtime_error("configure failed");
        steps << QStringLiteral("configure:%1").arg(TranscriptionBackendSettings::toString(setting));
    }
    QCoro::Task<> preloadWhisperModel() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        steps << QStringLiteral("preload");
    }
    QStringList steps;
    bool failConfigure = false;
};

struct LaunchTaskTest : ::testing::Test {
    FakeShellViewModel vm;
    FakeSpeechSetup speech;
    TranscriptionBackendSetting stored = TranscriptionBackendSetting::whisper;
    int panels = 0;
    LaunchTask task{vm, &speech, [this] { return stored; }, [this] { ++panels; }};

    void runOnce()
    {
        int finished = 0;
        auto c = QObject::connect(&task, &LaunchTask::finished, [&] { ++finished; });
        task.run();
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
        QObject::disconnect(c);
    }
};
}  // namespace

TEST_F(LaunchTaskTest, EachShowAppliesTheSettingAndPreloadsButMakesOnePanel)
{
    runOnce();
    EXPECT_EQ(speech.steps, (QStringList{"configure:whisper", "preload"}));
    EXPECT_EQ(panels, 1);

    stored = TranscriptionBackendSetting::automatic;
    runOnce();
    EXPECT_EQ(speech.steps, (QStringList{"configure:whisper", "preload", "configure:automatic", "preload"}));
    EXPECT_EQ(panels, 1);
}

TEST_F(LaunchTaskTest, AMeetingInProgressKeepsItsBackEnd)
{
    for (MeetingPhase phase : {MeetingPhase::recording, MeetingPhase::paused}) {
        vm.setPhase(phase);
        runOnce();
        EXPECT_TRUE(speech.steps.isEmpty()) << int(phase);
    }
    EXPECT_EQ(panels, 1);
    for (MeetingPhase phase : {MeetingPhase::prepared, MeetingPhase::ended, MeetingPhase::enhancing}) {
        vm.setPhase(phase);
        speech.steps.clear();
        runOnce();
        EXPECT_EQ(speech.steps.size(), 2) << int(phase);
    }
}

TEST_F(LaunchTaskTest, ASpeechFailureStillCreatesThePanel)
{
    speech.failConfigure = true;
    runOnce();
    EXPECT_TRUE(speech.steps.isEmpty());
    EXPECT_EQ(panels, 1);
}

TEST(LaunchTask, AnotherKindOfSpeechServiceSkipsBothSteps)
{
    FakeShellViewModel vm;
    int panels = 0;
    LaunchTask task(vm, nullptr, [] { return TranscriptionBackendSetting::automatic; }, [&] { ++panels; });
    bool finished = false;
    QObject::connect(&task, &LaunchTask::finished, [&] { finished = true; });
    task.run();
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(panels, 1);
}
