/*
 * Runs one record stream on a shared PulseContext and turns the interleaved float32 data the
 * server sends into planar buffers of m_framesPerBuffer frames. start picks the format, creates
 * the stream with its callbacks and waits for READY. From then on onRead, on the mainloop thread,
 * feeds consumeInterleaved, which fills m_current and hands each full buffer to the buffer
 * handler, while onState and onMoved report a lost or moved source. stop clears the callbacks
 * under the mainloop lock and returns the partial buffer.
 */
#include "PulseRecordStream.h"

#include "PulseContext.h"
#include "platform/foundation/Logging.h"

#include <pulse/pulseaudio.h>

#include <QLoggingCategory>

#include <algorithm>

namespace {
LIRRA_LOGGING_CATEGORY(lcRecordStream, "RecordStream")
}

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseContext> context, QString sourceName,
                                     std::optional<AudioFormat> format, std::uint32_t framesPerBuffer)
    : m_context(std::move(context)), m_sourceName(std::move(sourceName)), m_requested(format),
      m_framesPerBuffer(std::max<std::uint32_t>(framesPerBuffer, 1))
{
    // With a requested format it is fixed here and the server converts to it; without one, start()
    // reads it from the source.
    if (m_requested)
        m_format = AudioFormat::standardFloat(m_requested->sampleRate, m_requested->channelCount);
}

PulseRecordStream::~PulseRecordStream() { stop(); }

bool PulseRecordStream::start(QString* error)
{
    // Each failure after the connection check also stops, so a stream half made by this call is
    // released.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    // ensureConnected writes its own reason into error, so fail() is not needed here.
    if (!m_context || !m_context->ensureConnected(error))
        return false;
    if (!m_requested) {
        QString name = m_sourceName;
        // An empty name means the default source, looked up now to learn its rate and channels.
        if (name.isEmpty()) {
            const auto server = m_context->serverInfo();
            name = server ? server->defaultSourceName : QString();
        }
        const auto info = m_context->source(name);
        if (!info || info->sampleRate <= 0 || info->channelCount <= 0)
            return fail(QStringLiteral("The audio source “%1” is not available.").arg(name));
        m_format = AudioFormat::standardFloat(info->sampleRate, info->channelCount);
    }
    // The sample spec keeps channels in one byte, and the server allows at most PA_CHANNELS_MAX.
    if (!m_format.isValid() || m_format.channelCount > int(PA_CHANNELS_MAX))
        return fail(QStringLiteral("Unsupported audio format %1.").arg(m_format.description()));

    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, std::uint32_t(m_format.sampleRate), std::uint8_t(m_format.channelCount)};
    pa_threaded_mainloop* loop = m_context->mainloop();
    pa_threaded_mainloop_lock(loop);
    // Reset under the lock, before any callback of the new stream can run.
    m_stopping = false;
    m_ready = false;
    m_framesCaptured.store(0, std::memory_order_release);
    m_stream = pa_stream_new(m_context->context(), "Lirra Notes recording", &sampleFormat, nullptr);
    bool ok = false;
    QString reason;
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, onState, this);
        pa_stream_set_read_callback(m_stream, onRead, this);
        pa_stream_set_moved_callback(m_stream, onMoved, this);
        // Fragments of one buffer keep wake-ups rare without adding more than one buffer of delay.
        pa_buffer_attr attr;
        // -1 leaves a field to the server. Only the fragment size is set, to one buffer: 800 mono
        // frames are 3200 bytes, 800 stereo frames 6400.
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(m_framesPerBuffer * pa_frame_size(&sampleFormat));
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        const QByteArray device = m_sourceName.toUtf8();
        // A null device is the default source, which the stream then follows. ADJUST_LATENCY makes
        // fragsize set the source latency; the two timing flags keep latency figures current for
        // framesRecordedNow.
        if (pa_stream_connect_record(m_stream, m_sourceName.isEmpty() ? nullptr : device.constData(), &attr,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                       PA_STREAM_AUTO_TIMING_UPDATE)) >= 0) {
            m_context->waitLocked([this] {
                const auto state = pa_stream_get_state(m_stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            });
            // Set inside the lock, so onState sees m_ready true only for a stream that reached
            // READY.
            ok = m_ready = pa_stream_get_state(m_stream) == PA_STREAM_READY;
        }
        if (!ok)
            reason = QString::fromUtf8(pa_strerror(pa_context_errno(m_context->context())));
    } else {
        reason = QString::fromUtf8(pa_strerror(pa_context_errno(m_context->context())));
    }
    pa_threaded_mainloop_unlock(loop);
    if (!ok)
        return fail(QStringLiteral("Could not record from “%1”: %2.")
                        .arg(m_sourceName.isEmpty() ? QStringLiteral("the default source") : m_sourceName, reason));
    return true;
}

AudioBufferPtr PulseRecordStream::stop()
{
    AudioBufferPtr rest;
    if (m_stream) {
        pa_threaded_mainloop* loop = m_context->mainloop();
        pa_threaded_mainloop_lock(loop);
        // With m_stopping set and the callbacks cleared under the lock, no handler runs after this
        // returns, and the TERMINATED state from the disconnect is not reported as a failure.
        m_stopping = true;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        // Only a partial buffer that holds frames is returned; an empty one is dropped.
        if (m_current && m_current->frameLength() > 0)
            rest = std::move(m_current);
        m_current.reset();
        pa_threaded_mainloop_unlock(loop);
    }
    return rest;
}

std::uint64_t PulseRecordStream::framesRecordedNow() const
{
    if (!m_stream)
        return framesCaptured();
    pa_threaded_mainloop* loop = m_context->mainloop();
    pa_threaded_mainloop_lock(loop);
    std::uint64_t frames = framesCaptured();
    pa_usec_t latency = 0;
    int negative = 0;
    // Latency in microseconds becomes frames: 20000 µs at 48000 Hz adds 960. A failed query (no
    // timing yet) or a negative latency adds nothing.
    if (m_stream && pa_stream_get_latency(m_stream, &latency, &negative) == 0 && !negative)
        frames += std::uint64_t(double(latency) * m_format.sampleRate / 1e6);
    pa_threaded_mainloop_unlock(loop);
    return frames;
}

void PulseRecordStream::consumeInterleaved(const float* frames, std::size_t frameCount)
{
    const int channels = m_format.channelCount;
    while (frameCount > 0) {
        if (!m_current) {
            // A new buffer has room for m_framesPerBuffer frames and starts empty. When it cannot
            // be made, the rest of the input is dropped and not counted.
            m_current = AudioBuffer::create(m_format, m_framesPerBuffer);
            if (!m_current)
                return;
            m_current->setFrameLength(0);
        }
        const std::uint32_t have = m_current->frameLength();
        // Takes what still fits: with 800 per buffer, 700 held and 250 arriving, 100 finish this
        // buffer and the next pass puts 150 into a new one.
        const std::size_t take = std::min<std::size_t>(frameCount, m_framesPerBuffer - have);
        for (int c = 0; c < channels; ++c) {
            float* dst = m_current->floatPlane(c) + have;
            if (!frames) {
                std::fill(dst, dst + take, 0.0f);
                continue;
            }
            // Deinterleaves: channel c sits at c, c+channels, c+2·channels and so on in the input.
            const float* src = frames + c;
            for (std::size_t i = 0; i < take; ++i)
                dst[i] = src[i * channels];
        }
        m_current->setFrameLength(have + std::uint32_t(take));
        m_framesCaptured.fetch_add(take, std::memory_order_release);
        if (frames)
            frames += take * channels;
        frameCount -= take;
        if (m_current->frameLength() == m_framesPerBuffer) {
            AudioBufferPtr full = std::move(m_current);
            m_current.reset();
            if (m_onBuffer)
                m_onBuffer(std::move(full));
        }
    }
}

void PulseRecordStream::onRead(pa_stream* s, std::size_t, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    // Four bytes per sample times the channels: one interleaved float32 frame.
    const std::size_t frameBytes = sizeof(float) * std::size_t(me->m_format.channelCount);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t nbytes = 0;
        // A failed peek or an empty queue ends the read; pa_stream_drop must not follow a peek
        // that gave no bytes.
        if (pa_stream_peek(s, &data, &nbytes) < 0 || nbytes == 0)
            return;
        // data == nullptr with nbytes > 0 is a hole in the stream: silence of that length. Said in
        // the log, since silence in the middle of a sentence costs the recogniser its words.
        if (!data)
            qCDebug(lcRecordStream, "Record stream from %s: a hole of %zu frames after frame %llu", qUtf8Printable(me->m_sourceName),
                    nbytes / frameBytes, static_cast<unsigned long long>(me->framesCaptured()));
        me->consumeInterleaved(static_cast<const float*>(data), nbytes / frameBytes);
        // Dropped after every peek that gave bytes, holes included, to move on to the next
        // fragment.
        pa_stream_drop(s);
    }
}

void PulseRecordStream::onState(pa_stream* s, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const auto state = pa_stream_get_state(s);
    pa_threaded_mainloop_signal(me->m_context->mainloop(), 0);
    // Only a stream that reached READY and is not being stopped reports Failed; the message is the
    // context's last error.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && me->m_ready && !me->m_stopping && me->m_onEvent) {
        // A source that disappears ends its streams; the owner hears of it as a failure.
        me->m_onEvent(Event::Failed, QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
    }
}

void PulseRecordStream::onMoved(pa_stream* s, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    // Reports the name of the source the stream now records from.
    if (me->m_onEvent)
        me->m_onEvent(Event::Moved, QString::fromUtf8(pa_stream_get_device_name(s)));
}
