#pragma once

#include "AudioDeviceDirectory.h"

#include <QString>
#include <functional>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

// One connection to the PulseAudio server (or PipeWire's pulse server) on its own threaded
// mainloop. Introspection calls block the caller briefly on a local socket; change events
// come from the mainloop thread and are re-emitted as queued signals on the owner's thread.
class PulseContext : public AudioDeviceDirectory {
    Q_OBJECT
public:
    explicit PulseContext(QObject* parent = nullptr);
    ~PulseContext() override;

    // Connects on first use; false (with the reason) when no server answers.
    bool ensureConnected(QString* error = nullptr);
    bool isConnected() const;

    std::optional<AudioServerInfo> serverInfo() override;
    std::vector<AudioSourceInfo> sources() override;
    std::vector<AudioSinkInfo> sinks() override;

    // For streams on this connection. Callers lock the mainloop around every pa_* call.
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    QString lastError() const;
    // With the mainloop locked: waits until done() holds or timeoutMs pass (a timer wakes the
    // wait), so a stalled server never holds the caller for long. Returns done().
    bool waitLocked(const std::function<bool()>& done, int timeoutMs = kTimeoutMs);

    static constexpr int kTimeoutMs = 3000;

    // One process-wide connection shared by the capture services and the device watcher.
    static std::shared_ptr<PulseContext> shared();

private:
    void teardown();

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};
