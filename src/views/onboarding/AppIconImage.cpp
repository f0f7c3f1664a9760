/*
 * Paints the application's window icon into the item's bounds at the window's pixel density,
 * clipped to a rounded rectangle when `radius` is positive. A radius change repaints the item.
 */
#include "AppIconImage.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AppIconImage::paint(QPainter* painter)
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return;
    // Before the item is in a window the ratio is 1.0. Otherwise the pixmap is taken at the
    // screen's density, which keeps it sharp.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize size = boundingRect().size().toSize();
    QPixmap pixmap = icon.pixmap(size, dpr);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A radius of zero or less draws the icon unclipped.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(boundingRect(), m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawPixmap(boundingRect().toRect(), pixmap);
}

void AppIconImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

