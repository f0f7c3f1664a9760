/*
 * Decides whether a microphone can really record now. It connects to the sound server, picks an
 * input that is not a monitor, and polls a short record stream until one buffer arrives or the
 * limit passes.
 */
#include "platform/pulse/MicrophoneProbe.h"

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioFormat.h"
#include "platform/async/SleepAwaiter.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QElapsedTimer>

#include <atomic>

QCoro::Task<bool> probeMicrophone(std::shared_ptr<PulseContext> context, std::chrono::milliseconds limit)
{
    if (!context || !context->ensureConnected())
        co_return false;
    QString source;
    const auto server = context->serverInfo();
    const auto sources = context->sources();
    for (const auto& s : sources) {
        if (!s.isMonitor && server && s.name == server->defaultSourceName)
            source = s.name;
    }
    // Reached with a usable default already chosen or not; without one, the first non-monitor
    // source wins, since later ones find source already set.
    for (const auto& s : sources) {
        if (source.isEmpty() && !s.isMonitor)
            source = s.name;
    }
    if (source.isEmpty())
        co_return false;

    auto delivered = std::make_shared<std::atomic<bool>>(false);
    PulseRecordStream stream(context, source, AudioFormat::standardFloat(16000, 1), 800);
    // The handler runs only for a full buffer, 800 frames at 16 kHz mono or 50 ms of audio, and on
    // the mainloop thread, hence the atomic flag.
    stream.setBufferHandler([delivered](AudioBufferPtr) { delivered->store(true); });
    QString error;
    if (!stream.start(&error))
        co_return false;
    QElapsedTimer waited;
    waited.start();
    const async::CancellationToken never;
    while (!delivered->load() && waited.elapsed() < limit.count())
        co_await async::sleepFor(std::chrono::milliseconds(50), never, async::ClockTimer::Clock::Monotonic);
    stream.stop();
    co_return delivered->load();
}
