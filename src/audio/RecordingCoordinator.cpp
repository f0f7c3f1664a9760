/*
 * Drives one recording across the microphone service, the system audio service and the device
 * manager. It exposes recording state, input level and the active device's name as properties that
 * signal only on change. Service callbacks are re-posted to this object's thread behind QPointer
 * guards. The service clears all its callbacks on every stop, so they are installed again before
 * each start. Device changes from the manager or from the stream arm a single-shot timer. When the
 * timer fires, the microphone stops and starts again with the same file path, falling back once to
 * the default input.
 */
#include "RecordingCoordinator.h"

#include "AudioCaptureServiceProtocol.h"
#include "AudioDeviceManager.h"
#include "AudioError.h"
#include "SystemAudioCaptureServiceProtocol.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QPointer>

// The two services are held as plain pointers and are not deleted here; only the device manager is
// owned.
RecordingCoordinator::RecordingCoordinator(AudioCaptureServiceProtocol* audioCapture,
                                           SystemAudioCaptureServiceProtocol* systemAudioCapture,
                                           std::shared_ptr<AudioDeviceDirectory> directory, QObject* parent)
    : QObject(parent), m_audioCapture(audioCapture), m_systemAudioCapture(systemAudioCapture),
      m_audioDeviceManager(std::make_unique<AudioDeviceManager>(std::move(directory)))
{
    m_restartTimer.setSingleShot(true);
    m_restartTimer.setInterval(kRestartDelayMs);
    // Because the timer is single-shot and start() restarts a running one, a burst of change
    // events within kRestartDelayMs leads to one restart.
    connect(&m_restartTimer, &QTimer::timeout, this, &RecordingCoordinator::restartCaptureOnNewDevice);

    QPointer<RecordingCoordinator> weak(this);
    m_audioDeviceManager->onDeviceChanged = [weak](const QString&) {
        if (weak)
            weak->handleInputDeviceChange();
    };
    m_audioDeviceManager->startMonitoring();
    // The name is "Default" when there is no preferred input or it has no description.
    m_activeInputDeviceName = m_audioDeviceManager->deviceName(m_audioDeviceManager->preferredInputDeviceID())
                                  .value_or(QStringLiteral("Default"));
}

RecordingCoordinator::~RecordingCoordinator() = default;

void RecordingCoordinator::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged();
}

void RecordingCoordinator::setAudioLevel(float value)
{
    // Exact float comparison: a repeated identical level, such as 0 after a stop, emits nothing.
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    emit audioLevelChanged();
}

void RecordingCoordinator::setActiveInputDeviceName(const QString& name)
{
    if (m_activeInputDeviceName == name)
        return;
    m_activeInputDeviceName = name;
    emit activeInputDeviceNameChanged();
}

QString RecordingCoordinator::recordingPath(const QUuid& meetingID)
{
    const QString folder = AppPaths::recordingsFolder().value_or(QString());
    return QDir(folder).filePath(Uuid::toText(meetingID) + QStringLiteral(".m4a"));
}

// An empty ID becomes nullopt, which the service treats as the default input.
std::optional<QString> RecordingCoordinator::preferredDevice() const
{
    const QString id = m_audioDeviceManager->preferredInputDeviceID();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// The microphone service resets every callback in its stopRecording, so this runs before each
// start and each restart attempt.
void RecordingCoordinator::installCaptureCallbacks()
{
    QPointer<RecordingCoordinator> weak(this);
    // The service already posts levels to its own thread; this second queued hop puts the update
    // on the coordinator's thread, and the guard drops it once the coordinator is destroyed.
    m_audioCapture->onAudioLevel = [weak](float level) {
        QMetaObject::invokeMethod(weak.data(), [weak, level] {
            if (weak)
                weak->setAudioLevel(level);
        }, Qt::QueuedConnection);
    };
    m_audioCapture->onConvertedAudioBuffer = [weak](AudioBufferPtr buffer) {
        QMetaObject::invokeMethod(weak.data(), [weak, buffer] {
            if (weak && weak->onConvertedAudioBuffer)
                weak->onConvertedAudioBuffer(buffer);
        }, Qt::QueuedConnection);
    };
    m_audioCapture->onDeviceChanged = [weak] {
        if (weak)
            weak->scheduleRestart();
    };
    // The service's file errors reach the user once (see AudioCaptureService) instead of only its log.
    m_audioCapture->onError = [weak](const QString& text) {
        if (weak && weak->onError)
            weak->onError(text);
    };
}

void RecordingCoordinator::startRecording(const std::optional<QUuid>& meetingID)
{
    installCaptureCallbacks();
    const AudioDeviceManager::InputChoice choice = m_audioDeviceManager->inputChoice();
    // An empty choice leaves the device unset, so the service applies its own default-input rule.
    m_audioCapture->inputDeviceID = choice.sourceName.isEmpty() ? std::nullopt : std::optional<QString>(choice.sourceName);
    // The toolbar names the device that records: the microphone chosen in place of a default
    // input that is no microphone, too.
    const QString name = m_audioDeviceManager->deviceName(choice.sourceName).value_or(QStringLiteral("Default"));
    setActiveInputDeviceName(name);
    if (choice.reason == AudioDeviceManager::InputChoice::Reason::defaultNotUsable)
        qCInfo(lcRecordingCoordinator, "The default input (%s) is not a microphone: recording from %s",
               qUtf8Printable(choice.defaultMonitor.isEmpty() ? QStringLiteral("gone") : choice.defaultMonitor),
               qUtf8Printable(name));
    std::optional<QString> url;
    if (meetingID)
        url = recordingPath(*meetingID);
    // On a throw, isRecording and the stored URL keep their old values; only the callbacks and the
    // device name have changed.
    const QString used = m_audioCapture->startRecording(url);  // throws through
    m_currentRecordingURL = used;
    setIsRecording(true);
}

void RecordingCoordinator::stopRecording(bool clearTarget)
{
    // Stopped first so that a pending restart cannot bring the capture back after this stop.
    m_restartTimer.stop();
    m_audioCapture->stopRecording();
    // Without clearTarget, the target format and the recording's path stay set on the service and
    // here.
    if (clearTarget) {
        m_audioCapture->targetAudioFormat.reset();
        m_currentRecordingURL.reset();
    }
    setIsRecording(false);
    setAudioLevel(0.0f);
}

QCoro::Task<SystemAudioStartOutcome> RecordingCoordinator::startSystemAudioCapture()
{
    QPointer<RecordingCoordinator> weak(this);
    auto* service = m_systemAudioCapture;
    // The service pointer was copied before this suspension; after it, the coordinator may be
    // gone, which the weak check below catches.
    const bool granted = co_await service->checkPermission();
    if (!granted)
        co_return SystemAudioStartOutcome::permissionNotGranted();
    if (!weak)
        co_return SystemAudioStartOutcome::failed(QStringLiteral("The recording coordinator is gone."));
    service->onSystemAudioBuffer = [weak](AudioBufferPtr buffer) {
        QMetaObject::invokeMethod(weak.data(), [weak, buffer] {
            if (weak && weak->onSystemAudioBuffer)
                weak->onSystemAudioBuffer(buffer);
        }, Qt::QueuedConnection);
    };
    QString failure;
    try {
        co_await service->startCapture(false);
    } catch (const AudioError& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // failure stays null unless one of the handlers above assigned it.
    if (!failure.isNull()) {
        qCCritical(lcRecordingCoordinator, "System audio capture failed: %s", qUtf8Printable(failure));
        co_return SystemAudioStartOutcome::failed(failure);
    }
    co_return SystemAudioStartOutcome::started();
}

void RecordingCoordinator::handleInputDeviceChange()
{
    // The name follows the device even when nothing records; a restart is only scheduled during a
    // recording.
    setActiveInputDeviceName(m_audioDeviceManager->deviceName(m_audioDeviceManager->preferredInputDeviceID())
                                 .value_or(QStringLiteral("Default")));
    if (m_isRecording)
        scheduleRestart();
}

void RecordingCoordinator::scheduleRestart()
{
    if (m_isRecording)
        m_restartTimer.start();
}

void RecordingCoordinator::restartCaptureOnNewDevice()
{
    // Guards against the timer firing after a stop.
    if (!m_isRecording)
        return;
    // Copied before stopRecording, so the new stream is given the same path.
    const auto url = m_currentRecordingURL;
    qCInfo(lcRecordingCoordinator, "Restarting the microphone on the preferred input device");
    m_audioCapture->stopRecording();
    installCaptureCallbacks();
    m_audioCapture->inputDeviceID = preferredDevice();
    QString failure;
    try {
        m_currentRecordingURL = m_audioCapture->startRecording(url);
        return;
    } catch (const AudioError& e) {
        failure = e.description();
    }
    // A preferred device that refuses to record must not end the meeting's microphone: try
    // the default input once before giving up.
    if (m_audioCapture->inputDeviceID) {
        installCaptureCallbacks();
        m_audioCapture->inputDeviceID.reset();
        try {
            m_currentRecordingURL = m_audioCapture->startRecording(url);
            qCWarning(lcRecordingCoordinator, "Audio device switch fell back to the default input: %s", qUtf8Printable(failure));
            return;
        } catch (const AudioError& e) {
            failure = e.description();
        }
    }
    // Both attempts failed, so the recording ends here and the user is told through onError.
    setIsRecording(false);
    m_currentRecordingURL.reset();
    qCCritical(lcRecordingCoordinator, "Audio device switch failed: %s", qUtf8Printable(failure));
    if (onError)
        onError(QStringLiteral("Audio device switch failed: ") + failure);
}
