/*
 * Checks how UserSettings reads and writes the persistent store: what an empty store reads as, how
 * stored strings map to enum values, which writes persist and send signals, and the option lists
 * in their display order. The plant helper writes to the store directly through QSettings under
 * the same organisation and application names. A UserSettings built after planting therefore reads
 * the planted value, which is why each check of a new value builds a fresh instance.
 */
#include "settings/UserSettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Plants a raw value the way another version of the app (or a hand edit) could have left it.
void plant(const char* key, const QVariant& value)
{
    QSettings raw(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes"));
    raw.setValue(QLatin1StringView(key), value);
    // sync flushes the write to permanent storage, so a UserSettings opened right afterwards reads
    // the planted value.
    raw.sync();
}
}  // namespace

TEST(UserSettings, FreshInstallReadsDefaultsAndWritesNothing)
{
    UserSettings s;
    EXPECT_EQ(s.audioSource(), AudioSourceSetting::systemAndMic);
    EXPECT_EQ(s.transcriptionBackend(), TranscriptionBackendSetting::automatic);
    EXPECT_EQ(s.silenceTimeout(), 10);
    EXPECT_FALSE(s.showFloatingIndicator());
    EXPECT_FALSE(s.autoEnhanceAfterRecording());
    EXPECT_FALSE(s.autoStartRecording());
    EXPECT_TRUE(s.meetingNotifications());
    EXPECT_EQ(s.notificationLeadTime(), 1);
    EXPECT_FALSE(s.autoCreateMeetings());
    EXPECT_EQ(s.themePreference(), ThemePreference::system);
    EXPECT_FALSE(s.betaUpdatesEnabled());
    EXPECT_FALSE(s.hasCompletedOnboarding());
    EXPECT_FALSE(s.welcomeBannerDismissed());
    // Only these four keys are checked; their absence shows that reading a default through the
    // getters above stored nothing.
    for (const char* key : {UserSettings::kAudioSource, UserSettings::kMeetingNotifications, UserSettings::kThemePreference, UserSettings::kSilenceTimeout})
        EXPECT_FALSE(s.contains(key)) << key;
}

TEST(UserSettings, UnknownStoredStringsReadAsTheDefault)
{
    // These strings match no option; "dark" fails while "Dark" is accepted further down, so the
    // matching is case-sensitive.
    plant(UserSettings::kAudioSource, "both");
    plant(UserSettings::kTranscriptionBackend, "Whisper");
    plant(UserSettings::kThemePreference, "dark");
    UserSettings s;
    EXPECT_EQ(s.audioSource(), AudioSourceSetting::systemAndMic);
    EXPECT_EQ(s.transcriptionBackend(), TranscriptionBackendSetting::automatic);
    // The string getter of a fallen-back value gives the default's stored spelling, "System", not
    // the planted string.
    EXPECT_EQ(s.themePreferenceString(), "System");
    plant(UserSettings::kAudioSource, "micOnly");
    plant(UserSettings::kThemePreference, "Dark");
    // A new instance reads the replanted, correctly spelled values.
    UserSettings again;
    EXPECT_EQ(again.audioSource(), AudioSourceSetting::micOnly);
    EXPECT_EQ(again.themePreference(), ThemePreference::dark);
}

TEST(UserSettings, WritesPersistAndAnnounceEachKeyOnce)
{
    UserSettings s;
    QSignalSpy source(&s, &UserSettings::audioSourceChanged);
    QSignalSpy lead(&s, &UserSettings::notificationLeadTimeChanged);
    QSignalSpy notifications(&s, &UserSettings::meetingNotificationsChanged);
    s.setAudioSource(AudioSourceSetting::systemOnly);
    s.setAudioSource(AudioSourceSetting::systemOnly);  // same value: no second signal
    s.setNotificationLeadTime(5);
    s.setMeetingNotifications(false);                  // hides the picker, keeps its value
    s.setAudioSourceString("nonsense");                // ignored
    // A count of 1 for the audio source shows that neither the repeated identical value nor the
    // unknown string sent a signal.
    EXPECT_EQ(source.count(), 1);
    EXPECT_EQ(lead.count(), 1);
    EXPECT_EQ(notifications.count(), 1);

    // A second instance proves the writes reached the store; the silence timeout was never set, so
    // its key stays absent.
    UserSettings reopened;
    EXPECT_EQ(reopened.audioSourceString(), "systemOnly");
    EXPECT_EQ(reopened.notificationLeadTime(), 5);
    EXPECT_FALSE(reopened.meetingNotifications());
    EXPECT_FALSE(reopened.contains(UserSettings::kSilenceTimeout));
}

TEST(UserSettings, OptionListsInDisplayOrder)
{
    // Collects each option map's "label" entry in list order, so the comparisons below check both
    // the wording and the order.
    const auto labels = [](const QVariantList& list) {
        QStringList out;
        for (const QVariant& v : list)
            out << v.toMap().value("label").toString();
        return out;
    };
    EXPECT_EQ(labels(UserSettings::audioSourceOptions()), (QStringList{"System Audio + Mic", "System Audio Only", "Mic Only"}));
    EXPECT_EQ(labels(UserSettings::silenceTimeoutOptions()), (QStringList{"Off", "5 minutes", "10 minutes", "15 minutes"}));
    EXPECT_EQ(labels(UserSettings::notificationLeadTimeOptions()), (QStringList{"1 minute before", "2 minutes before", "5 minutes before"}));
    EXPECT_EQ(labels(UserSettings::themeOptions()), (QStringList{"System", "Light", "Dark"}));
    EXPECT_EQ(UserSettings::transcriptionBackendOptions().at(0).toMap().value("label").toString(), "Automatic");
    // The "Off" silence timeout option carries the value 0.
    EXPECT_EQ(UserSettings::silenceTimeoutOptions().at(0).toMap().value("value").toInt(), 0);
}
