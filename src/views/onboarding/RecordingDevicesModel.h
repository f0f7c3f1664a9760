#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AudioDeviceDirectory;
class AudioDeviceManager;

// What a recording will take in, as the onboarding shows it in place of permission requests
// (Linux asks none): the microphone and the output device whose sound is recorded, by name,
// from the sound server, and a problem line when there is no sound server or no microphone.
// It follows the server: a device plugged in or a new default updates it.
class RecordingDevicesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool serverAvailable READ serverAvailable NOTIFY changed)
    Q_PROPERTY(QString microphoneName READ microphoneName NOTIFY changed)
    Q_PROPERTY(QString outputName READ outputName NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    // What the server said, and the texts the page shows for it.
    struct Devices {
        bool serverAvailable = false;
        QString microphoneName;  // empty: no microphone
        QString outputName;      // empty: no output device
        // The default input when it is a monitor (the computer's own sound), by name; else empty.
        QString defaultMonitor;
    };
    // The problem line: empty when both can be recorded.
    static QString problemText(const Devices& devices);

    // The directory defaults to the process's connection to the sound server.
    explicit RecordingDevicesModel(QObject* parent = nullptr);
    RecordingDevicesModel(std::shared_ptr<AudioDeviceDirectory> directory, QObject* parent = nullptr);
    ~RecordingDevicesModel() override;

    bool serverAvailable() const { return m_devices.serverAvailable; }
    QString microphoneName() const { return m_devices.microphoneName; }
    QString outputName() const { return m_devices.outputName; }
    QString problem() const { return problemText(m_devices); }

    // Asks the server again ("Check Again", and whenever it reports a change).
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    void follow();

    std::shared_ptr<AudioDeviceDirectory> m_directory;
    std::unique_ptr<AudioDeviceManager> m_devicesRule;
    Devices m_devices;
    bool m_following = false;
};
