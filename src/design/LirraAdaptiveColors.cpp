/*
 * Holds the palette's eighteen members as one static table of named hex pairs, and turns a row
 * into a QColor for the stored scheme on each call. The Member enum indexes that table, so each
 * accessor reads its row by position. named finds a row by its name instead, and pick applies the
 * same dark-or-light choice to colours that are not in the table. Nothing is cached: every call
 * parses the hex text again.
 */
#include "LirraAdaptiveColors.h"

#include "design/Color.h"

namespace {
// This alpha is set on tint rows in the dark scheme only; light-scheme tints keep the opaque alpha
// that six-digit text gives.
constexpr double kDarkTintOpacity = 0.3;

// These values are row positions in entries(), so their order must match the table's; the
// accessors index by them and nothing compares names.
enum Member {
    kTextPrimary, kTextSecondary, kTextTertiary, kAccent, kBackground, kSurface, kCardBackground, kBorder,
    kGreen, kStatusGreen, kButtonFill, kRed, kAmber, kRedTint, kAmberTint, kGreenTint, kWarningTint,
    kTextOnBrightFill,
};
}  // namespace

// The size 18 appears here, in the header and in the enum's length. A new row must be added in the
// same position in all three.
const std::array<LirraAdaptiveColors::Entry, 18>& LirraAdaptiveColors::entries()
{
    // Readable in both schemes (WCAG AA: 4.5:1 for text, 3:1 for controls) against every
    // background the views put them on; tests/design/PaletteContrastTest checks each pair.
    // textTertiary was 6E6A62 / 8C8780 and the light accent D4A574: muted texts, placeholders
    // and the light accent read at 2.8 to 3.6:1 and 1.9 to 2.2:1.
    static const std::array<Entry, 18> table{{
        {"textPrimary", "F5F2EE", "1A1A1A", false},
        {"textSecondary", "A8A49C", "5C5850", false},
        {"textTertiary", "938E85", "69655F", false},
        {"accent", "E8B87A", "825628", false},
        {"background", "141413", "FAF8F5", false},
        {"surface", "1F1E1C", "F0EDE8", false},
        {"cardBackground", "28271F", "FFFFFF", false},
        {"border", "3A3730", "E2DDD6", false},
        {"green", "4ADE80", "1B4332", false},
        {"statusGreen", "4ADE80", "166534", false},
        {"buttonFill", "2D6A4F", "1B4332", false},
        {"red", "F87171", "991B1B", false},
        {"amber", "FBBF24", "92400E", false},
        {"redTint", "7F1D1D", "FEE2E2", true},
        {"amberTint", "78350F", "FEF3C7", true},
        {"greenTint", "14532D", "DCFCE7", true},
        {"warningTint", "78350F", "FEF3E2", true},
        // Text and symbols on an accent or red fill: those fills are light in the dark scheme,
        // where white on them read at 1.8:1 and 2.8:1.
        {"textOnBrightFill", "141413", "FFFFFF", false},
    }};
    return table;
}

QColor LirraAdaptiveColors::resolve(const Entry& e) const
{
    // Every scheme other than dark takes the light value.
    if (m_colorScheme != ColorScheme::dark)
        return Color::fromHex(QString::fromLatin1(e.light));
    QColor c = Color::fromHex(QString::fromLatin1(e.dark));
    // Only the alpha changes: redTint keeps its 7F1D1D colour and is drawn at 0.3 opacity.
    if (e.tint)
        c.setAlphaF(float(kDarkTintOpacity));
    return c;
}

QColor LirraAdaptiveColors::pick(QStringView darkHex, QStringView lightHex) const
{
    // The scheme rule is the same as resolve's, but no tint alpha is applied. An eight-digit
    // AARRGGBB text sets its own alpha.
    return Color::fromHex(m_colorScheme == ColorScheme::dark ? darkHex : lightHex);
}

QColor LirraAdaptiveColors::named(const QString& member) const
{
    // This is a linear, case-sensitive search of the 18 names. An unknown name falls through to a
    // default-constructed QColor, which is invalid.
    for (const Entry& e : entries())
        if (member == QLatin1StringView(e.name))
            return resolve(e);
    return {};
}

// Each accessor is one lookup by its enum position, followed by resolve.
QColor LirraAdaptiveColors::textPrimary() const { return resolve(entries()[kTextPrimary]); }
QColor LirraAdaptiveColors::textSecondary() const { return resolve(entries()[kTextSecondary]); }
QColor LirraAdaptiveColors::textTertiary() const { return resolve(entries()[kTextTertiary]); }
QColor LirraAdaptiveColors::accent() const { return resolve(entries()[kAccent]); }
QColor LirraAdaptiveColors::background() const { return resolve(entries()[kBackground]); }
QColor LirraAdaptiveColors::surface() const { return resolve(entries()[kSurface]); }
QColor LirraAdaptiveColors::cardBackground() const { return resolve(entries()[kCardBackground]); }
QColor LirraAdaptiveColors::border() const { return resolve(entries()[kBorder]); }
QColor LirraAdaptiveColors::green() const { return resolve(entries()[kGreen]); }
QColor LirraAdaptiveColors::statusGreen() const { return resolve(entries()[kStatusGreen]); }
QColor LirraAdaptiveColors::buttonFill() const { return resolve(entries()[kButtonFill]); }
QColor LirraAdaptiveColors::red() const { return resolve(entries()[kRed]); }
QColor LirraAdaptiveColors::amber() const { return resolve(entries()[kAmber]); }
QColor LirraAdaptiveColors::redTint() const { return resolve(entries()[kRedTint]); }
QColor LirraAdaptiveColors::amberTint() const { return resolve(entries()[kAmberTint]); }
QColor LirraAdaptiveColors::greenTint() const { return resolve(entries()[kGreenTint]); }
QColor LirraAdaptiveColors::warningTint() const { return resolve(entries()[kWarningTint]); }
QColor LirraAdaptiveColors::textOnBrightFill() const { return resolve(entries()[kTextOnBrightFill]); }
