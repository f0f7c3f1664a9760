// What the toolbar and the floating panel show of a running meeting, and their actions, over a
// real application state.
#include "RecordingTestSupport.h"
#include "platform/foundation/DateTexts.h"
#include "views/recording/RecordingStatus.h"

#include <QSignalSpy>

namespace {

class RecordingStatusTest : public RecordingFixture {
protected:
    RecordingStatus status;

    void SetUp() override
    {
        RecordingFixture::SetUp();
        status.setSettings(&settings);
        status.setViewModel(vm.get());
    }
    bool phaseIs(MeetingPhase phase) { return waitUntil([&] { return vm->phase() == phase; }); }
};

TEST_F(RecordingStatusTest, PauseResumeAndStopRunOnALaterTurnAndFollowThePhase)
{
    startRecording();
    EXPECT_TRUE(status.isRecording());
    EXPECT_FALSE(status.isPaused());
    QSignalSpy phase(&status, &RecordingStatus::phaseChanged);

    status.togglePauseResume();
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);  // nothing happens inside the click
    ASSERT_TRUE(phaseIs(MeetingPhase::paused));
    EXPECT_TRUE(status.isPaused());
    EXPECT_FALSE(status.isRecording());
    EXPECT_GE(phase.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return !mic.recording; }));

    status.togglePauseResume();
    ASSERT_TRUE(phaseIs(MeetingPhase::recording));
    EXPECT_TRUE(waitUntil([&] { return mic.recording; }));

    status.stopRecording();
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    ASSERT_TRUE(phaseIs(MeetingPhase::ended));
    EXPECT_FALSE(status.isRecording());
    EXPECT_FALSE(status.isPaused());
}

TEST_F(RecordingStatusTest, TheToggleActsOnThePhaseItFindsWhenItRuns)
{
    startRecording();
    // A pause asked for elsewhere first (the shortcut, the tray), then a Pause click drawn while
    // the meeting still records: the click's task runs after the pause has begun, finds the
    // meeting paused and resumes it.
    vm->pauseRecording();
    status.togglePauseResume();
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording && mic.starts >= 2; }));
    settle();
    EXPECT_EQ(vm->phase(), MeetingPhase::recording);
    EXPECT_TRUE(mic.recording);
}

TEST_F(RecordingStatusTest, ResumeUsesTheStoredAudioSource)
{
    startRecording();
    LifecycleTest::run(vm->runPauseRecording());
    settings.setAudioSource(AudioSourceSetting::systemOnly);
    status.togglePauseResume();
    ASSERT_TRUE(phaseIs(MeetingPhase::recording));
    EXPECT_TRUE(waitUntil([&] { return system.capturing; }));
    EXPECT_FALSE(mic.recording);  // system audio only: no microphone
}

TEST_F(RecordingStatusTest, DeviceNameShowsUnlessTheSourceIsSystemAudioOnly)
{
    QSignalSpy shows(&status, &RecordingStatus::showsDeviceNameChanged);
    const std::pair<AudioSourceSetting, bool> cases[] = {
        {AudioSourceSetting::systemOnly, false},
        {AudioSourceSetting::micOnly, true},
        {AudioSourceSetting::systemAndMic, true},
    };
    for (const auto& [source, shown] : cases) {
        shows.clear();
        settings.setAudioSource(source);
        EXPECT_EQ(status.showsDeviceName(), shown);
        EXPECT_GE(shows.count(), 1);  // a change redraws at once
    }
    EXPECT_EQ(status.deviceName(), vm->activeInputDeviceName());
}

TEST_F(RecordingStatusTest, TheClockTextFollowsTheElapsedTime)
{
    QSignalSpy elapsed(&status, &RecordingStatus::elapsedChanged);
    EXPECT_EQ(status.elapsedText(), QStringLiteral("00:00:00"));
    startRecording();
    ASSERT_TRUE(waitUntil([&] { return vm->elapsedTime() >= 1; }, 3000));
    EXPECT_GE(elapsed.count(), 1);
    EXPECT_EQ(status.elapsedText(), DateTexts::elapsed(vm->elapsedTime()));
    EXPECT_EQ(status.stopShortcutText(), QStringLiteral("Ctrl+Shift+R"));
}

}  // namespace
