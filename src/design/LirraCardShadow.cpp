/*
 * Draws a card's soft shadow as an image. For each layer of the scheme, it fills the card's
 * rounded rectangle, offset by the layer's dx and dy, into an alpha mask. It then blurs the mask,
 * tints it black at the layer's opacity and stacks it over the earlier layers. The image spans the
 * card plus kMargin on every side. The Qt Quick item renders it on every paint, taking the card as
 * its own size less the margins.
 */
#include "LirraCardShadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace {

// One pass of a box blur over an 8-bit alpha image, along rows or columns.
void boxBlur(QImage& img, int radius, bool horizontal)
{
    // A radius of zero or less leaves the image unchanged.
    if (radius <= 0)
        return;
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // The line is copied so that the running sum reads unblurred values while the loop overwrites
    // the pixels in place.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar& { return horizontal ? img.scanLine(l)[i] : img.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        const int window = 2 * radius + 1;
        // The sum starts as the window centred on index 0. Pixels outside the image count as 0
        // while the division still uses the full window, so edges fade.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0)
                sum -= line[out];
            if (in < length)
                sum += line[in];
        }
    }
}

// Three box passes approximate a Gaussian; the blur radius is taken as twice its deviation.
void gaussianBlur(QImage& alpha, double blurRadius)
{
    const double sigma = blurRadius / 2.0;
    // With a blur radius of 8 the sigma is 4: sqrt(65) - 1 = 7.06, which lround makes 7, and
    // integer division makes 3. Each box pass then has radius 3.
    const int box = int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2);
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass is at least radius 1, so even a tiny blur softens the mask.
        boxBlur(alpha, std::max(box, 1), true);
        boxBlur(alpha, std::max(box, 1), false);
    }
}

}  // namespace

QList<LirraCardShadow::Layer> LirraCardShadow::layers(ColorScheme scheme)
{
    // The dark scheme uses one stronger layer, and the light scheme uses two faint ones.
    if (scheme == ColorScheme::dark)
        return {{0.15, 4, 0, 2}};
    return {{0.04, 4, 0, 2}, {0.02, 8, 0, 4}};
}

QImage LirraCardShadow::render(QSizeF cardSize, qreal cornerRadius, ColorScheme scheme, qreal dpr)
{
    const QSizeF full(cardSize.width() + 2 * kMargin, cardSize.height() + 2 * kMargin);
    const QSize pixels = (full * dpr).toSize();
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (pixels.isEmpty())
        return out;
    QPainter p(&out);
    for (const Layer& layer : layers(scheme)) {
        QImage alpha(pixels, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter a(&alpha);
            a.setRenderHint(QPainter::Antialiasing);
            // The path is laid out in logical units and scaled to pixels, so the blur radius below
            // is multiplied by dpr to match.
            a.scale(dpr, dpr);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(kMargin + layer.dx, kMargin + layer.dy), cardSize), cornerRadius, cornerRadius);
            a.fillPath(path, QColor(0, 0, 0, 255));
        }
        gaussianBlur(alpha, layer.radius * dpr);
        QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter t(&tinted);
        t.drawImage(0, 0, alpha);
        // SourceIn keeps the mask's coverage and replaces its colour. A fully covered pixel at
        // opacity 0.04 gets alpha lround(10.2) = 10.
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), QColor(0, 0, 0, int(std::lround(layer.opacity * 255))));
        t.end();
        // The default SourceOver composition stacks each layer over the ones before it.
        p.drawImage(0, 0, tinted);
    }
    p.end();
    // The ratio is set only after painting, so the painters worked in plain pixel coordinates;
    // drawImage then shows the image at logical size.
    out.setDevicePixelRatio(dpr);
    return out;
}

LirraCardShadow::LirraCardShadow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
}

void LirraCardShadow::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
    // One changed signal serves both properties. update schedules paint, which renders the image
    // again.
    update();
}

void LirraCardShadow::setCornerRadius(qreal r)
{
    if (r == m_cornerRadius)
        return;
    m_cornerRadius = r;
    emit changed();
    update();
}

void LirraCardShadow::paint(QPainter* painter)
{
    // Without a window, the shadow is rendered at a ratio of 1.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSizeF card(width() - 2 * kMargin, height() - 2 * kMargin);
    // An item no wider or taller than twice the margin draws nothing.
    if (card.width() <= 0 || card.height() <= 0)
        return;
    painter->drawImage(QPointF(0, 0), render(card, m_cornerRadius, m_dark ? ColorScheme::dark : ColorScheme::light, dpr));
}
