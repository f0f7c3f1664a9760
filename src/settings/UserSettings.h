#pragma once

#include "design/ThemePreference.h"
#include "speech/AudioSourceSetting.h"
#include "speech/TranscriptionBackendSetting.h"

#include <QObject>
#include <QSettings>
#include <QVariantList>

// Every user setting and the pieces of interface state that survive a restart, each under
// its fixed key in the app's QSettings store. Nothing is written until a value is changed:
// while a key is absent (or holds a string that names no case) reads give the default.
// Readers look a value up when they need it; each key has its own change signal, which QML
// bindings and C++ observers follow. Main thread.
class UserSettings : public QObject {
    Q_OBJECT
    // Enumerations are exposed to QML as their stored strings.
    Q_PROPERTY(QString audioSource READ audioSourceString WRITE setAudioSourceString NOTIFY audioSourceChanged)
    Q_PROPERTY(QString transcriptionBackend READ transcriptionBackendString WRITE setTranscriptionBackendString NOTIFY transcriptionBackendChanged)
    Q_PROPERTY(int silenceTimeout READ silenceTimeout WRITE setSilenceTimeout NOTIFY silenceTimeoutChanged)
    Q_PROPERTY(bool showFloatingIndicator READ showFloatingIndicator WRITE setShowFloatingIndicator NOTIFY showFloatingIndicatorChanged)
    Q_PROPERTY(bool autoEnhanceAfterRecording READ autoEnhanceAfterRecording WRITE setAutoEnhanceAfterRecording NOTIFY autoEnhanceAfterRecordingChanged)
    Q_PROPERTY(bool autoStartRecording READ autoStartRecording WRITE setAutoStartRecording NOTIFY autoStartRecordingChanged)
    Q_PROPERTY(bool meetingNotifications READ meetingNotifications WRITE setMeetingNotifications NOTIFY meetingNotificationsChanged)
    Q_PROPERTY(int notificationLeadTime READ notificationLeadTime WRITE setNotificationLeadTime NOTIFY notificationLeadTimeChanged)
    Q_PROPERTY(bool autoCreateMeetings READ autoCreateMeetings WRITE setAutoCreateMeetings NOTIFY autoCreateMeetingsChanged)
    Q_PROPERTY(QString themePreference READ themePreferenceString WRITE setThemePreferenceString NOTIFY themePreferenceChanged)
    Q_PROPERTY(bool betaUpdatesEnabled READ betaUpdatesEnabled WRITE setBetaUpdatesEnabled NOTIFY betaUpdatesEnabledChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool welcomeBannerDismissed READ welcomeBannerDismissed WRITE setWelcomeBannerDismissed NOTIFY welcomeBannerDismissedChanged)
    Q_PROPERTY(bool hasRecordedMeeting READ hasRecordedMeeting WRITE setHasRecordedMeeting NOTIFY hasRecordedMeetingChanged)

public:
    // The process-wide settings object (created on first use, on the main thread).
    static UserSettings& shared();
    explicit UserSettings(QObject* parent = nullptr);

    // Keys
    static constexpr const char* kAudioSource = "audioSource";
    static constexpr const char* kTranscriptionBackend = "transcriptionBackend";
    static constexpr const char* kSilenceTimeout = "silenceTimeout";
    static constexpr const char* kShowFloatingIndicator = "showFloatingIndicator";
    static constexpr const char* kAutoEnhanceAfterRecording = "autoEnhanceAfterRecording";
    static constexpr const char* kAutoStartRecording = "autoStartRecording";
    static constexpr const char* kMeetingNotifications = "meetingNotifications";
    static constexpr const char* kNotificationLeadTime = "notificationLeadTime";
    static constexpr const char* kAutoCreateMeetings = "autoCreateMeetings";
    static constexpr const char* kThemePreference = "themePreference";
    static constexpr const char* kBetaUpdatesEnabled = "betaUpdatesEnabled";
    static constexpr const char* kHasCompletedOnboarding = "hasCompletedOnboarding";
    static constexpr const char* kWelcomeBannerDismissed = "welcomeBannerDismissed";
    // Set once a meeting of the user's own has been recorded (the sample meetings never are);
    // never set back, so the welcome banner stays away also after every meeting is deleted.
    static constexpr const char* kHasRecordedMeeting = "hasRecordedMeeting";

    AudioSourceSetting audioSource() const;
    void setAudioSource(AudioSourceSetting v);
    TranscriptionBackendSetting transcriptionBackend() const;
    void setTranscriptionBackend(TranscriptionBackendSetting v);
    ThemePreference themePreference() const;
    void setThemePreference(ThemePreference v);

    QString audioSourceString() const;
    void setAudioSourceString(const QString& v);
    QString transcriptionBackendString() const;
    void setTranscriptionBackendString(const QString& v);
    QString themePreferenceString() const;
    void setThemePreferenceString(const QString& v);

    int silenceTimeout() const;
    void setSilenceTimeout(int minutes);
    bool showFloatingIndicator() const;
    void setShowFloatingIndicator(bool v);
    bool autoEnhanceAfterRecording() const;
    void setAutoEnhanceAfterRecording(bool v);
    bool autoStartRecording() const;
    void setAutoStartRecording(bool v);
    bool meetingNotifications() const;
    void setMeetingNotifications(bool v);
    int notificationLeadTime() const;
    void setNotificationLeadTime(int minutes);
    bool autoCreateMeetings() const;
    void setAutoCreateMeetings(bool v);
    bool betaUpdatesEnabled() const;
    void setBetaUpdatesEnabled(bool v);
    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool v);
    bool welcomeBannerDismissed() const;
    void setWelcomeBannerDismissed(bool v);
    bool hasRecordedMeeting() const;
    void setHasRecordedMeeting(bool v);

    // Fixed option lists for the settings window, in display order: [{value, label}, ...].
    Q_INVOKABLE static QVariantList audioSourceOptions();
    Q_INVOKABLE static QVariantList transcriptionBackendOptions();
    Q_INVOKABLE static QVariantList silenceTimeoutOptions();
    Q_INVOKABLE static QVariantList notificationLeadTimeOptions();
    Q_INVOKABLE static QVariantList themeOptions();

    // Whether a key has been written (nothing is written at first launch).
    bool contains(const char* key) const;

signals:
    void audioSourceChanged();
    void transcriptionBackendChanged();
    void silenceTimeoutChanged();
    void showFloatingIndicatorChanged();
    void autoEnhanceAfterRecordingChanged();
    void autoStartRecordingChanged();
    void meetingNotificationsChanged();
    void notificationLeadTimeChanged();
    void autoCreateMeetingsChanged();
    void themePreferenceChanged();
    void betaUpdatesEnabledChanged();
    void hasCompletedOnboardingChanged();
    void welcomeBannerDismissedChanged();
    void hasRecordedMeetingChanged();

private:
    QVariant read(const char* key) const;
    bool readBool(const char* key, bool fallback) const;
    int readInt(const char* key, int fallback) const;
    QString readString(const char* key) const;
    // Writes and announces the change; a write of the stored value announces nothing.
    void write(const char* key, const QVariant& value, void (UserSettings::*changed)());

    mutable QSettings m_store;
};
