#pragma once

#include "design/LirraAdaptiveColors.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class ThemeManager;

// The palette every view reads (`AdaptiveColors.textPrimary`): LirraAdaptiveColors for the
// scheme in force, rebuilt when ThemeManager's scheme changes, so every binding redraws at
// once. All windows share one scheme (each applies ThemeManager's), so one palette serves
// them all; with no manager it is the light palette.
class AdaptiveColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor statusGreen READ statusGreen NOTIFY changed)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber NOTIFY changed)
    Q_PROPERTY(QColor redTint READ redTint NOTIFY changed)
    Q_PROPERTY(QColor amberTint READ amberTint NOTIFY changed)
    Q_PROPERTY(QColor greenTint READ greenTint NOTIFY changed)
    Q_PROPERTY(QColor warningTint READ warningTint NOTIFY changed)
    Q_PROPERTY(QColor textOnBrightFill READ textOnBrightFill NOTIFY changed)
    // White: the one fixed colour, for text on filled buttons.
    Q_PROPERTY(QColor white READ white CONSTANT)

public:
    explicit AdaptiveColors(ThemeManager* theme, QObject* parent = nullptr);
    static AdaptiveColors* create(QQmlEngine*, QJSEngine*);

    const LirraAdaptiveColors& palette() const { return m_palette; }
    bool isDark() const { return m_palette.colorScheme() == ColorScheme::dark; }

    QColor textPrimary() const { return m_palette.textPrimary(); }
    QColor textSecondary() const { return m_palette.textSecondary(); }
    QColor textTertiary() const { return m_palette.textTertiary(); }
    QColor accent() const { return m_palette.accent(); }
    QColor background() const { return m_palette.background(); }
    QColor surface() const { return m_palette.surface(); }
    QColor cardBackground() const { return m_palette.cardBackground(); }
    QColor border() const { return m_palette.border(); }
    QColor green() const { return m_palette.green(); }
    QColor statusGreen() const { return m_palette.statusGreen(); }
    QColor buttonFill() const { return m_palette.buttonFill(); }
    QColor red() const { return m_palette.red(); }
    QColor amber() const { return m_palette.amber(); }
    QColor redTint() const { return m_palette.redTint(); }
    QColor amberTint() const { return m_palette.amberTint(); }
    QColor greenTint() const { return m_palette.greenTint(); }
    QColor warningTint() const { return m_palette.warningTint(); }
    QColor textOnBrightFill() const { return m_palette.textOnBrightFill(); }
    QColor white() const { return QColor(Qt::white); }

    // A palette member by name ("redTint"), for views that choose a member from data.
    // Bindings that call these should also read `dark` so that they re-run on a change:
    //   color: AdaptiveColors.dark, AdaptiveColors.named(role)
    Q_INVOKABLE QColor named(const QString& member) const { return m_palette.named(member); }
    // A colour that is no palette member, given by its dark and light hex values.
    Q_INVOKABLE QColor pick(const QString& darkHex, const QString& lightHex) const { return m_palette.pick(darkHex, lightHex); }
    Q_INVOKABLE static QColor fromHex(const QString& text);

signals:
    void changed();

private:
    void follow();

    QPointer<ThemeManager> m_theme;
    LirraAdaptiveColors m_palette;
};
