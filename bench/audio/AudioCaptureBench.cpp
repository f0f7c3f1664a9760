// CPU time of the whole capture path per second of audio, as a share of one core (goal: under 2%):
// a 48 kHz stereo microphone with file writing, conversion for speech and level, plus 16 kHz
// system audio.
//  - "offline": the same code fed with synthetic audio as fast as it goes (the capture thread's
//    copy, the processing queue, the main-thread posts);
//  - "live": real PulseAudio streams on the test daemon (scripts/test-env.sh), recorded in real
//    time, including the client library's own thread.
// LIRRA_BENCH_QUICK=1 keeps both short (CI).
#include "audio/AudioCaptureService.h"
#include "audio/SystemAudioCaptureService.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kGoalPercent = 2.0;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void report(const char* mode, double cpu, double audioSeconds)
{
    const double percent = 100.0 * cpu / audioSeconds;
    std::printf("%-8s CPU time per second of audio: %.2f ms = %.3f%% of one core (%.1f s of audio; goal under %.0f%%: %s)\n",
                mode, 1000.0 * cpu / audioSeconds, percent, audioSeconds, kGoalPercent, percent < kGoalPercent ? "met" : "NOT met");
    std::fflush(stdout);
}

// Runs the event loop, sleeping between events as the app does.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void offline(double seconds, const QString& folder)
{
    AudioCaptureService mic(std::make_shared<PulseContext>());
    mic.targetAudioFormat = AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    std::uint64_t delivered = 0;
    mic.onConvertedAudioBuffer = [&](AudioBufferPtr b) { delivered += b->frameLength(); };
    mic.onAudioLevel = [](float) {};
    mic.onAudioBuffer = [](AudioBufferPtr) {};
    mic.beginProcessing(folder + "/offline.m4a");
    PulseRecordStream micStream(nullptr, {}, AudioFormat::standardFloat(48000, 2), AudioCaptureService::kBufferFrames);
    micStream.setBufferHandler([&](AudioBufferPtr b) { mic.enqueue(std::move(b)); });

    QObject mainThreadTarget;
    std::uint64_t systemFrames = 0;
    PulseRecordStream systemStream(nullptr, {}, AudioFormat::standardFloat(16000, 1), SystemAudioCaptureService::kBufferFrames);
    systemStream.setBufferHandler([&](AudioBufferPtr b) {
        QMetaObject::invokeMethod(&mainThreadTarget, [&systemFrames, b] { systemFrames += b->frameLength(); }, Qt::QueuedConnection);
    });

    // One second of speech-like audio, handed over in fragments as the server does (1024 frames).
    std::vector<float> micSecond(48000 * 2), systemSecond(16000);
    for (std::size_t i = 0; i < 48000; ++i) {
        const float v = 0.3f * float(std::sin(2 * M_PI * 180 * double(i) / 48000) * std::sin(2 * M_PI * 3 * double(i) / 48000));
        micSecond[2 * i] = v;
        micSecond[2 * i + 1] = 0.8f * v;
        if (i % 3 == 0)
            systemSecond[i / 3] = v;
    }
    std::uint64_t frame = 0;
    const double start = cpuSeconds();
    const auto total = std::uint64_t(seconds * 48000);
    while (frame < total) {
        const std::size_t at = frame % 48000;
        const std::size_t n = std::min<std::size_t>(1024, 48000 - at);
        micStream.consumeInterleaved(micSecond.data() + 2 * at, n);
        const float* systemChunk = systemSecond.data() + at / 3;
        const std::size_t systemFramesNow = (at + n) / 3 - at / 3;
        systemStream.consumeInterleaved(systemChunk, systemFramesNow);
        frame += n;
        if ((frame / 1024) % 32 == 0)
            QCoreApplication::processEvents();
    }
    mic.endProcessing();
    QCoreApplication::processEvents();
    const double cpu = cpuSeconds() - start;
    report("offline", cpu, double(frame) / 48000.0);
    if (delivered == 0 || systemFrames == 0)
        std::printf("offline: nothing reached the callbacks\n");
}

bool live(double seconds, const QString& folder)
{
    auto ctx = std::make_shared<PulseContext>();
    if (!qEnvironmentVariableIsSet("LIRRA_TEST_PULSE") || !ctx->ensureConnected())
        return false;
    // A 48 kHz stereo microphone of our own, so the figure does not depend on the daemon's setup.
    QProcess pactl;
    pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=benchfeed", "rate=48000", "channels=2"});
    pactl.waitForFinished();
    const QByteArray sinkModule = pactl.readAllStandardOutput().trimmed();
    pactl.start("pactl", {"load-module", "module-remap-source", "master=benchfeed.monitor", "source_name=benchmic"});
    pactl.waitForFinished();
    const QByteArray sourceModule = pactl.readAllStandardOutput().trimmed();

    AudioCaptureService mic(ctx);
    SystemAudioCaptureService system(ctx);
    mic.inputDeviceID = QStringLiteral("benchmic");
    mic.targetAudioFormat = AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true};
    std::uint64_t micFrames = 0, systemFrames = 0;
    mic.onAudioBuffer = [&](AudioBufferPtr b) { micFrames += b->frameLength(); };
    mic.onConvertedAudioBuffer = [](AudioBufferPtr) {};
    mic.onAudioLevel = [](float) {};
    system.onSystemAudioBuffer = [&](AudioBufferPtr b) { systemFrames += b->frameLength(); };
    bool ok = true;
    try {
        mic.startRecording(folder + "/live.m4a");
        QCoro::waitFor(system.startCapture(false));
    } catch (const std::exception& e) {
        std::printf("live: could not start: %s\n", e.what());
        ok = false;
    }
    if (ok) {
        pump(2500);  // an idle null sink's monitor starts late
        const std::uint64_t micStart = micFrames;
        const double start = cpuSeconds();
        pump(int(seconds * 1000));
        const double cpu = cpuSeconds() - start;
        const double audio = double(micFrames - micStart) / 48000.0;
        if (audio > 0)
            report("live", cpu, audio);
        else
            std::printf("live: the microphone delivered nothing\n");
        mic.stopRecording();
        QCoro::waitFor(system.stopCapture());
    }
    pactl.start("pactl", {"unload-module", QString::fromLatin1(sourceModule)});
    pactl.waitForFinished();
    pactl.start("pactl", {"unload-module", QString::fromLatin1(sinkModule)});
    pactl.waitForFinished();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = qEnvironmentVariableIsSet("LIRRA_BENCH_QUICK");
    QTemporaryDir dir;
    // The math library the speech engine links starts its worker threads at load, and they spin
    // for a moment before they sleep: a one-time cost of starting the process, not of capture.
    pump(1000);
    offline(quick ? 20.0 : 300.0, dir.path());
    if (!live(quick ? 4.0 : 30.0, dir.path()))
        std::printf("live     skipped: no test PulseAudio daemon (run under scripts/test-env.sh)\n");
    return 0;
}
