#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The icon the application reports for its windows, drawn at the item's size. Draws nothing
// when the application has none.

class AppIconImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Corner radius of the rounded rectangle the icon is clipped to.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit AppIconImage(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

signals:
    void radiusChanged();

private:
    qreal m_radius = 0;
};
