/*
 * Implements the WCAG 2 measures declared in the header. channel linearises one sRGB component,
 * luminance weights the three linear components, and ratio compares two luminances; required picks
 * a threshold from a text's size and weight.
 */
#include "Contrast.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace contrast {

namespace {
double channel(double c)
{
    // The sRGB transfer curve is linear below 0.04045; above it, 0.5 gives (0.555 / 1.055)^2.4,
    // about 0.214.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

double luminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 added to both sides keeps black from dividing by zero: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& under)
{
    const QColor t = top.toRgb(), u = under.toRgb();
    const double a = t.alphaF();
    // The three-argument fromRgbF leaves alpha at 1, so the blend comes back opaque.
    return QColor::fromRgbF(float(t.redF() * a + u.redF() * (1 - a)), float(t.greenF() * a + u.greenF() * (1 - a)),
                            float(t.blueF() * a + u.blueF() * (1 - a)));
}

bool isLargeText(double pixelSize, int weight)
{
    return pixelSize >= 24.0 || (pixelSize >= 18.66 && weight >= QFont::Bold);
}

bool isThinText(double pixelSize, int weight)
{
    // Large text is never thin, whatever its weight, which is why required tests large first.
    return weight < QFont::Normal && !isLargeText(pixelSize, weight);
}

double required(double pixelSize, int weight)
{
    if (isLargeText(pixelSize, weight))
        return kLargeText;
    return isThinText(pixelSize, weight) ? kThinText : kText;
}

}  // namespace contrast
