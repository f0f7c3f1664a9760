#include "FlowLayout.h"

#include "FlowRows.h"

FlowLayout::FlowLayout(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

QList<QQuickItem*> FlowLayout::laidOutChildren() const
{
    QList<QQuickItem*> result;
    for (QQuickItem* child : childItems()) {
        // A hidden child takes no room, as in the other Qt Quick positioners; nor does a
        // Repeater, which only makes the children beside it.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            result.append(child);
    }
    return result;
}

void FlowLayout::relayout()
{
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem* child : children)
        sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));

    // The width offered is the one given to the layout; an implicit width is the layout's own
    // answer, so it offers nothing and all children share one line.
    const std::optional<qreal> proposed = widthValid() ? std::optional<qreal>(width()) : std::nullopt;
    const QList<flowrows::Row> rows = flowrows::computeRows(sizes, proposed, m_spacing);
    const QList<QPointF> at = flowrows::positions(rows, QPointF(0, 0), m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(at[i]);
        children[i]->setSize(sizes[i]);
    }
    const QSizeF needed = flowrows::sizeOf(rows, m_spacing);
    setImplicitSize(needed.width(), needed.height());
}

void FlowLayout::updatePolish()
{
    relayout();
}

void FlowLayout::componentComplete()
{
    QQuickItem::componentComplete();
    relayout();
}

void FlowLayout::watch(QQuickItem* child)
{
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        polish();
}
