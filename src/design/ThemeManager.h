#pragma once

#include "platform/appearance/ColorScheme.h"
#include "design/ThemePreference.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;
class SystemAppearance;
class UserSettings;

// The user's theme choice and the colour scheme it puts in force. One instance serves the
// process (shared()); it reads "themePreference" once, when created, and never writes it:
// the settings window's appearance control sets `preference`, then stores the choice.
// While the choice is "System" the scheme follows the desktop's appearance, live.
class ThemeManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "System", "Light" or "Dark"; a write of any other text is ignored.
    Q_PROPERTY(QString preference READ preferenceName WRITE setPreferenceName NOTIFY preferenceChanged)
    // The preferred scheme every window applies: "" (follow the desktop), "light" or "dark".
    Q_PROPERTY(QString colorScheme READ colorSchemeName NOTIFY preferenceChanged)
    // The scheme actually drawn: the preferred one, or the desktop's while there is none.
    Q_PROPERTY(bool dark READ isDark NOTIFY effectiveColorSchemeChanged)

public:
    // Reads the stored choice from `settings` now; `appearance` is the desktop's appearance
    // (not owned; null means light).
    ThemeManager(UserSettings& settings, SystemAppearance* appearance, QObject* parent = nullptr);

    // The process-wide manager, created on first use with the real settings and portal.
    static ThemeManager& shared();
    static ThemeManager* create(QQmlEngine*, QJSEngine*);

    ThemePreference preference() const { return m_preference; }
    void setPreference(ThemePreference p);
    QString preferenceName() const;
    void setPreferenceName(const QString& name);

    // No value for "System" (the desktop decides), else the chosen scheme.
    std::optional<ColorScheme> colorScheme() const;
    QString colorSchemeName() const;
    ColorScheme effectiveColorScheme() const;
    bool isDark() const { return effectiveColorScheme() == ColorScheme::dark; }

signals:
    void preferenceChanged();
    void effectiveColorSchemeChanged();

private:
    void updateEffective();

    ThemePreference m_preference = ThemePreference::system;
    QPointer<SystemAppearance> m_appearance;
    ColorScheme m_effective = ColorScheme::light;
};
