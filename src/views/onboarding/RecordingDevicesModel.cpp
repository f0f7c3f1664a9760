/*
 * Reports to the onboarding page which microphone and output device a recording would use, and a
 * problem line when recording cannot work. refresh asks the directory for the server, the input
 * chosen by AudioDeviceManager and the default sink, and stores the result in m_devices. Once the
 * server has answered, follow ties the directory's server, source and sink signals to refresh, so
 * later device changes update the page. changed is emitted only when a stored field differs.
 */
#include "RecordingDevicesModel.h"

#include "audio/AudioDeviceManager.h"
#include "platform/pulse/PulseContext.h"

#include <QCoreApplication>

RecordingDevicesModel::RecordingDevicesModel(QObject* parent)
    : RecordingDevicesModel(PulseContext::shared(), parent)
{
}

RecordingDevicesModel::RecordingDevicesModel(std::shared_ptr<AudioDeviceDirectory> directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)),
      m_devicesRule(std::make_unique<AudioDeviceManager>(m_directory))
{
    // Filled at construction so QML reads real values at once; changed fires here only if the
    // result differs from a default Devices, e.g. a server was found.
    refresh();
}

RecordingDevicesModel::~RecordingDevicesModel() = default;

QString RecordingDevicesModel::problemText(const Devices& devices)
{
    // The checks run in order and only the first problem is reported: with no microphone and no
    // output, only the microphone line shows.
    if (!devices.serverAvailable)
        return QCoreApplication::translate("RecordingDevices",
                                           "No sound server is running, so nothing can be recorded. Start PulseAudio "
                                           "(or PipeWire's PulseAudio service), then check again.");
    // A monitor as the default input is no microphone; with a microphone present the recording
    // takes that one (the page names it), so this is said only when there is none.
    if (devices.microphoneName.isEmpty() && !devices.defaultMonitor.isEmpty())
        return QCoreApplication::translate("RecordingDevices",
                                           "The default input is the computer's own sound (\u201c%1\u201d), and no "
                                           "microphone was found: your voice will not be recorded. Connect a microphone, "
                                           "or choose one as the input in your sound settings (Sound, Input), then check "
                                           "again.")
            .arg(devices.defaultMonitor);
    if (devices.microphoneName.isEmpty())
        return QCoreApplication::translate("RecordingDevices",
                                           "No microphone was found: your voice will not be recorded. Connect one, or "
                                           "choose it as the default input in your sound settings, then check again.");
    if (devices.outputName.isEmpty())
        return QCoreApplication::translate("RecordingDevices",
                                           "No output device was found: the sound your computer plays will not be recorded.");
    return {};
}

void RecordingDevicesModel::refresh()
{
    Devices now;
    if (const auto server = m_directory->serverInfo()) {
        now.serverAvailable = true;
        // The input a recording would use, by the recording's own rule.
        const AudioDeviceManager::InputChoice input = m_devicesRule->inputChoice();
        // The chosen source's name, or empty when no name is found for it; empty counts as no
        // microphone.
        now.microphoneName = AudioDeviceManager::deviceName(input.sourceName, m_directory.get()).value_or(QString());
        now.defaultMonitor = input.defaultMonitor;
        // The default sink by its description, falling back to its raw name when the description
        // is empty.
        if (const auto sink = m_directory->sink(server->defaultSinkName))
            now.outputName = sink->description.isEmpty() ? sink->name : sink->description;
        // Reached only after the server answers; with no server at construction nothing is
        // followed until a later refresh, such as "Check Again", finds one.
        follow();
    }
    // Comparing all four fields keeps a server signal that changes nothing from notifying QML.
    const bool same = now.serverAvailable == m_devices.serverAvailable && now.microphoneName == m_devices.microphoneName
                   && now.outputName == m_devices.outputName && now.defaultMonitor == m_devices.defaultMonitor;
    m_devices = now;
    if (!same)
        emit changed();
}

void RecordingDevicesModel::follow()
{
    // refresh runs on every directory signal and calls this each time; without the flag each run
    // would add three more connections and multiply the refreshes.
    if (m_following)
        return;
    m_following = true;
    connect(m_directory.get(), &AudioDeviceDirectory::serverChanged, this, &RecordingDevicesModel::refresh);
    connect(m_directory.get(), &AudioDeviceDirectory::sourcesChanged, this, &RecordingDevicesModel::refresh);
    connect(m_directory.get(), &AudioDeviceDirectory::sinksChanged, this, &RecordingDevicesModel::refresh);
}
