/*
 * Checks the pure row-breaking helpers behind the flow layout. computeRows splits a list of child
 * sizes into rows for an optional width and a spacing. positions turns those rows into top-left
 * points from an origin, and sizeOf gives the area the rows cover. A table of cases pins the break
 * rules, among them exact fits, open width and over-wide children, and the other tests trace
 * positions and sizes on small inputs.
 */
#include "views/common/FlowRows.h"

#include <gtest/gtest.h>

#include <limits>

using flowrows::Row;

namespace {

// Builds sizes of the given widths, all of one height (10 by default), so a case only has to state
// widths.
QList<QSizeF> widths(std::initializer_list<qreal> ws, qreal height = 10)
{
    QList<QSizeF> sizes;
    for (qreal w : ws)
        sizes.append(QSizeF(w, height));
    return sizes;
}

// Row lengths, for compact expectations.
QList<int> shape(const QList<Row>& rows)
{
    QList<int> lengths;
    for (const Row& row : rows)
        lengths.append(int(row.size()));
    return lengths;
}

} // namespace

TEST(FlowRows, LineBreaking)
{
    struct Case {
        const char* name;
        QList<QSizeF> sizes;
        std::optional<qreal> width;
        qreal spacing;
        QList<int> rows;
        QSizeF size;
    };
    // 40 + 4 + 56 = 100 stays on one line, while 40 + 4 + 57 = 101 wraps. In "sheet chips", 40 + 8
    // + 80 + 8 + 110 + 8 + 100 = 354, and adding 8 + 110 gives 472 > 432, so the fifth chip starts
    // row two. An empty leading row is 0 high but still adds one spacing, giving 4 + 10 + 4 + 10 =
    // 28. No children still yields one empty row.
    const Case cases[] = {
        {"no children", {}, 100.0, 4, {0}, {0, 0}},
        {"third child wraps", widths({40, 50, 30}), 100.0, 4, {2, 1}, {94, 24}},
        {"exactly the width stays on the line", widths({40, 56}), 100.0, 4, {2}, {100, 10}},
        {"one point over wraps", widths({40, 57}), 100.0, 4, {1, 1}, {57, 24}},
        {"open width keeps one line", widths({400, 500, 300, 900, 20}), std::nullopt, 8, {5}, {400 + 500 + 300 + 900 + 20 + 4 * 8, 10}},
        {"over-wide first child leaves the first row empty", widths({150, 20}), 100.0, 4, {0, 1, 1}, {150, 4 + 10 + 4 + 10}},
        {"over-wide child in the middle sits alone", widths({30, 150, 30}), 100.0, 4, {1, 1, 1}, {150, 38}},
        {"sheet chips with spacing 8 in 432", widths({40, 80, 110, 100, 110, 70, 60}), 432.0, 8, {4, 3}, {40 + 80 + 110 + 100 + 3 * 8, 28}},
        {"zero width puts each non-empty child on its own row", widths({10, 10}), 0.0, 4, {0, 1, 1}, {10, 28}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        const QList<Row> rows = flowrows::computeRows(c.sizes, c.width, c.spacing);
        EXPECT_EQ(shape(rows), c.rows);
        EXPECT_EQ(flowrows::sizeOf(rows, c.spacing), c.size);
    }
}

TEST(FlowRows, RowsKeepTheChildrenInOrderAtTheirIdealSize)
{
    const QList<QSizeF> sizes{{40, 10}, {50, 20}, {30, 5}};
    const QList<Row> rows = flowrows::computeRows(sizes, 100, 4);
    ASSERT_EQ(rows.size(), 2);
    // Rows hold the input sizes themselves, unchanged and in input order.
    EXPECT_EQ(rows[0], (Row{{40, 10}, {50, 20}}));
    EXPECT_EQ(rows[1], (Row{{30, 5}}));
}

TEST(FlowRows, PositionsAreTopAlignedAndStartBelowTheTallestOfTheLine)
{
    const QList<QSizeF> sizes{{40, 10}, {50, 20}, {30, 5}, {20, 7}};
    const QList<Row> rows = flowrows::computeRows(sizes, 100, 4);
    // From origin (5, 7), b is at 5 + 40 + 4 = 49. Row two begins at 7 + 20 + 4 = 31, and its
    // second child is at 5 + 30 + 4 = 39.
    const QList<QPointF> at = flowrows::positions(rows, QPointF(5, 7), 4);
    EXPECT_EQ(at, (QList<QPointF>{{5, 7}, {49, 7}, {5, 31}, {39, 31}}));
    // The layout's height: tallest of each line plus the gap between lines.
    EXPECT_EQ(flowrows::sizeOf(rows, 4), QSizeF(94, 20 + 4 + 7));
}

TEST(FlowRows, AnOverWideFirstChildIsPlacedBelowTheEmptyFirstRow)
{
    const QList<Row> rows = flowrows::computeRows({QSizeF(150, 10)}, 100, 4);
    const QList<QPointF> at = flowrows::positions(rows, QPointF(0, 2), 4);
    // The empty first row is 0 high, so the child sits one spacing below the origin, at 2 + 4 = 6.
    // The height is 0 + 4 + 10 = 14.
    EXPECT_EQ(at, (QList<QPointF>{{0, 2 + 4}}));
    EXPECT_EQ(flowrows::sizeOf(rows, 4), QSizeF(150, 14));
}

TEST(FlowRows, NothingToPlaceWithoutChildren)
{
    const QList<Row> rows = flowrows::computeRows({}, std::nullopt, 8);
    // Even with the single empty row that computeRows returns for no children, there are no points
    // to place and the size is zero.
    EXPECT_TRUE(flowrows::positions(rows, QPointF(3, 3), 8).isEmpty());
    EXPECT_EQ(flowrows::sizeOf(rows, 8), QSizeF(0, 0));
}
