#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AudioDeviceDirectory;

// Chooses the input device of a recording and notices when the user switches audio output.
// The current output device is preferred when it can also record (a headset: a sink and a
// non-monitor source on the same card); otherwise the default input. Device identifiers are
// PulseAudio sink and source names; an empty name means no device.
class AudioDeviceManager : public QObject {
    Q_OBJECT
public:
    // The directory defaults to the process's PulseAudio connection.
    explicit AudioDeviceManager(std::shared_ptr<AudioDeviceDirectory> directory = nullptr, QObject* parent = nullptr);
    ~AudioDeviceManager() override;

    std::function<void(const QString& preferredInputDeviceID)> onDeviceChanged;

    QString currentOutputDeviceID() const { return m_currentOutputDeviceID; }
    bool isMonitoring() const { return m_isMonitoring; }

    QString preferredInputDeviceID() const;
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
