#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// Line breaking of a flow layout, as pure functions: children keep their ideal sizes and are
// lined up left to right, a new line starting whenever the next child would make the line
// wider than the width offered.
namespace flowrows {

using Row = QList<QSizeF>;

// The rows for children of the given ideal sizes. No width (std::nullopt) means the width is
// left open: everything goes into one line. A child that does not fit always opens a new row,
// even when the last row is still empty, so an over-wide first child leaves the first row
// empty.
QList<Row> computeRows(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing);

// The size the rows need: the widest row by the sum of the row heights with `spacing`
// between neighbouring rows. Empty rows count as 0 by 0 (but still take the spacing).
QSizeF sizeOf(const QList<Row>& rows, qreal spacing);

// The top-left corner of every child in reading order, from `origin`. Children of one row
// share its top edge.
QList<QPointF> positions(const QList<Row>& rows, QPointF origin, qreal spacing);

} // namespace flowrows
