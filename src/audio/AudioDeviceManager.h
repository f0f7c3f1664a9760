#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pulse/AudioDeviceDirectory.h"

// Chooses the input device of a recording and notices when the user switches audio output.
// The current output device is preferred when it can also record (a headset: a sink and a
// non-monitor source on the same card); otherwise the default input. A monitor (the copy of what
// an output plays: the computer's own sound) is never a microphone: where the default input is
// one (a screen recorder or a sound-settings slip leaves it so), or is gone, a microphone the
// server has is used instead. Device identifiers are PulseAudio sink and source names; an empty
// name means no device.
class AudioDeviceManager : public QObject {
    Q_OBJECT
public:
    // Which input records, and why.
    struct InputChoice {
        enum class Reason {
            outputDevice,       // the output device's own microphone (a headset)
            defaultInput,       // the default input, a microphone
            defaultNotUsable,   // the default input is a monitor or gone: another microphone
            noMicrophone,       // the server has no microphone at all
        };
        QString sourceName;  // empty with noMicrophone
        Reason reason = Reason::noMicrophone;
        // The default input when it is a monitor (its description, else its name); else empty.
        QString defaultMonitor;
        friend bool operator==(const InputChoice&, const InputChoice&) = default;
    };
    // The rule, over what the server lists: `outputSinkName` is the output device in use.
    static InputChoice chooseInput(const QString& outputSinkName, const std::optional<AudioServerInfo>& server,
                                   const std::vector<AudioSourceInfo>& sources, const std::vector<AudioSinkInfo>& sinks);

    // The directory defaults to the process's PulseAudio connection.
    explicit AudioDeviceManager(std::shared_ptr<AudioDeviceDirectory> directory = nullptr, QObject* parent = nullptr);
    ~AudioDeviceManager() override;

    std::function<void(const QString& preferredInputDeviceID)> onDeviceChanged;

    QString currentOutputDeviceID() const { return m_currentOutputDeviceID; }
    bool isMonitoring() const { return m_isMonitoring; }

    // The choice for the current output device, from the server as it is now.
    InputChoice inputChoice() const;
    QString preferredInputDeviceID() const { return inputChoice().sourceName; }
    // The device's display name (a source's or a sink's description), or nothing; a null
    // directory means the process's PulseAudio connection.
    static std::optional<QString> deviceName(const QString& deviceID, AudioDeviceDirectory* directory);
    std::optional<QString> deviceName(const QString& deviceID) const { return deviceName(deviceID, m_directory.get()); }

    void startMonitoring();
    void stopMonitoring();

    // The listener's work, on the main thread.
    void handleOutputDeviceChange();

private:
    QString readDefaultOutputDevice() const;

    std::shared_ptr<AudioDeviceDirectory> m_directory;
    QString m_currentOutputDeviceID;
    bool m_isMonitoring = false;
    QMetaObject::Connection m_listener;
};
