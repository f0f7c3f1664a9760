#pragma once

#include "lifecycle/MeetingPhase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MeetingViewModel;
class UserSettings;

// What the recording toolbar and the floating panel show of a running meeting, and their two
// actions. Both actions start on the next turn of the event loop and read the phase then, not
// the phase that was drawn: pause/resume resumes a paused meeting and pauses any other; stop
// stops. Nothing is reported back; failures reach the view model's error. Main thread.
class RecordingStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application state (a MeetingViewModel).
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The user settings (a UserSettings); none means the app's own.
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY phaseChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY phaseChanged)
    // The microphone's name shows unless the audio source is system audio only.
    Q_PROPERTY(bool showsDeviceName READ showsDeviceName NOTIFY showsDeviceNameChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    // "01:02:05", in the toolbar and the floating panel alike.
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(QString stopShortcutText READ stopShortcutText CONSTANT)

public:
    explicit RecordingStatus(QObject* parent = nullptr);

    QObject* viewModel() const;
    void setViewModel(QObject* viewModel);
    QObject* settings() const;
    void setSettings(QObject* settings);

    bool isPaused() const;
    bool isRecording() const;
    bool showsDeviceName() const;
    QString deviceName() const;
    QString elapsedText() const;
    QString stopShortcutText() const;

    Q_INVOKABLE void togglePauseResume();
    Q_INVOKABLE void stopRecording();

    // The same steps for a C++ caller (the floating panel).
    static void togglePauseResume(MeetingViewModel* viewModel);
    static void stopRecording(MeetingViewModel* viewModel);

signals:
    void viewModelChanged();
    void settingsChanged();
    void phaseChanged();
    void showsDeviceNameChanged();
    void deviceNameChanged();
    void elapsedChanged();

private:
    UserSettings* effectiveSettings() const;
    MeetingPhase phase() const;

    QPointer<MeetingViewModel> m_viewModel;
    QPointer<UserSettings> m_settings;
    QMetaObject::Connection m_settingsConnection;
    QList<QMetaObject::Connection> m_connections;
};
