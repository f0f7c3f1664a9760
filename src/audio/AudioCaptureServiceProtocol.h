#pragma once

#include "AudioBuffer.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the recording coordinator uses of the microphone service. Device identifiers are
// PulseAudio source names (stable across replugging, unlike indices); none = the default input.
class AudioCaptureServiceProtocol {
public:
    virtual ~AudioCaptureServiceProtocol() = default;

    virtual bool isRecording() const = 0;
    // Throws AudioError (AudioCaptureError for the service's own cases); returns the file path.
    virtual QString startRecording(const std::optional<QString>& fileURL = std::nullopt) = 0;
    virtual std::optional<QString> stopRecording() = 0;
    // The user stopped or paused now: what the microphone captures from this moment on stays
    // out of the recording's file, however long the rest of the stop takes. Lasts until the
    // next start; nothing happens when no recording runs.
    virtual void markEndOfRecording() {}
    // Hands everything captured up to that moment (or up to now, without a mark) to
    // onConvertedAudioBuffer before it completes, the converter's held-back frames included,
    // so that recognition can be stopped without losing the last words. Ends the capture's
    // stream (the file stays open until stopRecording); nothing happens when no recording runs.
    virtual QCoro::Task<> finishStretch() { co_return; }

    std::function<void(float)> onAudioLevel;
    std::function<void(AudioBufferPtr)> onAudioBuffer;
    // Every buffer after conversion to targetAudioFormat. A buffer of no frames marks the start
    // of a new capture stream (a start, a restart on another device): what follows is not
    // contiguous with what came before it.
    std::function<void(AudioBufferPtr)> onConvertedAudioBuffer;
    std::function<void()> onDeviceChanged;
    std::function<void(const QString&)> onError;
    std::optional<AudioFormat> targetAudioFormat;
    std::optional<QString> inputDeviceID;
};
