/*
 * Tests for LaunchTask, which runs over a shell view model, an optional speech back-end setup, a
 * getter for the stored transcription setting and a panel-making callback. A run that finishes
 * applies the stored setting and preloads the Whisper model, unless a meeting is recording or
 * paused. The panel callback fires once across runs, even when configuring throws. With no setup,
 * both steps are skipped. A run made while a real CompositeSpeechService is still starting a
 * meeting must leave that start's back-end in place until the meeting stops.
 */
#include "FakeShellViewModel.h"
#include "app/CompositeBackendSetup.h"
#include "app/LaunchTask.h"
#include "app/SpeechBackendSetup.h"
#include "speech/CompositeSpeechService.h"
#include "speech/WhisperSpeechService.h"

#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Records the steps in order; each suspends once on the event loop as the real ones do.
class FakeSpeechSetup : public SpeechBackendSetup {
public:
    // The throw comes after the suspension and before the step is recorded, so a failed configure
    // leaves `steps` unchanged.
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
    // Steps in call order, such as "configure:whisper", then "preload".
    QStringList steps;
    bool failConfigure = false;
};

struct LaunchTaskTest : ::testing::Test {
    FakeShellViewModel vm;
    FakeSpeechSetup speech;
    TranscriptionBackendSetting stored = TranscriptionBackendSetting::whisper;
    int panels = 0;
    // The getter reads `stored` on each run, so changing it between runs is seen. The fixture
    // members it captures are declared above `task`, so they already exist when `task` is built.
    LaunchTask task{vm, &speech, [this] { return stored; }, [this] { ++panels; }};

    // The connection is removed after each wait, so the next call counts its own `finished` from
    // zero.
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

    // The second run picks up the new setting and configures again, but `panels` stays at 1.
    stored = TranscriptionBackendSetting::automatic;
    runOnce();
    EXPECT_EQ(speech.steps, (QStringList{"configure:whisper", "preload", "configure:automatic", "preload"}));
    EXPECT_EQ(panels, 1);
}

TEST_F(LaunchTaskTest, AMeetingInProgressKeepsItsBackEnd)
{
    // Two runs with a meeting under way add no steps; `panels` is checked after both runs.
    for (MeetingPhase phase : {MeetingPhase::recording, MeetingPhase::paused}) {
        vm.setPhase(phase);
        runOnce();
        EXPECT_TRUE(speech.steps.isEmpty()) << int(phase);
    }
    EXPECT_EQ(panels, 1);
    // Each of these phases gets both steps; `steps` is cleared first so each phase is counted on
    // its own.
    for (MeetingPhase phase : {MeetingPhase::prepared, MeetingPhase::ended, MeetingPhase::enhancing}) {
        vm.setPhase(phase);
        speech.steps.clear();
        runOnce();
        EXPECT_EQ(speech.steps.size(), 2) << int(phase);
    }
}

TEST_F(LaunchTaskTest, ASpeechFailureStillCreatesThePanel)
{
    // The panel is still made after configure throws.
    speech.failConfigure = true;
    runOnce();
    EXPECT_TRUE(speech.steps.isEmpty());
    EXPECT_EQ(panels, 1);
}

TEST(LaunchTask, AnotherKindOfSpeechServiceSkipsBothSteps)
{
    FakeShellViewModel vm;
    int panels = 0;
    // With a null setup, the task still finishes and makes the panel.
    LaunchTask task(vm, nullptr, [] { return TranscriptionBackendSetting::automatic; }, [&] { ++panels; });
    bool finished = false;
    QObject::connect(&task, &LaunchTask::finished, [&] { finished = true; });
    task.run();
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(panels, 1);
}

namespace {

// A back-end whose recognition start waits while `hold` is true (a meeting start under way).
class HeldBackend final : public SpeechServiceBase {
public:
    // `hold` points at the test's flag, which is read again on every poll.
    explicit HeldBackend(const bool* hold) : m_hold(hold) {}
    QCoro::Task<std::optional<AudioFormat>> preferredAudioFormat() override { co_return std::nullopt; }
    QCoro::Task<TranscriptSegmentStream> startTranscription(QUuid, QStringList) override
    {
        // The guard ends the wait and skips `setTranscribing` if the back-end is destroyed while
        // the coroutine sleeps.
        QPointer<HeldBackend> self(this);
        while (*m_hold && self)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (self)
            setTranscribing(true);
        co_return TranscriptSegmentStream();
    }
    void appendAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override {}
    void updateAudioLevel(const AudioBufferPtr&) override {}
    QCoro::Task<TranscriptSegmentStream> startSystemTranscription(QUuid) override { co_return TranscriptSegmentStream(); }
    void appendSystemAudioBuffer(const AudioBufferPtr&, std::optional<AudioTime>) override {}
    QCoro::Task<> stopSystemTranscription() override { co_return; }
    QCoro::Task<std::optional<Transcript>> stopTranscription() override
    {
        // Clears the transcribing flag that `startTranscription` set.
        setTranscribing(false);
        co_return std::nullopt;
    }
    std::optional<Transcript> currentTranscript() const override { return std::nullopt; }

private:
    const bool* m_hold;
};

}  // namespace

// The window shown while a meeting is still starting (its phase not yet "recording") must not
// swap the speech back-end under that start: the stored setting applies once nothing runs.
TEST(LaunchTask, AShowDuringAMeetingStartLeavesTheStartsBackEnd)
{
    FakeShellViewModel vm;
    bool hold = true;
    int made = 0;
    CompositeSpeechService::Dependencies d;
    // `made` counts how many times the held back-end is built; the test expects exactly one.
    d.makeAppleSpeechService = [&]() -> std::unique_ptr<SpeechServiceProtocol> {
        ++made;
        return std::make_unique<HeldBackend>(&hold);
    };
    d.makeWhisperService = [] {
        WhisperSpeechService::Config c;
        c.modelFolder = QStringLiteral("/nonexistent/whisper-models");
        return std::make_unique<WhisperSpeechService>(c);
    };
    d.isWhisperModelReady = []() -> QCoro::Task<bool> { co_return true; };
    d.isAppleSpeechAvailable = []() -> QCoro::Task<bool> { co_return true; };
    CompositeSpeechService composite(std::nullopt, d);
    CompositeBackendSetup setup(composite);
    // The stored setting (Whisper) differs from the start's choice, so any swap would change
    // `activeService()`.
    LaunchTask task(vm, &setup, [] { return TranscriptionBackendSetting::whisper; }, {});
    auto runOnce = [&] {
        bool finished = false;
        auto c = QObject::connect(&task, &LaunchTask::finished, [&] { finished = true; });
        task.run();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        QObject::disconnect(c);
    };

    // The meeting start: its own choice, then its recognition start, which takes a moment.
    bool configured = false, started = false;
    // The start configures first, then blocks in `startTranscription` while `hold` is true.
    auto start = [&]() -> QCoro::Task<> {
        co_await composite.configureForStart(TranscriptionBackendSetting::appleIntelligence);
        configured = true;
        co_await composite.startTranscription(QUuid::createUuid(), {});
        started = true;
    };
    start();
    // Once configured, the active service is the held back-end the start is waiting on.
    ASSERT_TRUE(waitUntil([&] { return configured; }));
    SpeechServiceProtocol* startsBackEnd = composite.activeService();
    runOnce();
    EXPECT_EQ(composite.activeService(), startsBackEnd);
    // No Whisper service is created during the show.
    EXPECT_FALSE(composite.whisperSpeechService());
    // Releasing the hold lets the start finish; its back-end stays active.
    hold = false;
    ASSERT_TRUE(waitUntil([&] { return started; }));
    EXPECT_EQ(composite.activeService(), startsBackEnd);

    // Once the meeting has stopped, the next show applies the setting.
    bool stopped = false;
    auto stop = [&]() -> QCoro::Task<> {
        co_await composite.stopTranscription();
        stopped = true;
    };
    stop();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    // With nothing running, the run switches to the Whisper service, and the held back-end is
    // still built only once.
    runOnce();
    EXPECT_EQ(composite.activeService(), composite.whisperSpeechService());
    EXPECT_EQ(made, 1);
}
