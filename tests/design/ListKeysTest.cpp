// A list's rows by keyboard: one current row for Tab, a click and the arrow keys, and Tab
// through the rows in the order they are shown, by the rule's table and in a window.
#include "design/ListKeys.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Place = ListKeys::Place;
using Step = ListKeys::Step;

TEST(ListKeysRules, TabFromARowOrTheListGoesByTheRowsAsShown)
{
    const struct {
        const char* what;
        Place from;
        int row, count;
        bool forward, headerStops;
        Step step;
    } cases[] = {
        {"next row", Place::row, 2, 5, true, false, {Step::row, 3}},
        {"row before", Place::row, 2, 5, false, true, {Step::row, 1}},
        {"past the last row", Place::row, 4, 5, true, true, {Step::leaveForward}},
        {"before the top row, a header", Place::row, 0, 5, false, true, {Step::lastHeaderStop}},
        {"before the top row, no header", Place::row, 0, 5, false, false, {Step::leaveBackward}},
        {"a row gone since (the list shrank)", Place::row, 9, 3, false, false, {Step::row, 1}},
        {"the list itself, a header", Place::list, -1, 5, true, true, {Step::firstHeaderStop}},
        {"the list itself, no header", Place::list, -1, 5, true, false, {Step::row, 0}},
        {"the list itself, empty", Place::list, -1, 0, true, false, {Step::leaveForward}},
        {"the list itself, backwards", Place::list, -1, 5, false, true, {Step::leaveBackward}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListKeys::stepFrom(c.from, c.row, c.count, c.forward, c.headerStops), c.step);
    }
}

TEST(ListKeysRules, TabIntoTheListLandsAtItsTopForwardsAndItsBottomBackwards)
{
    const struct {
        const char* what;
        Place from, landed;
        int count;
        bool forward, headerStops;
        Step step;
    } cases[] = {
        // Qt's own order lands on whichever row had the focus last.
        {"forwards onto a row", Place::outside, Place::row, 5, true, false, {Step::row, 0}},
        {"forwards onto the list", Place::outside, Place::list, 5, true, false, {Step::row, 0}},
        {"forwards, a header", Place::outside, Place::row, 5, true, true, {Step::firstHeaderStop}},
        {"forwards onto the header", Place::outside, Place::header, 5, true, true, {}},
        {"forwards, empty", Place::outside, Place::list, 0, true, false, {Step::leaveForward}},
        {"backwards onto the header", Place::outside, Place::header, 5, false, true, {Step::row, 4}},
        {"backwards onto a row", Place::outside, Place::row, 5, false, false, {Step::row, 4}},
        {"backwards, empty, a header", Place::outside, Place::list, 0, false, true, {Step::lastHeaderStop}},
        {"backwards, empty", Place::outside, Place::list, 0, false, false, {Step::leaveBackward}},
        {"elsewhere to elsewhere", Place::outside, Place::outside, 5, true, true, {}},
        // Out of the header: the rows come next; the list's start came before.
        {"header to header", Place::header, Place::header, 5, true, true, {}},
        {"header to past the list", Place::header, Place::outside, 5, true, true, {Step::row, 0}},
        {"header to past the empty list", Place::header, Place::outside, 0, true, true, {}},
        {"header back out", Place::header, Place::outside, 5, false, true, {}},
        {"header back onto the list", Place::header, Place::list, 5, false, true, {Step::leaveBackward}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListKeys::correction(c.from, c.landed, c.count, c.forward, c.headerStops), c.step);
    }
}

// A field, a list of 40 rows (a few shown at a time) under a header with two buttons, and a
// button after it. The rows are made in an order of their own: inserted at the top.
const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Design

Item {
    width: 300; height: 400
    function addOnTop(name) { rows.insert(0, {name: name}) }
    TextField { id: before; objectName: "before"; width: 300; height: 30 }
    ListModel { id: rows }
    Component.onCompleted: { for (let i = 39; i >= 0; --i) rows.insert(0, {name: "row" + i}) }
    ListView {
        id: list
        objectName: "list"
        y: 40; width: 300; height: 300
        clip: true
        model: rows
        activeFocusOnTab: true
        keyNavigationEnabled: true
        ListKeys.enabled: true
        header: Row {
            Button { objectName: "headerFirst"; text: "A" }
            Button { objectName: "headerSecond"; text: "B" }
        }
        delegate: AbstractButton {
            required property int index
            required property string name
            objectName: name
            width: 300; height: 40
            focusPolicy: Qt.ClickFocus
        }
    }
    Button { objectName: "after"; y: 350; text: "After" }
}
)";

struct ListKeysTest : ::testing::Test {
    QQuickView view;
    QQuickItem* root = nullptr;

    void SetUp() override
    {
        QString error;
        root = qmltest::showActive(view, kScene, "qrc:/test/ListKeysScene.qml", &error);
        ASSERT_TRUE(root) << error.toStdString();
    }
    QQuickItem* item(const QString& name) const
    {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* in) -> QQuickItem* {
            if (in->objectName() == name && in->isVisible())
                return in;
            for (QQuickItem* child : in->childItems())
                if (QQuickItem* found = find(child))
                    return found;
            return nullptr;
        };
        return find(root);
    }
    QString focused() const { return view.activeFocusItem() ? view.activeFocusItem()->objectName() : QString(); }
    QObject* list() const { return item(QStringLiteral("list")); }
    // The focused row lies whole inside the list.
    bool focusInView() const
    {
        QQuickItem* f = view.activeFocusItem();
        auto* l = qobject_cast<QQuickItem*>(list());
        const QRectF r = f->mapRectToItem(l, QRectF(0, 0, f->width(), f->height()));
        return r.top() >= -0.5 && r.bottom() <= l->height() + 0.5;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view, key, modifiers); }
};

}  // namespace

TEST_F(ListKeysTest, TabGoesThroughTheHeaderThenTheRowsInTheirOrderAndTheArrowsGoOnFromThere)
{
    item(QStringLiteral("before"))->forceActiveFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focused;
    } walk[] = {
        {Qt::Key_Tab, {}, "headerFirst"}, {Qt::Key_Tab, {}, "headerSecond"}, {Qt::Key_Tab, {}, "row0"},
        {Qt::Key_Tab, {}, "row1"},        {Qt::Key_Tab, {}, "row2"},
        // The arrows go on from the row Tab left the focus on.
        {Qt::Key_Down, {}, "row3"},       {Qt::Key_Up, {}, "row2"},       {Qt::Key_Up, {}, "row1"},
        {Qt::Key_Tab, {}, "row2"},        {Qt::Key_Up, {}, "row1"},
        {Qt::Key_Tab, Qt::ShiftModifier, "row0"}, {Qt::Key_Backtab, Qt::ShiftModifier, "headerSecond"},
        {Qt::Key_Tab, Qt::ShiftModifier, "headerFirst"}, {Qt::Key_Tab, Qt::ShiftModifier, "before"},
    };
    for (const auto& step : walk) {
        SCOPED_TRACE(step.focused);
        press(step.key, step.modifiers);
        ASSERT_EQ(focused(), QString::fromLatin1(step.focused));
        if (QString::fromLatin1(step.focused).startsWith(QLatin1String("row")))
            EXPECT_EQ(list()->property("currentIndex").toInt(), QString::fromLatin1(step.focused).mid(3).toInt());
    }
}

// Once the focus has left the list, Tab comes back in at the top (not on the row it left) and
// goes on through the rows; Shift+Tab from after the list comes in on the bottom row, which
// scrolls into view, and Tab from the last row leaves the list.
TEST_F(ListKeysTest, TheListIsEnteredAtItsEndsAndLeftPastThem)
{
    item(QStringLiteral("before"))->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), QStringLiteral("row3"));
    item(QStringLiteral("before"))->forceActiveFocus(Qt::TabFocusReason);
    for (const char* next : {"headerFirst", "headerSecond", "row0", "row1"}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), QString::fromLatin1(next));
    }

    item(QStringLiteral("after"))->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return focused() == QStringLiteral("row39"); }));
    EXPECT_TRUE(waitUntil([&] { return focusInView(); }));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("row38"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("after"));
}

// A click makes the clicked row the current one; a row inserted at the top (made after all the
// others) is the first of the rows Tab reaches.
TEST_F(ListKeysTest, AClickMovesTheCurrentRowAndANewTopRowComesFirst)
{
    QQuickItem* target = item(QStringLiteral("row4"));
    ASSERT_TRUE(target);
    QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(QPointF(20, 20)).toPoint());
    ASSERT_EQ(focused(), QStringLiteral("row4"));
    EXPECT_EQ(list()->property("currentIndex").toInt(), 4);
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("row5"));

    QMetaObject::invokeMethod(root, "addOnTop", Q_ARG(QVariant, QStringLiteral("newest")));
    item(QStringLiteral("headerSecond"))->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("newest"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("row0"));
}
