/*
 * Draws a named symbol as a one-colour image inside a Qt Quick item. render looks the name up in
 * Symbols, loads its SVG from resources, draws it square and centred, then replaces its colour
 * with the tint. paint calls render on every repaint at the window's device pixel ratio; setName
 * and setColor request a repaint only when the value changes.
 */
#include "SymbolImage.h"

#include "design/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(16, 16);
}

QImage SymbolImage::render(QStringView name, QSize size, const QColor& color)
{
    const Symbols::Entry* entry = Symbols::find(name);
    if (!entry || size.isEmpty())
        return {};
    QFile file(Symbols::resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Symbols marked filled have their unfilled shapes filled too, so the outline icon reads as a
    // solid glyph.
    if (entry->filled)
        svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Keep the icon square, centred.
    const int side = std::min(size.width(), size.height());
    // Example: a 24x16 image gets a 16-pixel square starting 4 pixels in from the left.
    renderer.render(&p, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
    // Whatever colour the file draws in, only its coverage counts: paint the tint through it.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

void SymbolImage::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void SymbolImage::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

bool SymbolImage::isValid() const
{
    return Symbols::find(m_name) != nullptr;
}

void SymbolImage::paint(QPainter* painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Example: a 16x16 item at ratio 2 renders a 32x32 image; tagging it with the ratio below
    // makes it draw back at 16x16 logical size, sharp.
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    QImage image = render(m_name, pixels, m_color);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), image);
}
