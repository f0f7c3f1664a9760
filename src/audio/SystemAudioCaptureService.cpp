/*
 * Records the default sink's monitor source, and optionally a second stream opened with an empty
 * source name, through PulseRecordStream objects that post every buffer to the main thread.
 * defaultMonitor looks the source up each time it is needed. startCapture opens the streams,
 * stopCapture closes them and clears both callbacks, and followDefaultSink reopens the monitor
 * stream when the server reports a change. m_generation is raised before any stream is released,
 * so failure reports that an old stream has queued find a different number and are dropped.
 */
#include "SystemAudioCaptureService.h"

#include "SystemAudioCaptureError.h"
#include "platform/foundation/Logging.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QPointer>

SystemAudioCaptureService::SystemAudioCaptureService(std::shared_ptr<PulseContext> context, QObject* parent)
    : QObject(parent), m_context(context ? std::move(context) : PulseContext::shared())
{
    // Every server change reruns followDefaultSink, which does nothing unless capture is running.
    connect(m_context.get(), &AudioDeviceDirectory::serverChanged, this, &SystemAudioCaptureService::followDefaultSink);
}

SystemAudioCaptureService::~SystemAudioCaptureService()
{
    // Raised before the streams go, so a failure task they have already queued does nothing.
    ++m_generation;
    m_stream.reset();
    m_micStream.reset();
}

std::optional<QString> SystemAudioCaptureService::defaultMonitor(QString* reason) const
{
    // A failed connection yields nothing, with ensureConnected's text in reason; startCapture
    // turns that text into a plain AudioError.
    if (!m_context->ensureConnected(reason))
        return std::nullopt;
    const auto server = m_context->serverInfo();
    if (!server) {
        if (reason)
            *reason = m_context->lastError();
        return std::nullopt;
    }
    // Looked up by name each time: "@DEFAULT_MONITOR@" is resolved once and would not follow.
    const auto sink = m_context->sink(server->defaultSinkName);
    // These three cases give an empty name rather than nothing: the default sink is unknown, it
    // has no monitor, or its monitor is not a known source.
    if (!sink || sink->monitorSourceName.isEmpty() || !m_context->source(sink->monitorSourceName))
        return QString();
    return sink->monitorSourceName;
}

QCoro::Task<bool> SystemAudioCaptureService::checkPermission()
{
    QString reason;
    const auto monitor = defaultMonitor(&reason);
    // Both results deny access: nothing keeps the connection's reason, and an empty name replaces
    // it with the fixed text. The coroutine never suspends.
    if (!monitor || monitor->isEmpty()) {
        if (monitor)
            reason = QStringLiteral("The default output has no monitor source.");
        qCCritical(lcSystemAudioCapture, "Screen capture permission not granted: %s", qUtf8Printable(reason));
        co_return false;
    }
    co_return true;
}

std::unique_ptr<PulseRecordStream> SystemAudioCaptureService::openStream(const QString& source, bool mic, QString* error)
{
    auto stream = std::make_unique<PulseRecordStream>(m_context, source, AudioFormat::standardFloat(kSampleRate, 1), kBufferFrames);
    QPointer<SystemAudioCaptureService> weak(this);
    // Captured now, so a failure counts only if no start, stop or follow has happened since this
    // open.
    const quint64 generation = m_generation;
    // The capture thread only copies (inside the stream) and posts one main-thread task per buffer.
    stream->setBufferHandler([weak, mic](AudioBufferPtr buffer) {
        // The callback is looked up when the queued task runs, so a callback cleared in between
        // also applies to buffers already posted; the check inside covers a service deleted after
        // posting.
        QMetaObject::invokeMethod(weak.data(), [weak, mic, buffer] {
            if (!weak)
                return;
            auto& callback = mic ? weak->onMicAudioBuffer : weak->onSystemAudioBuffer;
            if (callback)
                callback(buffer);
        }, Qt::QueuedConnection);
    });
    stream->setEventHandler([weak, generation](PulseRecordStream::Event event, const QString& reason) {
        if (event != PulseRecordStream::Event::Failed)
            return;
        QMetaObject::invokeMethod(weak.data(), [weak, generation, reason] {
            if (weak && weak->m_generation == generation)
                weak->streamStopped(reason);
        }, Qt::QueuedConnection);
    });
    // start reports its text through error, and the stream is destroyed here, so the caller gets
    // null and the text.
    if (!stream->start(error))
        return nullptr;
    return stream;
}

QCoro::Task<void> SystemAudioCaptureService::startCapture(bool includeMic)
{
    // A second start while capturing does nothing, even with a different includeMic.
    if (m_isCapturing)
        co_return;
    QString reason;
    const auto monitor = defaultMonitor(&reason);
    // Server unreachable gives a plain AudioError with the connection's reason; reachable but
    // without a monitor gives noDisplayFound.
    if (!monitor)
        throw AudioError(reason);
    if (monitor->isEmpty())
        throw SystemAudioCaptureError(SystemAudioCaptureError::Code::noDisplayFound);
    // A stream left by a stream error is released before the new one.
    ++m_generation;
    m_stream.reset();
    m_micStream.reset();
    QString error;
    m_stream = openStream(*monitor, false, &error);
    // m_isCapturing is set only after every stream opened, so each throw leaves isCapturing
    // reporting false.
    if (!m_stream)
        throw AudioError(error);
    // Kept so that followDefaultSink can tell whether the default sink really moved.
    m_monitorSourceName = *monitor;
    if (includeMic) {
        m_micStream = openStream(QString(), true, &error);
        if (!m_micStream)
            throw AudioError(error);
    }
    m_isCapturing = true;
    qCInfo(lcSystemAudioCapture, "System audio capture started (includeMic: %s)", includeMic ? "true" : "false");
}

QCoro::Task<void> SystemAudioCaptureService::stopCapture()
{
    // If capture already ended through streamStopped, only the flag is touched here; the stream
    // object stays until the next startCapture releases it, and the callbacks stay set.
    if (m_isCapturing && m_stream) {
        ++m_generation;
        m_stream->stop();
        if (m_micStream)
            m_micStream->stop();
        m_stream.reset();
        m_micStream.reset();
        m_isCapturing = false;
        // With the callbacks cleared, buffers already queued by the stopped streams are dropped
        // when their tasks run.
        onSystemAudioBuffer = nullptr;
        onMicAudioBuffer = nullptr;
        qCInfo(lcSystemAudioCapture, "System audio capture stopped");
    } else {
        m_isCapturing = false;
    }
    co_return;
}

void SystemAudioCaptureService::streamStopped(const QString& reason)
{
    qCCritical(lcSystemAudioCapture, "SCStream stopped with error: %s", qUtf8Printable(reason));
    // Only the flag changes; the streams stay allocated and the callbacks stay set.
    m_isCapturing = false;
}

void SystemAudioCaptureService::followDefaultSink()
{
    // A monitor stream stays on its sink; the machine's output moves with the default sink.
    if (!m_isCapturing)
        return;
    QString reason;
    const auto monitor = defaultMonitor(&reason);
    // Nothing changes when the server cannot be reached, the new default has no monitor, or the
    // monitor is the one already recorded; a sink change that keeps the same default does nothing.
    if (!monitor || monitor->isEmpty() || *monitor == m_monitorSourceName)
        return;
    qCInfo(lcSystemAudioCapture, "System audio follows the default output to %s", qUtf8Printable(*monitor));
    // Only the monitor stream is replaced; the microphone stream keeps running.
    ++m_generation;
    m_stream.reset();
    QString error;
    m_stream = openStream(*monitor, false, &error);
    if (!m_stream) {
        // A failed reopen ends capture as a stream failure would, with m_stream null and
        // m_monitorSourceName still naming the old monitor.
        streamStopped(error);
        return;
    }
    m_monitorSourceName = *monitor;
}
