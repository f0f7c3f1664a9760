#pragma once

#include <QColor>

// WCAG 2 contrast between colours, for checking that what the views draw can be read: 4.5:1
// for text, 3:1 for large text and for the parts of a control that show what it is and its
// state. Thin text asks for more (below).
namespace contrast {

inline constexpr double kText = 4.5;
inline constexpr double kLargeText = 3.0;
inline constexpr double kControl = 3.0;
// Text in a light face (weight under normal) and not large: its strokes are narrower than a
// pixel, and smoothing draws them paler than their colour. Measured on screen, the 12 px light
// timestamps in a colour of 5:1 read at 3.1 to 3.5:1; a colour of 7:1 keeps them above 4.5:1.
inline constexpr double kThinText = 7.0;

// The relative luminance of an sRGB colour (its alpha ignored), 0 for black to 1 for white.
double luminance(const QColor& color);
// The contrast ratio of two opaque colours, 1 to 21, whichever is lighter.
double ratio(const QColor& a, const QColor& b);
// `top` drawn with its alpha over `under` (which is taken as opaque).
QColor over(const QColor& top, const QColor& under);
// WCAG's large text: 18 pt (24 px) and more, or 14 pt (18.66 px) and more in bold.
bool isLargeText(double pixelSize, int weight);
// Text in a face lighter than normal that is not large.
bool isThinText(double pixelSize, int weight);
// The contrast a text needs: 3:1 when it is large, 7:1 when it is thin, 4.5:1 otherwise.
double required(double pixelSize, int weight);

}  // namespace contrast
