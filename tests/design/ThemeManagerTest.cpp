/*
 * Checks how `ThemeManager` combines a stored theme choice with a `SystemAppearance` to reach the
 * scheme in force, and how `AdaptiveColors` follows that scheme. The choice is read once, when the
 * manager is constructed, and only the exact texts "System", "Light" and "Dark" count. After that
 * it changes only in memory and is never written back. "System" defers to the desktop and follows
 * its `colorSchemeChanged` live; with no appearance at all, "System" means light. Tests plant raw
 * stored values first, and `TearDown` removes the key so that each test starts with nothing
 * stored.
 */
#include "design/AdaptiveColors.h"
#include "design/ThemeManager.h"
#include "platform/appearance/SystemAppearance.h"
#include "settings/UserSettings.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Lets a test choose the desktop scheme: `set` emits `colorSchemeChanged` the way a real desktop
// change would, while assigning `scheme` directly changes it silently.
class FakeAppearance : public SystemAppearance {
public:
    ColorScheme colorScheme() const override { return scheme; }
    void set(ColorScheme s)
    {
        scheme = s;
        emit colorSchemeChanged();
    }
    ColorScheme scheme = ColorScheme::light;
};

// Plants the stored text the way an earlier run (or a hand edit) left it.
void plantTheme(const QVariant& value)
{
    // Writes through `QSettings` itself rather than `UserSettings`, so values the app never writes
    // (wrong case, spaces, empty) can be planted; an invalid `QVariant` removes the key instead.
    QSettings raw(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes"));
    if (value.isValid())
        raw.setValue(QLatin1StringView(UserSettings::kThemePreference), value);
    else
        raw.remove(QLatin1StringView(UserSettings::kThemePreference));
    // Flushes to storage before the next `UserSettings` is constructed, so that object reads the
    // planted value.
    raw.sync();
}

class ThemeManagerTest : public testing::Test {
protected:
    void TearDown() override { plantTheme({}); }
    FakeAppearance desktop;
};

TEST_F(ThemeManagerTest, ReadsTheStoredChoiceExactlyAndElseFollowsTheSystem)
{
    struct Case {
        QVariant stored;
        ThemePreference expected;
    };
    // Matching is exact and case-sensitive with no trimming, so "dark", " Dark" and "" all fall
    // back to "System".
    const Case cases[] = {
        {QVariant(), ThemePreference::system},
        {QStringLiteral("System"), ThemePreference::system},
        {QStringLiteral("Light"), ThemePreference::light},
        {QStringLiteral("Dark"), ThemePreference::dark},
        {QStringLiteral("dark"), ThemePreference::system},
        {QStringLiteral("light"), ThemePreference::system},
        {QStringLiteral(" Dark"), ThemePreference::system},
        {QStringLiteral(""), ThemePreference::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        plantTheme(c.stored);
        UserSettings settings;
        // The desktop is set to dark silently, before construction, so that "System" (dark) and
        // "Light" give different results.
        desktop.scheme = ColorScheme::dark;
        ThemeManager manager(settings, &desktop);
        EXPECT_EQ(manager.preference(), c.expected);
        // "System" hands the choice to the desktop, which is dark here.
        EXPECT_EQ(manager.effectiveColorScheme(), c.expected == ThemePreference::light ? ColorScheme::light : ColorScheme::dark);
    }
}

TEST_F(ThemeManagerTest, ReadsTheSettingOnceAndNeverWritesIt)
{
    UserSettings settings;
    ThemeManager manager(settings, &desktop);
    // A write made after construction leaves the manager at "System", which shows the setting was
    // read only once.
    settings.setThemePreference(ThemePreference::dark);
    EXPECT_EQ(manager.preference(), ThemePreference::system);

    // With the key removed, the `contains` check below shows that neither setter wrote anything
    // back.
    plantTheme({});
    manager.setPreference(ThemePreference::light);
    manager.setPreferenceName(QStringLiteral("Dark"));
    EXPECT_EQ(manager.preference(), ThemePreference::dark);
    EXPECT_FALSE(settings.contains(UserSettings::kThemePreference));
}

TEST_F(ThemeManagerTest, PublishesThePreferredSchemeOfEachChoice)
{
    UserSettings settings;
    ThemeManager manager(settings, &desktop);
    QSignalSpy preference(&manager, &ThemeManager::preferenceChanged);

    // Under "System", there is no fixed scheme: the optional is empty and the name is an empty
    // string.
    EXPECT_FALSE(manager.colorScheme().has_value());
    EXPECT_EQ(manager.colorSchemeName(), QString());
    manager.setPreference(ThemePreference::dark);
    EXPECT_EQ(manager.colorScheme(), ColorScheme::dark);
    EXPECT_EQ(manager.colorSchemeName(), QStringLiteral("dark"));
    manager.setPreferenceName(QStringLiteral("Light"));
    EXPECT_EQ(manager.colorSchemeName(), QStringLiteral("light"));
    // The `preference` property gives the raw choice name, capitalised, as stored.
    EXPECT_EQ(manager.property("preference").toString(), QStringLiteral("Light"));
    // Only the exact raw values are choices; a write of the choice in force is no change.
    manager.setPreferenceName(QStringLiteral("dark"));
    manager.setPreference(ThemePreference::light);
    EXPECT_EQ(manager.preference(), ThemePreference::light);
    // The 2 changes are dark and then "Light"; lowercase "dark" is ignored, and setting light
    // again changes nothing.
    EXPECT_EQ(preference.count(), 2);
}

TEST_F(ThemeManagerTest, SystemFollowsTheDesktopLiveAndFixedChoicesIgnoreIt)
{
    UserSettings settings;
    ThemeManager manager(settings, &desktop);
    QSignalSpy effective(&manager, &ThemeManager::effectiveColorSchemeChanged);
    EXPECT_FALSE(manager.isDark());

    desktop.set(ColorScheme::dark);
    EXPECT_TRUE(manager.isDark());
    // Under "System", a desktop change to dark is one change of the scheme in force.
    EXPECT_EQ(effective.count(), 1);

    manager.setPreference(ThemePreference::light);
    EXPECT_FALSE(manager.isDark());
    desktop.set(ColorScheme::light);
    desktop.set(ColorScheme::dark);
    EXPECT_FALSE(manager.isDark());
    // The second change came from switching to light at the line above; desktop flips made under a
    // fixed choice emit nothing.
    EXPECT_EQ(effective.count(), 2);

    // Back to "System" while the desktop is dark: dark at once.
    manager.setPreference(ThemePreference::system);
    EXPECT_TRUE(manager.isDark());
    manager.setPreference(ThemePreference::dark);
    // The changes so far: desktop to dark, the choice of light, and back to "System" while dark; a
    // fixed dark then changes nothing.
    EXPECT_EQ(effective.count(), 3);  // dark to dark is no change
    desktop.set(ColorScheme::light);
    EXPECT_TRUE(manager.isDark());
}

TEST_F(ThemeManagerTest, WithoutADesktopAppearanceSystemIsLight)
{
    plantTheme(QStringLiteral("System"));
    UserSettings settings;
    // With no desktop appearance (`nullptr`), "System" has nothing to follow and resolves to
    // light.
    ThemeManager manager(settings, nullptr);
    EXPECT_EQ(manager.effectiveColorScheme(), ColorScheme::light);
}

TEST_F(ThemeManagerTest, PaletteFollowsTheSchemeInForce)
{
    UserSettings settings;
    ThemeManager manager(settings, &desktop);
    AdaptiveColors palette(&manager);
    // The palette emits `changed` once per change of the scheme in force, whether the desktop or
    // the choice caused it.
    QSignalSpy changed(&palette, &AdaptiveColors::changed);
    EXPECT_EQ(palette.textPrimary(), QColor(0x1A, 0x1A, 0x1A));

    desktop.set(ColorScheme::dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(palette.isDark());
    EXPECT_EQ(palette.textPrimary(), QColor(0xF5, 0xF2, 0xEE));
    // Reads go through the property system, the way QML reads them; the dark red tint carries an
    // alpha of 0.3.
    EXPECT_NEAR(palette.property("redTint").value<QColor>().alphaF(), 0.3, 1e-4);

    manager.setPreference(ThemePreference::light);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(palette.property("background").value<QColor>(), QColor(0xFA, 0xF8, 0xF5));
}

TEST(AdaptiveColors, WithoutAThemeIsTheLightPalette)
{
    // A palette without a theme manager (`nullptr`) gives the light colours.
    AdaptiveColors palette(nullptr);
    EXPECT_FALSE(palette.isDark());
    EXPECT_EQ(palette.surface(), QColor(0xF0, 0xED, 0xE8));
}

}  // namespace
