#pragma once

#include "platform/audio/AudioBuffer.h"
#include "SystemAudioStartOutcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AudioCaptureServiceProtocol;
class AudioDeviceDirectory;
class AudioDeviceManager;
class SystemAudioCaptureServiceProtocol;

// The one object through which the rest of the app records: names the meeting's file, picks
// the input device, starts and stops the microphone, starts system audio, and restarts the
// microphone on the new device when the user's audio hardware changes mid-recording.
class RecordingCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QString activeInputDeviceName READ activeInputDeviceName NOTIFY activeInputDeviceNameChanged)
public:
    // The services live as long as the process; the directory defaults to PulseAudio.
    RecordingCoordinator(AudioCaptureServiceProtocol* audioCapture, SystemAudioCaptureServiceProtocol* systemAudioCapture,
                         std::shared_ptr<AudioDeviceDirectory> directory = nullptr, QObject* parent = nullptr);
    ~RecordingCoordinator() override;

    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool value);
    float audioLevel() const { return m_audioLevel; }
    void setAudioLevel(float value);
    QString activeInputDeviceName() const { return m_activeInputDeviceName; }
    // Also written by the meeting lifecycle after a dismiss.
    void setActiveInputDeviceName(const QString& name);
    std::optional<QString> currentRecordingURL() const { return m_currentRecordingURL; }
    AudioDeviceManager& audioDeviceManager() { return *m_audioDeviceManager; }

    // Throws the microphone service's AudioError unchanged.
    void startRecording(const std::optional<QUuid>& meetingID = std::nullopt);
    void stopRecording(bool clearTarget);
    QCoro::Task<SystemAudioStartOutcome> startSystemAudioCapture();

    // The path of a meeting's recording: recordings folder / upper-case UUID + ".m4a".
    static QString recordingPath(const QUuid& meetingID);

    std::function<void(AudioBufferPtr)> onConvertedAudioBuffer;
    std::function<void(AudioBufferPtr)> onSystemAudioBuffer;
    // File errors of the microphone and a microphone that could not be restarted after a
    // device change: user-facing text for the meeting's error line.
    std::function<void(const QString&)> onError;

    // Debounce of device restarts: one hardware change fires both the watcher and the stream.
    static constexpr int kRestartDelayMs = 250;

signals:
    void isRecordingChanged();
    void audioLevelChanged();
    void activeInputDeviceNameChanged();

private:
    void installCaptureCallbacks();
    void handleInputDeviceChange();
    void scheduleRestart();
    void restartCaptureOnNewDevice();
    std::optional<QString> preferredDevice() const;

    bool m_isRecording = false;
    float m_audioLevel = 0.0f;
    QString m_activeInputDeviceName = QStringLiteral("Default");
    std::optional<QString> m_currentRecordingURL;
    AudioCaptureServiceProtocol* m_audioCapture;
    SystemAudioCaptureServiceProtocol* m_systemAudioCapture;
    std::unique_ptr<AudioDeviceManager> m_audioDeviceManager;
    QTimer m_restartTimer;
};
