/*
 * Keeps one palette that matches ThemeManager's effective scheme. The constructor builds it, and
 * each scheme signal rebuilds it and emits changed only when the scheme really differs.
 */
#include "AdaptiveColors.h"

#include "design/Color.h"
#include "design/ThemeManager.h"

#include <QJSEngine>

AdaptiveColors::AdaptiveColors(ThemeManager* theme, QObject* parent) : QObject(parent), m_theme(theme)
{
    if (theme)
        connect(theme, &ThemeManager::effectiveColorSchemeChanged, this, &AdaptiveColors::follow);
    follow();
}

AdaptiveColors* AdaptiveColors::create(QQmlEngine*, QJSEngine*)
{
    // One per engine, owned by it; it only mirrors the shared ThemeManager.
    return new AdaptiveColors(&ThemeManager::shared());
}

QColor AdaptiveColors::fromHex(const QString& text)
{
    return Color::fromHex(text);
}

void AdaptiveColors::follow()
{
    // Once the ThemeManager is destroyed the QPointer is null, so the palette falls back to light.
    const ColorScheme scheme = m_theme ? m_theme->effectiveColorScheme() : ColorScheme::light;
    // A repeated signal with the same scheme neither rebuilds nor redraws.
    if (scheme == m_palette.colorScheme())
        return;
    m_palette = LirraAdaptiveColors(scheme);
    emit changed();
}
