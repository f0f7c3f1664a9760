#pragma once

#include "platform/appearance/ColorScheme.h"

#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The card shadow, painted under a card: in the dark scheme one shadow (black 0.15, blur 4,
// 2 down); in the light scheme two (black 0.04, blur 4, 2 down; then black 0.02, blur 8,
// 4 down). The item reaches `margin` beyond the card on every side; CardShadow.qml places it.
class LirraCardShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin CONSTANT)

public:
    struct Layer {
        double opacity;  // of black
        double radius;   // blur radius
        double dx, dy;   // offset
        bool operator==(const Layer&) const = default;
    };
    static QList<Layer> layers(ColorScheme scheme);
    static constexpr qreal kMargin = 16;  // covers the widest blur plus its offset

    // The shadows of a card of `cardSize` with rounded corners, on an image that reaches
    // kMargin beyond the card on every side.
    static QImage render(QSizeF cardSize, qreal cornerRadius, ColorScheme scheme, qreal dpr = 1.0);

    explicit LirraCardShadow(QQuickItem* parent = nullptr);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal r);
    qreal margin() const { return kMargin; }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    bool m_dark = false;
    qreal m_cornerRadius = 12;
};
