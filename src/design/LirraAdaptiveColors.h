#pragma once

#include "design/ColorScheme.h"

#include <QColor>
#include <QString>

#include <array>

// The app's palette for one colour scheme. It stores only the scheme: each member is the
// dark value in the dark scheme and the light value in any other, parsed with Color::fromHex.
// The four tints are drawn at 0.3 opacity in the dark scheme and opaque in the light one.
class LirraAdaptiveColors {
public:
    struct Entry {
        const char* name;  // the member's name, as QML reads it
        const char* dark;
        const char* light;
        bool tint;
    };
    // Every member in declaration order.
    static const std::array<Entry, 18>& entries();

    explicit LirraAdaptiveColors(ColorScheme scheme = ColorScheme::light) : m_colorScheme(scheme) {}

    ColorScheme colorScheme() const { return m_colorScheme; }

    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textTertiary() const;
    QColor accent() const;
    QColor background() const;
    QColor surface() const;
    QColor cardBackground() const;
    QColor border() const;
    QColor green() const;
    QColor statusGreen() const;
    QColor buttonFill() const;
    QColor red() const;
    QColor amber() const;
    QColor redTint() const;
    QColor amberTint() const;
    QColor greenTint() const;
    QColor warningTint() const;
    QColor textOnBrightFill() const;

    // A member by name (an invalid colour for an unknown name).
    QColor named(const QString& member) const;
    // A colour that is no palette member, given by its two values (dark first).
    QColor pick(QStringView darkHex, QStringView lightHex) const;

private:
    QColor resolve(const Entry& e) const;
    ColorScheme m_colorScheme;
};
