#pragma once

#include "SystemAudioCaptureServiceProtocol.h"

#include <QObject>
#include <memory>

class PulseContext;
class PulseRecordStream;

// Captures what the computer plays: the monitor of the default sink, recorded as mono 16 kHz
// float (the server converts), and followed to the new default sink when the user switches
// output. There is no capture permission on Linux: access counts as granted when the default
// sink has a monitor source.
class SystemAudioCaptureService : public QObject, public SystemAudioCaptureServiceProtocol {
    Q_OBJECT
public:
    static constexpr double kSampleRate = 16000;
    static constexpr std::uint32_t kBufferFrames = 1600;  // 100 ms

    explicit SystemAudioCaptureService(std::shared_ptr<PulseContext> context = nullptr, QObject* parent = nullptr);
    ~SystemAudioCaptureService() override;

    bool isCapturing() const override { return m_isCapturing; }
    QCoro::Task<bool> checkPermission() override;
    QCoro::Task<void> startCapture(bool includeMic) override;
    QCoro::Task<void> stopCapture() override;

    bool hasStream() const { return m_stream != nullptr; }
    QString monitorSourceName() const { return m_monitorSourceName; }

private:
    // Nothing with the reason when the server does not answer; an empty name when the default
    // sink has no monitor.
    std::optional<QString> defaultMonitor(QString* reason) const;
    std::unique_ptr<PulseRecordStream> openStream(const QString& source, bool mic, QString* error);
    void followDefaultSink();
    void streamStopped(const QString& reason);

    bool m_isCapturing = false;
    std::shared_ptr<PulseContext> m_context;
    std::unique_ptr<PulseRecordStream> m_stream;
    std::unique_ptr<PulseRecordStream> m_micStream;
    QString m_monitorSourceName;
    quint64 m_generation = 0;
};
