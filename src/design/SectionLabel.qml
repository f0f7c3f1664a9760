import QtQuick
import Lirra.Design

// A small uppercase label (field labels, section headers): 12 px medium sans, capitals,
// 0.08 px tracking. Only the drawing is in capitals; the text and its accessible name keep
// their case. Every caller uses the tertiary text colour, the default here.
PlainText {
    font: Fonts.sectionLabel
    color: AdaptiveColors.textTertiary
}
