/*
 * Persists the app's preferences in a QSettings store and exposes each as a typed getter, a setter
 * that emits its own change signal, and, for choices, a list of value and label maps. Getters go
 * through read() and fall back to a default on a missing or unparsable entry. Setters go through
 * write(), which skips unchanged values, syncs to disk at once and then emits. Enum settings are
 * stored as strings, so each has a string getter and setter beside the typed pair.
 */
#include "UserSettings.h"

#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariantMap>

namespace {
// One entry of an options list: the stored value under "value" and the display text under "label".
QVariantMap option(const QVariant& value, const QString& label)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}
}  // namespace

UserSettings& UserSettings::shared()
{
    // Created once on the first call (the static's initialisation is thread-safe) and parented to
    // the application object when one exists, so Qt deletes it with that object.
    static UserSettings* instance = new UserSettings(QCoreApplication::instance());
    return *instance;
}

UserSettings::UserSettings(QObject* parent)
    : QObject(parent), m_store(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes"))
{
    // Readable by the user alone, whatever the umask: QSettings keeps the mode it finds.
    QString error;
    // A failure to restrict the file is only logged; the settings still load and save.
    if (!AppPaths::makeSettingsFilePrivate(m_store.fileName(), &error))
        qWarning().noquote() << error;
}

// Keys are passed as Latin-1 literals; a missing key gives an invalid QVariant, which the typed
// readers turn into their fallback.
QVariant UserSettings::read(const char* key) const { return m_store.value(QLatin1StringView(key)); }

bool UserSettings::contains(const char* key) const { return m_store.contains(QLatin1StringView(key)); }

bool UserSettings::readBool(const char* key, bool fallback) const
{
    const QVariant v = read(key);
    if (!v.isValid())
        return fallback;
    // The INI store gives back text; only its own spellings count.
    if (v.typeId() == QMetaType::QString) {
        // Example: a hand-edited "1" or "yes" matches neither spelling and yields the fallback,
        // not true.
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
        return fallback;
    }
    // Any non-string value is converted by QVariant::toBool().
    return v.toBool();
}

int UserSettings::readInt(const char* key, int fallback) const
{
    bool ok = false;
    // Both a missing key and text that is not an integer leave ok false, so the fallback wins; "7"
    // gives 7.
    const int n = read(key).toInt(&ok);
    return ok ? n : fallback;
}

QString UserSettings::readString(const char* key) const
{
    const QVariant v = read(key);
    return v.isValid() ? v.toString() : QString();
}

void UserSettings::write(const char* key, const QVariant& value, void (UserSettings::*changed)())
{
    // Values are compared as text, so writing true over a stored "true" changes nothing and emits
    // nothing. A key absent so far is always written, even when it equals the getter's default.
    if (contains(key) && read(key).toString() == value.toString())
        return;
    m_store.setValue(QLatin1StringView(key), value);
    // Flushed before the signal, so the file already holds the value when listeners react.
    m_store.sync();
    emit(this->*changed)();
}

AudioSourceSetting UserSettings::audioSource() const
{
    // An empty or unknown stored string falls back to the setting's default.
    return AudioSourceSettings::fromString(readString(kAudioSource)).value_or(AudioSourceSettings::defaultValue);
}
void UserSettings::setAudioSource(AudioSourceSetting v) { write(kAudioSource, AudioSourceSettings::toString(v), &UserSettings::audioSourceChanged); }
QString UserSettings::audioSourceString() const { return AudioSourceSettings::toString(audioSource()); }
void UserSettings::setAudioSourceString(const QString& v)
{
    // Unknown strings are ignored: nothing is written and no signal is emitted.
    if (const auto s = AudioSourceSettings::fromString(v))
        setAudioSource(*s);
}

TranscriptionBackendSetting UserSettings::transcriptionBackend() const
{
    return TranscriptionBackendSettings::fromString(readString(kTranscriptionBackend)).value_or(TranscriptionBackendSettings::defaultValue);
}
void UserSettings::setTranscriptionBackend(TranscriptionBackendSetting v)
{
    write(kTranscriptionBackend, TranscriptionBackendSettings::toString(v), &UserSettings::transcriptionBackendChanged);
}
QString UserSettings::transcriptionBackendString() const { return TranscriptionBackendSettings::toString(transcriptionBackend()); }
void UserSettings::setTranscriptionBackendString(const QString& v)
{
    if (const auto s = TranscriptionBackendSettings::fromString(v))
        setTranscriptionBackend(*s);
}

ThemePreference UserSettings::themePreference() const
{
    // Here the fallback is the system theme rather than a defaultValue constant.
    return ThemePreferences::fromString(readString(kThemePreference)).value_or(ThemePreference::system);
}
void UserSettings::setThemePreference(ThemePreference v) { write(kThemePreference, ThemePreferences::toString(v), &UserSettings::themePreferenceChanged); }
QString UserSettings::themePreferenceString() const { return ThemePreferences::toString(themePreference()); }
void UserSettings::setThemePreferenceString(const QString& v)
{
    if (const auto s = ThemePreferences::fromString(v))
        setThemePreference(*s);
}

// Minutes, per the option labels below; the default 10 and 0 (Off) are among them.
int UserSettings::silenceTimeout() const { return readInt(kSilenceTimeout, 10); }
void UserSettings::setSilenceTimeout(int m) { write(kSilenceTimeout, m, &UserSettings::silenceTimeoutChanged); }
bool UserSettings::showFloatingIndicator() const { return readBool(kShowFloatingIndicator, false); }
void UserSettings::setShowFloatingIndicator(bool v) { write(kShowFloatingIndicator, v, &UserSettings::showFloatingIndicatorChanged); }
bool UserSettings::autoEnhanceAfterRecording() const { return readBool(kAutoEnhanceAfterRecording, false); }
void UserSettings::setAutoEnhanceAfterRecording(bool v) { write(kAutoEnhanceAfterRecording, v, &UserSettings::autoEnhanceAfterRecordingChanged); }
bool UserSettings::autoStartRecording() const { return readBool(kAutoStartRecording, false); }
void UserSettings::setAutoStartRecording(bool v) { write(kAutoStartRecording, v, &UserSettings::autoStartRecordingChanged); }
// The only boolean here that defaults to true.
bool UserSettings::meetingNotifications() const { return readBool(kMeetingNotifications, true); }
void UserSettings::setMeetingNotifications(bool v) { write(kMeetingNotifications, v, &UserSettings::meetingNotificationsChanged); }
// Minutes before a meeting; the default 1 matches the first lead-time option.
int UserSettings::notificationLeadTime() const { return readInt(kNotificationLeadTime, 1); }
void UserSettings::setNotificationLeadTime(int m) { write(kNotificationLeadTime, m, &UserSettings::notificationLeadTimeChanged); }
bool UserSettings::autoCreateMeetings() const { return readBool(kAutoCreateMeetings, false); }
void UserSettings::setAutoCreateMeetings(bool v) { write(kAutoCreateMeetings, v, &UserSettings::autoCreateMeetingsChanged); }
bool UserSettings::betaUpdatesEnabled() const { return readBool(kBetaUpdatesEnabled, false); }
void UserSettings::setBetaUpdatesEnabled(bool v) { write(kBetaUpdatesEnabled, v, &UserSettings::betaUpdatesEnabledChanged); }
bool UserSettings::hasCompletedOnboarding() const { return readBool(kHasCompletedOnboarding, false); }
void UserSettings::setHasCompletedOnboarding(bool v) { write(kHasCompletedOnboarding, v, &UserSettings::hasCompletedOnboardingChanged); }
bool UserSettings::welcomeBannerDismissed() const { return readBool(kWelcomeBannerDismissed, false); }
void UserSettings::setWelcomeBannerDismissed(bool v) { write(kWelcomeBannerDismissed, v, &UserSettings::welcomeBannerDismissedChanged); }
bool UserSettings::hasRecordedMeeting() const { return readBool(kHasRecordedMeeting, false); }
void UserSettings::setHasRecordedMeeting(bool v) { write(kHasRecordedMeeting, v, &UserSettings::hasRecordedMeetingChanged); }

QVariantList UserSettings::audioSourceOptions()
{
    QVariantList out;
    // One entry per case, in allCases order, with the stored string as value.
    for (AudioSourceSetting s : AudioSourceSettings::allCases)
        out << option(AudioSourceSettings::toString(s), AudioSourceSettings::label(s));
    return out;
}

QVariantList UserSettings::transcriptionBackendOptions()
{
    QVariantList out;
    for (TranscriptionBackendSetting s : TranscriptionBackendSettings::allCases)
        out << option(TranscriptionBackendSettings::toString(s), TranscriptionBackendSettings::label(s));
    return out;
}

QVariantList UserSettings::silenceTimeoutOptions()
{
    // Values are whole minutes; 0 is stored for Off.
    return {option(0, tr("Off")), option(5, tr("5 minutes")), option(10, tr("10 minutes")), option(15, tr("15 minutes"))};
}

QVariantList UserSettings::notificationLeadTimeOptions()
{
    return {option(1, tr("1 minute before")), option(2, tr("2 minutes before")), option(5, tr("5 minutes before"))};
}

QVariantList UserSettings::themeOptions()
{
    QVariantList out;
    for (ThemePreference t : ThemePreferences::allCases)
        out << option(ThemePreferences::toString(t), tr(ThemePreferences::toString(t).toUtf8().constData()));
    return out;
}
