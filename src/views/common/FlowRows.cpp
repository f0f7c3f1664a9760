/*
 * Pure geometry for FlowLayout. computeRows breaks a sequence of sizes into lines; sizeOf and
 * positions then read those lines for the layout's implicit size and for each item's top-left
 * corner, in the order the sizes were given.
 */
#include "FlowRows.h"

#include <algorithm>
#include <limits>

namespace flowrows {

QList<Row> computeRows(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing)
{
    // No width means an infinite one, so every size fits on the first line.
    const qreal available = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    // Starts with one empty row, so no sizes still give one row, of height 0.
    QList<Row> rows{Row{}};
    qreal lineWidth = 0;
    for (const QSizeF& size : sizes) {
        // Spacing goes only between items. With width 100, spacing 10 and widths 40, 40, 40, the
        // running width is 40, then 90, then 140, which is over 100 and starts a new row at 40.
        lineWidth += rows.last().isEmpty() ? size.width() : spacing + size.width();
        if (lineWidth <= available) {
            rows.last().append(size);
        } else {
            rows.append(Row{size});
            lineWidth = size.width();
        }
    }
    return rows;
}

namespace {

qreal rowWidth(const Row& row, qreal spacing)
{
    if (row.isEmpty())
        return 0;
    // n items have n - 1 gaps.
    qreal width = spacing * (row.size() - 1);
    for (const QSizeF& size : row)
        width += size.width();
    return width;
}

qreal rowHeight(const Row& row)
{
    qreal height = 0;
    for (const QSizeF& size : row)
        height = std::max(height, size.height());
    return height;
}

} // namespace

QSizeF sizeOf(const QList<Row>& rows, qreal spacing)
{
    qreal width = 0;
    // One gap between each pair of rows.
    qreal height = rows.isEmpty() ? 0 : spacing * (rows.size() - 1);
    for (const Row& row : rows) {
        width = std::max(width, rowWidth(row, spacing));
        height += rowHeight(row);
    }
    return {width, height};
}

QList<QPointF> positions(const QList<Row>& rows, QPointF origin, qreal spacing)
{
    QList<QPointF> result;
    qreal y = origin.y();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        qreal x = origin.x();
        for (const QSizeF& size : rows[r]) {
            result.append(QPointF(x, y));
            x += size.width() + spacing;
        }
        y += rowHeight(rows[r]);
        // No spacing after the last row, matching the height sizeOf gives.
        if (r + 1 < rows.size())
            y += spacing;
    }
    return result;
}

} // namespace flowrows
