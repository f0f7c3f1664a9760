/*
 * Picks the input device a recording should use and follows the user's default output device. The
 * static chooseInput holds the whole rule over plain lists of sources and sinks; inputChoice feeds
 * it the directory's current state and the stored output sink. While monitoring, each
 * serverChanged signal from the directory runs handleOutputDeviceChange, which re-reads the
 * default sink. Only when that sink differs does it recompute the preferred input and pass it to
 * onDeviceChanged. The stored output sink is the shared state: it is set in the constructor and on
 * each change, and every later choice depends on it.
 */
#include "AudioDeviceManager.h"

#include "platform/foundation/Logging.h"
#include "platform/pulse/PulseContext.h"

#include <algorithm>

// The default output is read once here, so the first change event has something to compare
// against; without server info it starts empty.
AudioDeviceManager::AudioDeviceManager(std::shared_ptr<AudioDeviceDirectory> directory, QObject* parent)
    : QObject(parent), m_directory(directory ? std::move(directory) : PulseContext::shared())
{
    m_currentOutputDeviceID = readDefaultOutputDevice();
}

AudioDeviceManager::~AudioDeviceManager() { stopMonitoring(); }

QString AudioDeviceManager::readDefaultOutputDevice() const
{
    const auto server = m_directory->serverInfo();
    return server ? server->defaultSinkName : QString();
}

// The rule is tried in order: a microphone on the output sink's card, then the default source if
// it is no monitor, then the first non-monitor source in list order. Otherwise noMicrophone.
// Example: output sink on card 2 with sources [that sink's monitor on card 2, a microphone on card
// 2] gives the microphone with Reason::outputDevice.
AudioDeviceManager::InputChoice AudioDeviceManager::chooseInput(const QString& outputSinkName,
                                                                const std::optional<AudioServerInfo>& server,
                                                                const std::vector<AudioSourceInfo>& sources,
                                                                const std::vector<AudioSinkInfo>& sinks)
{
    using Reason = InputChoice::Reason;
    // 1. The output device, when its card also records (a headset).
    if (!outputSinkName.isEmpty()) {
        const auto sink = std::find_if(sinks.begin(), sinks.end(), [&](const AudioSinkInfo& s) { return s.name == outputSinkName; });
        // A sink with no card cannot share one with a microphone, so the rule goes straight on to
        // the default input.
        if (sink != sinks.end() && sink->card != kNoAudioCard) {
            for (const auto& source : sources)
                if (!source.isMonitor && source.card == sink->card)
                    return {source.name, Reason::outputDevice, {}};
        }
    }
    // 2. The default input, when it is a microphone.
    const QString defaultName = server ? server->defaultSourceName : QString();
    const auto byDefault = std::find_if(sources.begin(), sources.end(), [&](const AudioSourceInfo& s) { return s.name == defaultName; });
    if (byDefault != sources.end() && !byDefault->isMonitor)
        return {byDefault->name, Reason::defaultInput, {}};
    // 3. A monitor is never a microphone: another input that is one, in the server's order.
    QString monitor;
    // The default source reaches this point only as a monitor, so defaultMonitor is filled just
    // then; a default that is gone leaves it empty.
    if (byDefault != sources.end())
        monitor = byDefault->description.isEmpty() ? byDefault->name : byDefault->description;
    for (const auto& source : sources)
        if (!source.isMonitor)
            return {source.name, Reason::defaultNotUsable, monitor};
    return {{}, Reason::noMicrophone, monitor};
}

AudioDeviceManager::InputChoice AudioDeviceManager::inputChoice() const
{
    const auto server = m_directory->serverInfo();
    // Without server info the result is the default InputChoice: an empty source name with
    // noMicrophone, so the preferred device ID is empty.
    if (!server)
        return {};
    return chooseInput(m_currentOutputDeviceID, server, m_directory->sources(), m_directory->sinks());
}

std::optional<QString> AudioDeviceManager::deviceName(const QString& deviceID, AudioDeviceDirectory* directory)
{
    if (deviceID.isEmpty())
        return std::nullopt;
    // Holds the shared context for the length of the call when the caller passed no directory.
    std::shared_ptr<PulseContext> shared;
    if (!directory) {
        shared = PulseContext::shared();
        directory = shared.get();
    }
    QString name;
    // Sources are looked up before sinks; an empty description counts as no display name.
    if (const auto source = directory->source(deviceID))
        name = source->description;
    else if (const auto sink = directory->sink(deviceID))
        name = sink->description;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void AudioDeviceManager::startMonitoring()
{
    if (m_isMonitoring)
        return;
    // The server's change events arrive only while it answers.
    if (!m_directory->serverInfo()) {
        qCCritical(lcAudioDeviceManager, "Failed to register output device listener: %d", -1);
        return;
    }
    // Drops any earlier connection so the handler is never connected twice.
    disconnect(m_listener);
    m_listener = connect(m_directory.get(), &AudioDeviceDirectory::serverChanged, this, &AudioDeviceManager::handleOutputDeviceChange);
    m_isMonitoring = true;
    qCInfo(lcAudioDeviceManager, "Started monitoring default output device");
}

void AudioDeviceManager::stopMonitoring()
{
    if (!m_isMonitoring || !m_listener)
        return;
    disconnect(m_listener);
    m_listener = {};
    m_isMonitoring = false;
    qCInfo(lcAudioDeviceManager, "Stopped monitoring default output device");
}

void AudioDeviceManager::handleOutputDeviceChange()
{
    const QString device = readDefaultOutputDevice();
    // serverChanged fires for any change of server state; only a new default sink goes on from
    // here.
    if (device == m_currentOutputDeviceID)
        return;
    const auto oldName = deviceName(m_currentOutputDeviceID);
    const auto newName = deviceName(device);
    qCInfo(lcAudioDeviceManager, "Output device changed: %s -> %s", qUtf8Printable(oldName.value_or(QStringLiteral("unknown"))),
           qUtf8Printable(newName.value_or(QStringLiteral("unknown"))));
    // Stored before the preferred input is computed, because inputChoice reads this member.
    m_currentOutputDeviceID = device;
    const QString preferred = preferredInputDeviceID();
    qCInfo(lcAudioDeviceManager, "Preferred input device: %s (ID: %s)",
           qUtf8Printable(deviceName(preferred).value_or(QStringLiteral("unknown"))), qUtf8Printable(preferred));
    // The ID may be empty when the server has no microphone.
    if (onDeviceChanged)
        onDeviceChanged(preferred);
}
