/*
 * Drives RecordingCoordinator against scripted fakes of the microphone service, the system-audio
 * service and the device directory, then once against a running sound daemon. The fakes record
 * every start attempt with the file and device it was given, and can be told to throw, so each
 * test reads back which device and file the coordinator chose, how it retried after an output
 * change and what it reported. Buffers, levels and restarts reach the coordinator in later
 * event-loop turns, so the tests pump the Qt loop with settle or waitUntil before checking, and
 * check immediately when they want to show nothing has arrived yet.
 */
#include "AudioTestSupport.h"
#include "FakeAudioDeviceDirectory.h"
#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "audio/AudioDeviceManager.h"
#include "audio/RecordingCoordinator.h"
#include "audio/SystemAudioCaptureService.h"
#include "platform/foundation/AppPaths.h"
#include "platform/pulse/PulseContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

namespace {

// The microphone service as the coordinator sees it, with scripted start failures.
class FakeAudioCapture : public AudioCaptureServiceProtocol {
public:
    // Holds the URL the coordinator passed and the service's inputDeviceID at the moment of the
    // call, so a test sees which device each attempt, failed or not, was bound to.
    struct Start { std::optional<QString> url; std::optional<QString> device; };
    std::vector<Start> starts;
    int stops = 0;
    // Once the queue is drained, every further start succeeds.
    std::deque<std::optional<QString>> failures;  // per start: an error text, or none to succeed
    bool recording = false;
    std::optional<QString> url;

    bool isRecording() const override { return recording; }
    // The attempt is recorded before any scripted failure is taken, so failed attempts still count
    // in starts; with no URL the fixed generated path plays the part of a file the service names
    // itself.
    QString startRecording(const std::optional<QString>& fileURL) override
    {
        starts.push_back({fileURL, inputDeviceID});
        if (!failures.empty()) {
            auto f = failures.front();
            failures.pop_front();
            if (f)
                throw AudioError(*f);
        }
        url = fileURL.value_or(QStringLiteral("/generated/0000.m4a"));
        recording = true;
        return *url;
    }
    // Reports the URL only when a recording was running, and clears all five callbacks, so a
    // coordinator that restarts the microphone must install them again.
    std::optional<QString> stopRecording() override
    {
        ++stops;
        auto result = recording ? url : std::nullopt;
        recording = false;
        url.reset();
        onAudioLevel = nullptr;
        onAudioBuffer = nullptr;
        onConvertedAudioBuffer = nullptr;
        onDeviceChanged = nullptr;
        onError = nullptr;
        return result;
    }
};

// permission answers checkPermission; a set startError makes startCapture throw after logging
// includeMic, leaving capturing false.
class FakeSystemAudio : public SystemAudioCaptureServiceProtocol {
public:
    bool permission = true;
    std::optional<QString> startError;
    std::vector<bool> starts;
    bool capturing = false;

    bool isCapturing() const override { return capturing; }
    QCoro::Task<bool> checkPermission() override { co_return permission; }
    QCoro::Task<void> startCapture(bool includeMic) override
    {
        starts.push_back(includeMic);
        if (startError)
            throw AudioError(*startError);
        capturing = true;
        co_return;
    }
    QCoro::Task<void> stopCapture() override
    {
        capturing = false;
        co_return;
    }
};

// Speakers and built-in mic have no card; the headset's sink and mic share card 3, so choosing the
// headset sink lets the coordinator pick the mic on the same card. Each addSink also adds a
// monitor source, so the sources are speakers.monitor, builtin_mic, headset_sink.monitor and
// headset_mic.
std::shared_ptr<FakeAudioDeviceDirectory> machine()
{
    auto d = std::make_shared<FakeAudioDeviceDirectory>();
    d->addSink("speakers", "Speakers");
    d->addSource("builtin_mic", "Built-in Microphone");
    d->addSink("headset_sink", "Headset", 3);
    d->addSource("headset_mic", "Headset Microphone", 3);
    d->server->defaultSinkName = "speakers";
    d->server->defaultSourceName = "builtin_mic";
    return d;
}

// Spins the loop for a fixed time instead of waiting on a condition, so a test can also show that
// nothing happened; the default outlasts the coordinator's restart delay by 100 ms.
void settle(int ms = RecordingCoordinator::kRestartDelayMs + 100)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

// Each test gets a fresh directory and fakes; coordinators take raw pointers to mic and system,
// which live as fixture members and so outlast any coordinator built in a test body.
class RecordingCoordinatorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioDeviceDirectory> devices = machine();
    FakeAudioCapture mic;
    FakeSystemAudio system;
};

TEST_F(RecordingCoordinatorTest, NamesTheMeetingsFileAndBindsThePreferredDevice)
{
    // The name is resolved at construction from the default source, before any recording.
    RecordingCoordinator rc(&mic, &system, devices);
    EXPECT_EQ(rc.activeInputDeviceName(), "Built-in Microphone");
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a34-9b7d-4e21-8f00-0a1b2c3d4e5f"));
    QSignalSpy recordingChanged(&rc, &RecordingCoordinator::isRecordingChanged);
    rc.startRecording(id);
    ASSERT_EQ(mic.starts.size(), 1u);
    // The meeting's UUID, in upper case with an .m4a suffix, names the file inside the recordings
    // folder.
    const QString expected = QDir(*AppPaths::recordingsFolder()).filePath("6F1C2A34-9B7D-4E21-8F00-0A1B2C3D4E5F.m4a");
    EXPECT_EQ(mic.starts[0].url, std::optional<QString>(expected));
    EXPECT_EQ(mic.starts[0].device, std::optional<QString>("builtin_mic"));
    EXPECT_EQ(rc.currentRecordingURL(), std::optional<QString>(expected));
    EXPECT_TRUE(rc.isRecording());
    EXPECT_EQ(recordingChanged.count(), 1);
    rc.stopRecording(true);

    // A monitor as the default input (a screen recorder left it so): the microphone records, and
    // the toolbar's name says so.
    devices->server->defaultSourceName = "speakers.monitor";
    // Set back to "Default" so the next check shows the coordinator replacing it with the real
    // microphone's name.
    rc.setActiveInputDeviceName(QStringLiteral("Default"));
    rc.startRecording(id);
    EXPECT_EQ(mic.starts[1].device, std::optional<QString>("builtin_mic"));
    EXPECT_EQ(rc.activeInputDeviceName(), "Built-in Microphone");
    rc.stopRecording(true);

    // Without a meeting the service names the file; with no input at all no device is bound.
    devices->server->defaultSourceName.clear();
    // Only the two monitors remain and there is no default source, so there is no real input to
    // bind.
    std::erase_if(devices->sourceList, [](const AudioSourceInfo& s) { return !s.isMonitor; });
    rc.startRecording();
    // Without a meeting id no URL is passed; the coordinator then reports the path the service
    // returned.
    EXPECT_EQ(mic.starts[2].url, std::nullopt);
    EXPECT_EQ(mic.starts[2].device, std::nullopt);
    EXPECT_EQ(rc.currentRecordingURL(), std::optional<QString>("/generated/0000.m4a"));
}

TEST_F(RecordingCoordinatorTest, PassesLevelAndConvertedBuffersOnInLaterMainThreadTasks)
{
    RecordingCoordinator rc(&mic, &system, devices);
    std::vector<AudioBufferPtr> got;
    rc.onConvertedAudioBuffer = [&](AudioBufferPtr b) { got.push_back(b); };
    rc.startRecording();
    ASSERT_TRUE(mic.onConvertedAudioBuffer && mic.onAudioLevel && mic.onDeviceChanged);
    EXPECT_FALSE(mic.onAudioBuffer);  // the raw buffers are not wanted
    AudioBufferPtr b = AudioBuffer::fromMono(16000, std::vector<float>{0.1f, 0.2f});
    // Both calls come from the service's side; nothing reaches the coordinator until the event
    // loop runs.
    mic.onConvertedAudioBuffer(b);
    mic.onAudioLevel(0.5f);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(rc.audioLevel(), 0.0f);
    ASSERT_TRUE(waitUntil([&] { return !got.empty() && rc.audioLevel() == 0.5f; }, 1000));
    EXPECT_EQ(got.front(), b);

    // A posted buffer finds the coordinator gone and does nothing.
    auto* doomed = new RecordingCoordinator(&mic, &system, devices);
    doomed->startRecording();
    mic.onConvertedAudioBuffer(b);
    delete doomed;
    settle(50);
}

TEST_F(RecordingCoordinatorTest, StartErrorsPassThroughUnchanged)
{
    RecordingCoordinator rc(&mic, &system, devices);
    // The scripted failure uses the library's own description, and the coordinator must rethrow
    // that error with the same text.
    mic.failures.push_back(AudioCaptureError::descriptionOf(AudioCaptureError::Code::noInputDevice));
    try {
        rc.startRecording();
        ADD_FAILURE() << "no error";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.description(), "No microphone found. Connect an audio input device to record.");
    }
    EXPECT_FALSE(rc.isRecording());
    // Only the fake's stopRecording clears the callbacks, and a failed start never calls it.
    EXPECT_TRUE(mic.onAudioLevel);  // the callbacks stay installed
}

TEST_F(RecordingCoordinatorTest, StopClearsTheTargetAndAlwaysZeroesTheLevel)
{
    RecordingCoordinator rc(&mic, &system, devices);
    // Stopping while idle must still zero the level and clear the service's target format.
    rc.setAudioLevel(0.7f);
    mic.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
    rc.stopRecording(true);
    EXPECT_EQ(rc.audioLevel(), 0.0f);
    EXPECT_FALSE(mic.targetAudioFormat);
    rc.startRecording();
    rc.stopRecording(true);
    EXPECT_FALSE(rc.isRecording());
    EXPECT_FALSE(rc.currentRecordingURL());
}

TEST_F(RecordingCoordinatorTest, AnOutputChangeWhileIdleOnlyRefreshesTheName)
{
    // Both nameless devices sit on card 9 with empty descriptions, so the matching mic has no name
    // to show.
    devices->addSink("nameless_sink", "", 9);
    devices->addSource("nameless_mic", "", 9);
    RecordingCoordinator rc(&mic, &system, devices);
    QSignalSpy names(&rc, &RecordingCoordinator::activeInputDeviceNameChanged);
    devices->setDefaultSink("headset_sink");
    EXPECT_EQ(rc.activeInputDeviceName(), "Headset Microphone");
    devices->setDefaultSink("nameless_sink");
    // With an empty description on the chosen mic, the shown name falls back to "Default".
    EXPECT_EQ(rc.activeInputDeviceName(), "Default");
    // One name signal per sink change.
    EXPECT_EQ(names.count(), 2);
    // Waiting past the restart delay shows an idle coordinator never starts the microphone.
    settle();
    EXPECT_TRUE(mic.starts.empty());
}

// One hardware change fires the watcher and the stream's own change: the microphone restarts
// once, on the new device, under the same file.
TEST_F(RecordingCoordinatorTest, AnOutputChangeWhileRecordingRestartsOnceOnTheNewDeviceAndFile)
{
    RecordingCoordinator rc(&mic, &system, devices);
    rc.startRecording(QUuid::createUuid());
    const auto url = rc.currentRecordingURL();
    // Kept before the change because the restart's stop clears mic.onDeviceChanged.
    auto streamChanged = mic.onDeviceChanged;
    devices->setDefaultSink("headset_sink");
    // Both notifications arrive within the restart delay, so they must fold into one stop and one
    // start.
    streamChanged();
    settle();
    ASSERT_EQ(mic.starts.size(), 2u);
    EXPECT_EQ(mic.stops, 1);
    EXPECT_EQ(mic.starts[1].url, url);
    EXPECT_EQ(mic.starts[1].device, std::optional<QString>("headset_mic"));
    EXPECT_TRUE(rc.isRecording());
    EXPECT_TRUE(mic.onConvertedAudioBuffer);  // installed again after the stop cleared them
}

// The fault fixed here: a failed switch must not end the microphone silently. The default
// input is tried once more; when that fails too the user is told.
TEST_F(RecordingCoordinatorTest, AFailedDeviceSwitchFallsBackThenTellsTheUser)
{
    LogCapture log;
    RecordingCoordinator rc(&mic, &system, devices);
    QStringList errors;
    rc.onError = [&](const QString& e) { errors << e; };
    rc.startRecording(QUuid::createUuid());
    const auto url = rc.currentRecordingURL();

    // The restart on headset_mic fails with "Device busy" and the fallback with no device
    // succeeds: starts holds the original, the failed headset attempt and the fallback, all on one
    // file.
    mic.failures = {QStringLiteral("Device busy"), std::nullopt};
    devices->setDefaultSink("headset_sink");
    settle();
    ASSERT_EQ(mic.starts.size(), 3u);
    EXPECT_EQ(mic.starts[2].device, std::nullopt);
    EXPECT_EQ(mic.starts[2].url, url);
    EXPECT_TRUE(rc.isRecording());
    EXPECT_TRUE(errors.isEmpty());

    // Both attempts fail: the recording ends, the URL is cleared, and only the second error
    // reaches onError, with the "Audio device switch failed: " prefix, and the critical log.
    mic.failures = {QStringLiteral("Device busy"), QStringLiteral("Connection refused")};
    devices->setDefaultSink("speakers");
    settle();
    EXPECT_FALSE(rc.isRecording());
    EXPECT_FALSE(rc.currentRecordingURL());
    EXPECT_EQ(errors, QStringList{"Audio device switch failed: Connection refused"});
    EXPECT_TRUE(log.messages("RecordingCoordinator", QtCriticalMsg).contains("Audio device switch failed: Connection refused"));
}

TEST_F(RecordingCoordinatorTest, FileErrorsOfTheMicrophoneReachTheUser)
{
    RecordingCoordinator rc(&mic, &system, devices);
    QStringList errors;
    rc.onError = [&](const QString& e) { errors << e; };
    rc.startRecording();
    ASSERT_TRUE(mic.onError);
    // Checked without pumping the loop, so file errors are passed on synchronously and unchanged.
    mic.onError("Audio recording error: disk full");
    EXPECT_EQ(errors, QStringList{"Audio recording error: disk full"});
}

TEST_F(RecordingCoordinatorTest, SystemAudioOutcomes)
{
    LogCapture log;
    RecordingCoordinator rc(&mic, &system, devices);
    std::vector<AudioBufferPtr> got;
    rc.onSystemAudioBuffer = [&](AudioBufferPtr b) { got.push_back(b); };

    // Refused: nothing started, the service's callback untouched.
    bool sentinel = false;
    // The sentinel shows a refused start leaves the service's own callback in place.
    system.onSystemAudioBuffer = [&](AudioBufferPtr) { sentinel = true; };
    system.permission = false;
    EXPECT_EQ(QCoro::waitFor(rc.startSystemAudioCapture()), SystemAudioStartOutcome::permissionNotGranted());
    EXPECT_TRUE(system.starts.empty());
    system.onSystemAudioBuffer(nullptr);
    EXPECT_TRUE(sentinel);

    // Started without the microphone; buffers pass on in a later main-thread task.
    system.permission = true;
    EXPECT_EQ(QCoro::waitFor(rc.startSystemAudioCapture()), SystemAudioStartOutcome::started());
    // One start, without the microphone.
    EXPECT_EQ(system.starts, std::vector<bool>{false});
    AudioBufferPtr b = AudioBuffer::fromMono(16000, std::vector<float>{0.3f});
    system.onSystemAudioBuffer(b);
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(waitUntil([&] { return !got.empty(); }, 1000));
    EXPECT_EQ(got.front(), b);

    // Failed: the message is the error's description; the callback stays.
    system.capturing = false;
    system.startError = QStringLiteral("Stream refused");
    EXPECT_EQ(QCoro::waitFor(rc.startSystemAudioCapture()), SystemAudioStartOutcome::failed("Stream refused"));
    EXPECT_TRUE(system.onSystemAudioBuffer);
    EXPECT_TRUE(log.messages("RecordingCoordinator", QtCriticalMsg).contains("System audio capture failed: Stream refused"));
}

// The whole path on the daemon: a meeting records the microphone, the user switches output
// mid-meeting, and the meeting's file ends holding both stretches.
TEST(RecordingCoordinatorOnDaemon, SwitchingOutputMidMeetingKeepsEveryStretch)
{
    // Needs the test daemon with the speakers, speakers_alt and micfeed devices named below.
    LIRRA_REQUIRE_PULSE();
    QTemporaryDir dir;
    const auto speech = AudioTest::makeSpeech(dir.path(), "First we look at the numbers, then we decide on the launch date.");
    ASSERT_TRUE(speech);
    LogCapture log;
    auto ctx = std::make_shared<PulseContext>();
    AudioCaptureService mic(ctx);
    SystemAudioCaptureService system(ctx);
    RecordingCoordinator rc(&mic, &system, ctx);
    double convertedSeconds = 0;
    // Adds each converted buffer's length in seconds, frames over sample rate, to measure how much
    // speech went through.
    rc.onConvertedAudioBuffer = [&](AudioBufferPtr b) { convertedSeconds += b->frameLength() / b->format().sampleRate; };
    std::vector<AudioBufferPtr> systemBuffers;
    rc.onSystemAudioBuffer = [&](AudioBufferPtr b) { systemBuffers.push_back(b); };
    // Asks for 16 kHz mono so converted buffers are produced at all.
    mic.targetAudioFormat = AudioFormat::standardFloat(16000, 1);
    rc.startRecording(QUuid::createUuid());
    const QString path = *rc.currentRecordingURL();
    EXPECT_EQ(QCoro::waitFor(rc.startSystemAudioCapture()), SystemAudioStartOutcome::started());

    std::unique_ptr<QProcess> talk(AudioTest::playAsync("micfeed", *speech));
    // Over a second of speech must go through before the switch, so the first stretch is really in
    // the file.
    ASSERT_TRUE(waitUntil([&] { return convertedSeconds > 1.0; }, 8000));
    AudioTest::setDefaultSink("speakers_alt");
    // The restart is delayed, so the test waits for the coordinator's log line instead of a fixed
    // time.
    ASSERT_TRUE(waitUntil([&] {
        return log.messages("RecordingCoordinator", QtInfoMsg).contains("Restarting the microphone on the preferred input device");
    }, 3000));
    EXPECT_TRUE(rc.isRecording());
    talk->waitForFinished(20000);
    talk.reset(AudioTest::playAsync("micfeed", *speech));
    talk->waitForFinished(20000);
    settle(500);
    rc.stopRecording(true);
    QCoro::waitFor(system.stopCapture());
    // Puts the default sink back for later tests.
    AudioTest::setDefaultSink("speakers");

    EXPECT_FALSE(systemBuffers.empty());
    const auto p = AudioTest::probe(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codec, "aac");
    // The converted stream saw all of both stretches; the file holds them all (plus each
    // stretch's last partial buffer and the encoder's priming at the join).
    EXPECT_GE(p->duration, convertedSeconds - 0.2);
    EXPECT_LE(p->duration, convertedSeconds + 1.0);
    EXPECT_GT(convertedSeconds, 4.0);
}
