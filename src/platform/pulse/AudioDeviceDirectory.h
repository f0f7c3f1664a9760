#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What the device watcher and the capture services need to know about the sound server:
// the defaults, the sources and sinks, and a notice when any of them changes. PulseContext is
// the real one; tests can stand in their own.
struct AudioServerInfo {
    QString defaultSinkName;
    QString defaultSourceName;
};

inline constexpr std::uint32_t kNoAudioCard = 0xffffffffu;

struct AudioSourceInfo {
    std::uint32_t index = 0;
    QString name;
    QString description;
    bool isMonitor = false;  // the monitor of a sink: never a microphone
    std::uint32_t card = kNoAudioCard;
    double sampleRate = 0;
    int channelCount = 0;
};

struct AudioSinkInfo {
    std::uint32_t index = 0;
    QString name;
    QString description;
    QString monitorSourceName;
    std::uint32_t card = kNoAudioCard;
};

class AudioDeviceDirectory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioDeviceDirectory() override;

    // Nothing when the server cannot be reached.
    virtual std::optional<AudioServerInfo> serverInfo() = 0;
    virtual std::vector<AudioSourceInfo> sources() = 0;
    virtual std::vector<AudioSinkInfo> sinks() = 0;

    std::optional<AudioSourceInfo> source(const QString& name);
    std::optional<AudioSinkInfo> sink(const QString& name);

signals:
    // Delivered on the thread the directory lives on (the main thread).
    void serverChanged();
    void sinksChanged();
    void sourcesChanged();
};
