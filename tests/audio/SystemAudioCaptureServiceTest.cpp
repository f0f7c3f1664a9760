/*
 * Tests SystemAudioCaptureService: its error texts, its behaviour with no sound server, and, on
 * the test daemon, capture of the default output's monitor as 16 kHz mono, following a change of
 * default sink, microphone delivery, repeated starts and stops, and a stream lost under it. await
 * runs tasks to their end on the main thread's event loop and turns a thrown task into an
 * AudioError here. Received keeps buffers and measures the loudest one. The fixture makes a speech
 * file before each daemon test and resets the default sink after it.
 */
#include "AudioTestSupport.h"
#include "audio/SystemAudioCaptureError.h"
#include "audio/SystemAudioCaptureService.h"
#include "platform/pulse/PulseContext.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace AudioTest;

namespace {

// Runs a task to its end on the main thread's event loop. QCoro 0.8's waitFor never returns
// when the task throws, so the task's own error path is taken and the error rethrown here.
void await(QCoro::Task<void> task)
{
    // done and error are written by whichever continuation runs; the wait polls the event loop for
    // up to 30 s.
    bool done = false;
    std::optional<QString> error;
    auto chained = task.then([&] { done = true; }, [&](const std::exception& e) {
        error = QString::fromUtf8(e.what());
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
    // Only the what() text survives, rethrown as AudioError so EXPECT_THROW can match one type.
    if (error)
        throw AudioError(*error);
}

// checkPermission reports failure as false rather than throwing, so waitFor is used for bool
// tasks.
bool await(QCoro::Task<bool> task) { return QCoro::waitFor(std::move(task)); }

struct Received {
    std::vector<AudioBufferPtr> buffers;
    // The largest RMS of channel 0 over any single buffer, so one loud buffer passes the 0.01
    // threshold even when most are silent.
    double peak() const
    {
        double best = 0;
        for (auto& b : buffers) {
            const auto s = b->channelSamples(0);
            best = std::max(best, rms(s, 0, s.size()));
        }
        return best;
    }
};

}  // namespace

TEST(SystemAudioCaptureError, Descriptions)
{
    using C = SystemAudioCaptureError::Code;
    EXPECT_EQ(SystemAudioCaptureError(C::captureFailure, "boom").description(), "System audio capture failed: boom");
    EXPECT_EQ(SystemAudioCaptureError(C::noDisplayFound).description(), "No display found for audio capture.");
    EXPECT_TRUE(SystemAudioCaptureError(C::permissionDenied).description().startsWith("Access to the computer's own audio is required"));
}

TEST(SystemAudioCaptureService, WithoutAServerPermissionIsRefusedAndStartThrows)
{
    // The saved value is put back at the end; pointing PULSE_SERVER at a missing socket leaves
    // PulseContext with no server.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/lirra-no-server");
    LogCapture log;
    SystemAudioCaptureService service(std::make_shared<PulseContext>());
    EXPECT_FALSE(await(service.checkPermission()));
    const auto lines = log.messages("SystemAudioCapture", QtCriticalMsg);
    // Exactly one critical line for the refused permission.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Screen capture permission not granted: No sound server is running"));
    EXPECT_THROW(await(service.startCapture(false)), AudioError);
    EXPECT_FALSE(service.isCapturing());
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

class SystemAudioOnDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        LIRRA_REQUIRE_PULSE();
        speech = makeSpeech(dir.path(), "Thanks everyone, I will send the notes after the call.", true);
        ASSERT_TRUE(speech);
    }
    // Tests switch the default sink, so each one ends with it on speakers.
    void TearDown() override { setDefaultSink("speakers"); }

    QTemporaryDir dir;
    std::optional<QString> speech;
};

// What the other side of a call says, as 16 kHz mono, and still after the user switches output.
TEST_F(SystemAudioOnDaemon, CapturesTheDefaultOutputAndFollowsItsChange)
{
    LogCapture log;
    SystemAudioCaptureService service;
    EXPECT_TRUE(await(service.checkPermission()));
    Received got;
    service.onSystemAudioBuffer = [&](AudioBufferPtr b) {
        // Buffers must arrive on the application's main thread.
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
        got.buffers.push_back(b);
    };
    await(service.startCapture(false));
    ASSERT_TRUE(service.isCapturing());
    EXPECT_EQ(service.monitorSourceName(), "speakers.monitor");
    EXPECT_TRUE(log.messages("SystemAudioCapture", QtInfoMsg).contains("System audio capture started (includeMic: false)"));
    ASSERT_TRUE(play("speakers", *speech));
    EXPECT_TRUE(waitUntil([&] { return got.peak() > 0.01; }, 5000));
    ASSERT_FALSE(got.buffers.empty());
    EXPECT_EQ(got.buffers.front()->format(), AudioFormat::standardFloat(16000, 1));

    setDefaultSink("speakers_alt");
    // The service must move its stream to the new default sink's monitor on its own.
    EXPECT_TRUE(waitUntil([&] { return service.monitorSourceName() == "speakers_alt.monitor"; }, 3000));
    // Cleared so the next peak measures only what played on speakers_alt.
    got.buffers.clear();
    ASSERT_TRUE(play("speakers_alt", *speech));
    EXPECT_TRUE(waitUntil([&] { return got.peak() > 0.01; }, 5000));

    await(service.stopCapture());
    EXPECT_FALSE(service.isCapturing());
    EXPECT_FALSE(service.onSystemAudioBuffer);
    EXPECT_TRUE(log.messages("SystemAudioCapture", QtInfoMsg).contains("System audio capture stopped"));
}

TEST_F(SystemAudioOnDaemon, StartWhileCapturingAndStopWhileIdleChangeNothing)
{
    SystemAudioCaptureService service;
    int calls = 0;
    service.onSystemAudioBuffer = [&](AudioBufferPtr) { ++calls; };
    // A stop while idle leaves the callback in place.
    await(service.stopCapture());  // idle: the callback stays
    EXPECT_TRUE(service.onSystemAudioBuffer);
    await(service.startCapture(false));
    setDefaultSink("speakers_alt");  // a second start must not re-target the stream either
    await(service.startCapture(false));
    // The second start neither rebuilt nor moved the stream, so it stays on the first sink's
    // monitor.
    EXPECT_EQ(service.monitorSourceName(), "speakers.monitor");
    await(service.stopCapture());
}

TEST_F(SystemAudioOnDaemon, IncludeMicAlsoDeliversTheMicrophone)
{
    SystemAudioCaptureService service;
    Received mic;
    service.onMicAudioBuffer = [&](AudioBufferPtr b) { mic.buffers.push_back(b); };
    await(service.startCapture(true));
    ASSERT_TRUE(play("micfeed", *speech));
    EXPECT_TRUE(waitUntil([&] { return mic.peak() > 0.01; }, 5000));
    await(service.stopCapture());
}

// The stream ends under the service: idle, but the stream and callbacks stay until a stop or start.
TEST_F(SystemAudioOnDaemon, AStreamErrorLeavesTheServiceIdleWithItsStream)
{
    // A null sink made only for this test, so it can be removed while the service is capturing
    // from it.
    const auto module = loadModule("module-null-sink", {"sink_name=temporary_out"});
    ASSERT_TRUE(module);
    setDefaultSink("temporary_out");
    LogCapture log;
    SystemAudioCaptureService service;
    service.onSystemAudioBuffer = [](AudioBufferPtr) {};
    await(service.startCapture(false));
    ASSERT_TRUE(service.isCapturing());
    setDefaultSink("speakers");
    // Unloading the sink either ends the stream or the service follows the new default.
    unloadModule(*module);
    // Either outcome is accepted; only the lost-stream case is checked further.
    EXPECT_TRUE(waitUntil([&] { return !service.isCapturing() || service.monitorSourceName() == "speakers.monitor"; }, 3000));
    if (!service.isCapturing()) {
        EXPECT_TRUE(service.hasStream());
        EXPECT_TRUE(service.onSystemAudioBuffer);
        EXPECT_EQ(log.messages("SystemAudioCapture", QtCriticalMsg).size(), 1);
        await(service.stopCapture());
        EXPECT_TRUE(service.onSystemAudioBuffer);  // a stop of an idle service keeps it
        // After the error a start builds a fresh stream on the current default.
        await(service.startCapture(false));        // a new start builds a new stream
        EXPECT_TRUE(service.isCapturing());
        EXPECT_EQ(service.monitorSourceName(), "speakers.monitor");
    }
    await(service.stopCapture());
}
