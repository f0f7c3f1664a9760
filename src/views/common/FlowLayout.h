#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A container that lines its visible children up like words in a paragraph: left to right,
// a new line whenever the next child would make the line wider than the layout's width, lines
// stacked from the top. Every child keeps its implicit size. The width offered is the width
// set on the layout; when none is set the width is open and everything stays on one line. The
// layout's implicit size is what its lines need.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // Lays the children out now instead of at the next polish (tests, and callers that read
    // positions right after a change).
    Q_INVOKABLE void relayout();

signals:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    void watch(QQuickItem* child);
    QList<QQuickItem*> laidOutChildren() const;

    qreal m_spacing = 0;
};
