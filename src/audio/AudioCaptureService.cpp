#include "AudioCaptureService.h"

#include "AudioCaptureError.h"
#include "AudioDeviceManager.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "platform/media/AudioConverter.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include "platform/async/SleepAwaiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <cmath>
#include <coroutine>

namespace {

// Resumes the awaiting coroutine on a later turn of the main loop, after the events posted
// before it (posted events run in the order they were posted).
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace

AudioCaptureService::AudioCaptureService(std::shared_ptr<PulseContext> context, QObject* parent)
    : QObject(parent), m_context(context ? std::move(context) : PulseContext::shared())
{
    m_processingQueue.setObjectName(QString::fromLatin1(kProcessingQueueLabel));
    m_processingContext = new QObject();
    m_processingContext->moveToThread(&m_processingQueue);
    connect(&m_processingQueue, &QThread::finished, m_processingContext, &QObject::deleteLater);
    m_processingQueue.start();
}

AudioCaptureService::~AudioCaptureService()
{
    stopRecording();
    m_processingQueue.quit();
    m_processingQueue.wait();
}

float AudioCaptureService::calculateAudioLevel(const AudioBuffer& buffer)
{
    if (!buffer.hasFloatChannelData() || buffer.frameLength() == 0)
        return 0.0f;
    const std::uint32_t n = buffer.frameLength();
    float sum = 0.0f;
    if (!buffer.format().interleaved) {
        const float* s = buffer.floatPlane(0);
        for (std::uint32_t i = 0; i < n; ++i)
            sum += s[i] * s[i];
    } else {
        const float* s = buffer.floatPlane(0);
        const int ch = buffer.format().channelCount;
        for (std::uint32_t i = 0; i < n; ++i)
            sum += s[std::size_t(i) * ch] * s[std::size_t(i) * ch];
    }
    const float rms = std::sqrt(sum / float(n));
    return std::min(rms * 14.0f, 1.0f);
}

QString AudioCaptureService::startRecording(const std::optional<QString>& fileURL)
{
    // 1. A new stream object ("engine"); it connects only at step 7.
    QString connectError;
    if (!m_context->ensureConnected(&connectError)) {
        qCCritical(lcAudioCapture, "Sound server unavailable: %s", qUtf8Printable(connectError));
        throw AudioCaptureError(AudioCaptureError::Code::audioUnitUnavailable);
    }
    QString sourceName;  // empty = the server's default source, followed when it changes
    if (!inputDeviceID) {
        // 2. The default input, when it is a microphone. A sink's monitor (the computer's own
        // sound) never is: a microphone the server has is bound by name instead, and without
        // one the error says what the default input is and where to change it.
        const auto server = m_context->serverInfo();
        const auto choice = AudioDeviceManager::chooseInput({}, server, m_context->sources(), m_context->sinks());
        using Reason = AudioDeviceManager::InputChoice::Reason;
        if (choice.reason == Reason::noMicrophone) {
            if (!choice.defaultMonitor.isEmpty())
                throw AudioCaptureError(AudioCaptureError::Code::defaultInputIsMonitor, choice.defaultMonitor);
            throw AudioCaptureError(AudioCaptureError::Code::noInputDevice);
        }
        if (choice.reason == Reason::defaultNotUsable) {
            sourceName = choice.sourceName;
            qCInfo(lcAudioCapture, "The default input %s is not a microphone: recording from %s",
                   qUtf8Printable(choice.defaultMonitor.isEmpty() ? server->defaultSourceName : choice.defaultMonitor),
                   qUtf8Printable(AudioDeviceManager::deviceName(sourceName, m_context.get()).value_or(sourceName)));
        }
    } else {
        // 4. Bind the chosen source; one that is gone (or is a monitor) falls back to the default.
        const auto source = m_context->source(*inputDeviceID);
        if (source && !source->isMonitor)
            sourceName = *inputDeviceID;
        else
            qCCritical(lcAudioCapture, "AudioUnitSetProperty failed with status %d — using default device", 5 /* PA_ERR_NOENTITY */);
    }

    // The file is written through libraries opened on first use: without them nothing could be
    // kept, so the recording does not start.
    if (const auto why = AudioFileWriter::unavailable())
        throw AudioError(*why);

    // 5. The recordings folder.
    const auto folder = AppPaths::recordingsFolder();
    QString folderError;
    if (!folder || !AppPaths::makePrivateFolder(*folder, &folderError))
        throw AudioError(folder ? folderError : QStringLiteral("No folder for recordings is available."));

    // 6. The file path.
    const QString url = fileURL ? *fileURL : QDir(*folder).filePath(Uuid::toText(Uuid::create()) + QStringLiteral(".m4a"));
    beginProcessing(url);

    // 7-8. The stream; its thread only copies (inside the stream) and hands off here.
    auto stream = std::make_unique<PulseRecordStream>(m_context, sourceName, std::nullopt, kBufferFrames);
    const quint64 generation = ++m_streamGeneration;
    stream->setBufferHandler([this](AudioBufferPtr buffer) { enqueue(std::move(buffer)); });
    // 9. Configuration changes: the stream moved to another source, or its source went away.
    QPointer<AudioCaptureService> weak(this);
    stream->setEventHandler([weak, generation](PulseRecordStream::Event, const QString&) {
        QMetaObject::invokeMethod(weak.data(), [weak, generation] {
            if (!weak || weak->m_streamGeneration != generation || !weak->m_isRecording)
                return;
            if (weak->onDeviceChanged)
                weak->onDeviceChanged();
        }, Qt::QueuedConnection);
    });
    // The converted stream starts anew here, in order with the buffers before and after: a
    // buffer of no frames says so (a restart on another device is not contiguous with the
    // stream before it).
    {
        const AudioFormat format = targetAudioFormat && targetAudioFormat->isValid() ? *targetAudioFormat
                                                                                      : AudioFormat::standardFloat(16000, 1);
        auto marker = AudioBuffer::create(format, 1);
        marker->setFrameLength(0);
        postConverted(std::move(marker));
    }
    QString streamError;
    m_audioEngine = std::move(stream);
    if (!m_audioEngine->start(&streamError)) {
        m_audioEngine.reset();
        m_audioFile.reset();
        m_currentAudioURL.reset();
        m_converter.reset();
        throw AudioError(streamError);
    }
    m_isRecording = true;
    return url;
}

std::optional<QString> AudioCaptureService::stopRecording()
{
    // 1. Stop the stream; the frames it collected since the last full buffer still go to the file.
    if (m_audioEngine) {
        if (auto rest = m_audioEngine->stop())
            enqueue(std::move(rest));
    }
    // What the converter holds back is the end of the stretch: it goes out too.
    QMetaObject::invokeMethod(m_processingContext, [this] { drainConverter(); }, Qt::QueuedConnection);
    // 2. Drain the queue.
    drainProcessingQueue();
    // The callbacks of the last buffers run before they are cleared: otherwise the end of every
    // stretch (a device switch included) would never reach the recogniser.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // 3. The result.
    const auto result = m_currentAudioURL;
    // 4. Finish the file and clear the recording's state.
    if (m_audioFile) {
        QString error;
        if (!m_audioFile->finish(&error))
            qCCritical(lcAudioCapture, "Audio file write failed: %s", qUtf8Printable(error));
    }
    m_audioFile.reset();
    m_audioEngine.reset();
    m_currentAudioURL.reset();
    m_converter.reset();
    m_isRecording = false;
    ++m_streamGeneration;  // 5. no configuration change of the old stream reaches anybody
    // 6. Callbacks.
    onDeviceChanged = nullptr;
    onAudioLevel = nullptr;
    onAudioBuffer = nullptr;
    onConvertedAudioBuffer = nullptr;
    onError = nullptr;
    return result;
}

void AudioCaptureService::markEndOfRecording()
{
    if (!m_currentAudioURL)
        return;
    endFileAtFrame(m_audioEngine ? m_audioEngine->framesRecordedNow() : m_framesEnqueued.load());
}

void AudioCaptureService::endFileAtFrame(std::uint64_t frame)
{
    if (frame < m_fileEndFrame.load())
        m_fileEndFrame.store(frame);
}

QCoro::Task<> AudioCaptureService::finishStretch()
{
    if (!m_currentAudioURL)
        co_return;
    QPointer<AudioCaptureService> self(this);
    if (m_audioEngine) {
        if (m_fileEndFrame.load() == kNoEnd)
            endFileAtFrame(m_audioEngine->framesRecordedNow());
        const std::uint64_t end = m_fileEndFrame.load();
        // The server hands over what it recorded a fragment at a time: wait for the frames up to
        // the cut, bounded so that a stalled server cannot hold the stop.
        QElapsedTimer waited;
        waited.start();
        while (m_audioEngine && m_audioEngine->framesCaptured() < end && waited.elapsed() < kEndWaitMs) {
            co_await async::sleepFor(std::chrono::milliseconds(10), {}, async::ClockTimer::Clock::Monotonic);
            if (!self)
                co_return;
        }
        if (m_audioEngine) {
            if (auto rest = m_audioEngine->stop())
                enqueue(std::move(rest));
            m_audioEngine.reset();
            ++m_streamGeneration;
        }
    }
    QMetaObject::invokeMethod(m_processingContext, [this] { drainConverter(); }, Qt::QueuedConnection);
    drainProcessingQueue();
    // The callbacks are posted to this thread; their receivers may post once more on the way
    // to the recogniser (the recording coordinator does): two turns see both through.
    co_await NextTurn{};
    co_await NextTurn{};
}

void AudioCaptureService::drainConverter()
{
    if (!m_converter)
        return;
    if (auto rest = m_converter->drain(); rest && rest->frameLength() > 0)
        postConverted(std::move(rest));
}

void AudioCaptureService::postConverted(AudioBufferPtr converted)
{
    QMetaObject::invokeMethod(this, [this, converted = std::move(converted)] {
        if (onConvertedAudioBuffer)
            onConvertedAudioBuffer(converted);
    }, Qt::QueuedConnection);
}

void AudioCaptureService::enqueue(AudioBufferPtr buffer)
{
    if (buffer)
        m_framesEnqueued.fetch_add(buffer->frameLength());
    QMetaObject::invokeMethod(m_processingContext, [this, buffer = std::move(buffer)]() mutable {
        processBuffer(std::move(buffer));
    }, Qt::QueuedConnection);
}

void AudioCaptureService::drainProcessingQueue()
{
    QMetaObject::invokeMethod(m_processingContext, [] {}, Qt::BlockingQueuedConnection);
}

void AudioCaptureService::beginProcessing(const QString& fileURL)
{
    m_currentAudioURL = fileURL;
    m_audioFile.reset();
    m_converter.reset();
    m_converterPrepared = false;
    m_fileErrorReported = false;
    m_writeErrorReported = false;
    m_framesUntilFileRetry = 0;
    m_framesProcessed = 0;
    m_framesEnqueued.store(0);
    m_fileEndFrame.store(kNoEnd);
}

void AudioCaptureService::endProcessing()
{
    drainProcessingQueue();
    if (m_audioFile)
        m_audioFile->finish();
    m_audioFile.reset();
    m_converter.reset();
    m_currentAudioURL.reset();
}

void AudioCaptureService::postError(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] {
        if (onError)
            onError(text);
    }, Qt::QueuedConnection);
}

void AudioCaptureService::processBuffer(AudioBufferPtr buffer)
{
    if (!buffer)
        return;
    // Where this buffer lies in the recording, and how much of it belongs in the file: nothing
    // captured after the user's stop or pause goes in.
    const std::uint64_t firstFrame = m_framesProcessed;
    m_framesProcessed += buffer->frameLength();
    const std::uint64_t endFrame = m_fileEndFrame.load();
    const std::uint64_t framesForFile = endFrame > firstFrame ? std::min<std::uint64_t>(endFrame - firstFrame, buffer->frameLength()) : 0;
    // 1. The file, from this buffer's own format. When it cannot be made, transcription goes
    // on: conversion and level continue, the user is told once, and creation is retried about
    // once a second rather than on every buffer.
    if (!m_audioFile && m_currentAudioURL && framesForFile > 0) {
        if (m_framesUntilFileRetry == 0) {
            QString error;
            m_audioFile = AudioFileWriter::create(*m_currentAudioURL, buffer->format(), &error);
            if (!m_audioFile) {
                m_framesUntilFileRetry = std::uint64_t(buffer->format().sampleRate);
                if (!m_fileErrorReported) {
                    m_fileErrorReported = true;
                    qCCritical(lcAudioCapture, "Failed to create audio file: %s", qUtf8Printable(error));
                    postError(QStringLiteral("Audio recording error: ") + error);
                }
            }
        } else {
            m_framesUntilFileRetry -= std::min<std::uint64_t>(m_framesUntilFileRetry, buffer->frameLength());
        }
    }
    // The converter is made once per recording from the first buffer; the target is read only here.
    if (!m_converterPrepared) {
        m_converterPrepared = true;
        if (targetAudioFormat && buffer->format() != *targetAudioFormat)
            m_converter = AudioConverter::create(buffer->format(), *targetAudioFormat);
    }
    // 2. Append.
    if (m_audioFile && framesForFile > 0) {
        std::shared_ptr<AudioBuffer> head;
        if (framesForFile < buffer->frameLength()) {
            head = buffer->copy();
            head->setFrameLength(std::uint32_t(framesForFile));
        }
        QString error;
        if (!m_audioFile->write(head ? *head : *buffer, &error) && !m_writeErrorReported) {
            // A full disk fails every later buffer too: one log line and one message.
            m_writeErrorReported = true;
            qCCritical(lcAudioCapture, "Audio file write failed: %s", qUtf8Printable(error));
            postError(QStringLiteral("Audio recording error: ") + error);
        }
    }
    // 3. Raw buffer.
    QMetaObject::invokeMethod(this, [this, buffer] {
        if (onAudioBuffer)
            onAudioBuffer(buffer);
    }, Qt::QueuedConnection);
    // 4. Conversion; the raw buffer itself without a converter. Frames after the user's stop or
    // pause are not recognised either.
    const std::uint64_t framesInStretch = std::min<std::uint64_t>(endFrame > firstFrame ? endFrame - firstFrame : 0,
                                                                  buffer->frameLength());
    AudioBufferPtr converted;
    if (framesInStretch > 0) {
        AudioBufferPtr source = buffer;
        if (framesInStretch < buffer->frameLength()) {
            auto head = buffer->copy();
            head->setFrameLength(std::uint32_t(framesInStretch));
            source = head;
        }
        converted = m_converter ? m_converter->convert(*source) : source;
    }
    // 5. Converted buffer (a buffer of no frames only marks a new stream; the filter may give
    // none while it fills).
    if (converted && converted->frameLength() > 0)
        postConverted(converted);
    // 6. Level.
    const float level = calculateAudioLevel(*buffer);
    QMetaObject::invokeMethod(this, [this, level] {
        if (onAudioLevel)
            onAudioLevel(level);
    }, Qt::QueuedConnection);
}
