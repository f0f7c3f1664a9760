/*
 * Holds the theme preference and derives the colour scheme in force from it. The constructor reads
 * the stored preference and computes the first effective scheme; later changes come through
 * setPreference or, under the system preference, from the desktop appearance's signal. Both paths
 * end in updateEffective, which signals only when the drawn scheme really changes.
 */
#include "ThemeManager.h"

#include "platform/appearance/PortalAppearance.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

ThemeManager::ThemeManager(UserSettings& settings, SystemAppearance* appearance, QObject* parent)
    : QObject(parent), m_preference(settings.themePreference()), m_appearance(appearance)
{
    // Without an appearance object no desktop changes arrive, and the system preference stays
    // light.
    if (appearance)
        connect(appearance, &SystemAppearance::colorSchemeChanged, this, &ThemeManager::updateEffective);
    // Computed after m_preference and m_appearance are set, since it reads both.
    m_effective = effectiveColorScheme();
}

ThemeManager& ThemeManager::shared()
{
    // Parented to the application so both die with it, in the right order.
    static ThemeManager* instance = [] {
        // Both are children of the application object, so they are destroyed with it.
        auto* appearance = new PortalAppearance(QCoreApplication::instance());
        return new ThemeManager(UserSettings::shared(), appearance, QCoreApplication::instance());
    }();
    return *instance;
}

ThemeManager* ThemeManager::create(QQmlEngine*, QJSEngine*)
{
    ThemeManager* m = &shared();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

void ThemeManager::setPreference(ThemePreference p)
{
    if (p == m_preference)
        return;
    m_preference = p;
    emit preferenceChanged();
    // The drawn scheme may stay as it was, e.g. switching from System to Light while the desktop
    // is light; updateEffective then emits nothing.
    updateEffective();
}

QString ThemeManager::preferenceName() const
{
    return ThemePreferences::toString(m_preference);
}

void ThemeManager::setPreferenceName(const QString& name)
{
    // A name fromString does not recognise leaves the preference unchanged.
    if (const auto p = ThemePreferences::fromString(name))
        setPreference(*p);
}

std::optional<ColorScheme> ThemeManager::colorScheme() const
{
    switch (m_preference) {
    case ThemePreference::light: return ColorScheme::light;
    case ThemePreference::dark: return ColorScheme::dark;
    case ThemePreference::system: break;
    }
    return std::nullopt;
}

QString ThemeManager::colorSchemeName() const
{
    const auto s = colorScheme();
    if (!s)
        return {};
    return *s == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

ColorScheme ThemeManager::effectiveColorScheme() const
{
    if (const auto s = colorScheme())
        return *s;
    // Under the system preference, the desktop decides, or light without an appearance object.
    return m_appearance ? m_appearance->colorScheme() : ColorScheme::light;
}

void ThemeManager::updateEffective()
{
    const ColorScheme now = effectiveColorScheme();
    if (now == m_effective)
        return;
    m_effective = now;
    emit effectiveColorSchemeChanged();
}
