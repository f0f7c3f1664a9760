/*
 * An abstract service whose coroutines start and stop capture, with two plain callback fields that
 * the coordinator assigns and the implementation calls for each buffer, one for system audio and
 * one for the microphone.
 */
#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QCoro/QCoroTask>
#include <functional>

// What the recording coordinator uses of the system-audio service.
class SystemAudioCaptureServiceProtocol {
public:
    virtual ~SystemAudioCaptureServiceProtocol() = default;

    virtual bool isCapturing() const = 0;
    virtual QCoro::Task<bool> checkPermission() = 0;
    // Throws AudioError.
    virtual QCoro::Task<void> startCapture(bool includeMic) = 0;
    virtual QCoro::Task<void> stopCapture() = 0;

    std::function<void(AudioBufferPtr)> onSystemAudioBuffer;
    std::function<void(AudioBufferPtr)> onMicAudioBuffer;
};
