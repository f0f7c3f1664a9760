#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class PulseContext;
struct pa_stream;

// A record stream on one source, delivering float32 planar AudioBuffers of a fixed frame count.
// The handlers run on the mainloop thread (the capture thread): they must only copy and hand off.
class PulseRecordStream {
public:
    enum class Event { Moved, Failed };
    using BufferHandler = std::function<void(AudioBufferPtr)>;
    using EventHandler = std::function<void(Event, const QString& reason)>;

    // sourceName empty = the server's default source (and follows its changes). format none =
    // the source's own rate and channel count; otherwise the server converts to it.
    PulseRecordStream(std::shared_ptr<PulseContext> context, QString sourceName,
                      std::optional<AudioFormat> format, std::uint32_t framesPerBuffer);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    void setBufferHandler(BufferHandler h) { m_onBuffer = std::move(h); }
    void setEventHandler(EventHandler h) { m_onEvent = std::move(h); }

    // Blocks until the stream records or fails; false with the reason.
    bool start(QString* error);
    // Ends the stream; returns the frames collected since the last full buffer (or nothing).
    // No handler runs after it returns.
    AudioBufferPtr stop();

    AudioFormat format() const { return m_format; }
    // Frames taken from the server since start, the ones still collecting in the current buffer
    // included: the stream's position now, safe to read from any thread.
    std::uint64_t framesCaptured() const { return m_framesCaptured.load(std::memory_order_acquire); }
    // The stream's position at this moment: the frames captured plus the ones the server has
    // recorded for it that it has not read yet (from the server's timing, interpolated). Just the
    // frames captured when the server has sent no timing yet. Not on the capture thread.
    std::uint64_t framesRecordedNow() const;

    // Moves interleaved float32 frames into the current buffer, handing off each full one.
    // frames null: a hole the server left in the stream, taken as that many frames of silence
    // (dropping it would shorten the recording and move everything after it earlier).
    // Public so the copy can be measured and checked without a server.
    void consumeInterleaved(const float* frames, std::size_t frameCount);

private:
    static void onRead(pa_stream* s, std::size_t nbytes, void* self);
    static void onState(pa_stream* s, void* self);
    static void onMoved(pa_stream* s, void* self);

    std::shared_ptr<PulseContext> m_context;
    QString m_sourceName;
    std::optional<AudioFormat> m_requested;
    std::uint32_t m_framesPerBuffer;
    AudioFormat m_format;
    pa_stream* m_stream = nullptr;
    bool m_stopping = false;
    bool m_ready = false;  // failures before READY are start errors, not events
    std::shared_ptr<AudioBuffer> m_current;
    std::atomic<std::uint64_t> m_framesCaptured{0};
    BufferHandler m_onBuffer;
    EventHandler m_onEvent;
};
