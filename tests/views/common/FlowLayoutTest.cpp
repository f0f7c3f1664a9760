/*
 * Drives the FlowLayout QML item end to end. A QML scene with three layouts is built from a string
 * and shown in a window so that polishing runs. Each test then reads child positions and the
 * layout's implicit size. Some tests call relayout() and read the result at once. Others change a
 * width, spacing, visibility or child size and wait in settles() for the layout's own polish to
 * catch up. The fixture owns the engine, the window and the root item, and finds children by
 * objectName.
 */
#include "views/common/FlowLayout.h"

#include "QmlTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Links the statically built plugin so that `import Lirra.Views.Common` in the scene resolves.
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)

namespace {

// The first layout (width 100, spacing 4) has a hidden child 500 wide between b and c, to show
// that invisible children take no room. "open" has no width set, and "repeated" gets its children
// from a Repeater.
const char* kFlow = R"(
import QtQuick
import Lirra.Views.Common

Item {
    width: 300; height: 200
    property alias flow: flow
    FlowLayout {
        id: flow
        objectName: "flow"
        width: 100
        spacing: 4
        Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 10 }
        Rectangle { objectName: "b"; implicitWidth: 50; implicitHeight: 20 }
        Rectangle { objectName: "hidden"; implicitWidth: 500; implicitHeight: 50; visible: false }
        Rectangle { objectName: "c"; implicitWidth: 30; implicitHeight: 5 }
    }
    FlowLayout {
        objectName: "open"
        spacing: 8
        Rectangle { implicitWidth: 200; implicitHeight: 10 }
        Rectangle { implicitWidth: 200; implicitHeight: 12 }
    }
    FlowLayout {
        objectName: "repeated"
        width: 100
        spacing: 4
        Repeater {
            model: 3
            Rectangle { objectName: "r" + index; implicitWidth: 40; implicitHeight: 10 }
        }
    }
}
)";

class FlowLayoutView : public testing::Test {
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The import path qrc:/ set above is where the Lirra modules are looked up; the URL gives
        // the inline component its location.
        component.setData(kFlow, QUrl(QStringLiteral("qrc:/test/Flow.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // create() hands the new root to the caller, so the unique_ptr deletes it. Members are
        // destroyed in reverse order, so the root goes before the window and the engine.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root);
        // Polishing happens only for items shown in a window.
        root->setParentItem(window.contentItem());
        window.resize(300, 200);
        window.show();
        flow = qobject_cast<FlowLayout*>(qmltest::findItem(root.get(), QStringLiteral("flow")));
        ASSERT_TRUE(flow);
    }
    // Looks a child up by objectName anywhere under the root; pos() assumes the name exists.
    QQuickItem* child(const char* name) const { return qmltest::findItem(root.get(), QString::fromLatin1(name)); }
    QPointF pos(const char* name) const { return child(name)->position(); }

    // Settles the pending polish: true once `done` holds.
    static bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    // Set in SetUp to the first layout, "flow".
    FlowLayout* flow = nullptr;
};

} // namespace

TEST_F(FlowLayoutView, WrapsVisibleChildrenAtItsWidthAndSizesItselfToItsLines)
{
    // a sits at 0 and b at 40 + 4 = 44, ending at 94. c would end at 94 + 4 + 30 = 128 > 100, so
    // it wraps to y = 20 (the tallest on line one) + 4 = 24. The implicit size is the widest line,
    // 94, by 20 + 4 + 5 = 29. The hidden 500-wide child is skipped.
    flow->relayout();
    EXPECT_EQ(pos("a"), QPointF(0, 0));
    EXPECT_EQ(pos("b"), QPointF(44, 0));
    EXPECT_EQ(pos("c"), QPointF(0, 24));
    EXPECT_EQ(child("b")->size(), QSizeF(50, 20));
    EXPECT_DOUBLE_EQ(flow->implicitWidth(), 94);
    EXPECT_DOUBLE_EQ(flow->implicitHeight(), 29);
}

TEST_F(FlowLayoutView, FollowsChangesOfWidthVisibilityAndChildSizes)
{
    // At width 200 all three fit on one line: c starts at 44 + 50 + 4 = 98, and the line is b's 20
    // high.
    flow->setWidth(200);
    flow->relayout();
    EXPECT_EQ(pos("c"), QPointF(98, 0));
    EXPECT_DOUBLE_EQ(flow->implicitHeight(), 20);

    // A child that grows is re-measured at the next polish.
    child("a")->setImplicitWidth(150);
    // a is now 150 wide, and 150 + 4 + 50 = 204 > 200, so b wraps to y = a's 10 + 4 = 14.
    EXPECT_TRUE(settles([&] { return pos("b") == QPointF(0, 14); })) << pos("b").x() << "," << pos("b").y();

    // A child that shows itself takes its place in the flow; one that hides gives it back.
    child("hidden")->setVisible(true);
    // The shown 500x50 child is wider than the layout, so the implicit width grows to at least
    // 500; the child is sized to its implicit size.
    EXPECT_TRUE(settles([&] { return flow->implicitWidth() >= 500; }));
    EXPECT_EQ(child("hidden")->size(), QSizeF(500, 50));
    child("hidden")->setVisible(false);
    EXPECT_TRUE(settles([&] { return flow->implicitWidth() < 500; }));

    // Narrowing the layout re-wraps without being asked: the over-wide first child leaves the
    // first row empty, then every child has a line of its own.
    flow->setWidth(60);
    // At width 60 the empty first row is 0 high, so a is at 0 + 4 = 4, b at 4 + 10 + 4 = 18, and c
    // at 18 + 20 + 4 = 42.
    EXPECT_TRUE(settles([&] { return pos("c") == QPointF(0, 42); })) << pos("c").x() << "," << pos("c").y();
    EXPECT_EQ(pos("a"), QPointF(0, 4));
    EXPECT_EQ(pos("b"), QPointF(0, 18));
}

TEST_F(FlowLayoutView, WithoutAGivenWidthEverythingStaysOnOneLine)
{
    // With no width given, the item's width follows its implicit width: 200 + 8 + 200 = 408. The
    // height is the taller child's 12, and the second child starts at 200 + 8 = 208.
    auto* open = qobject_cast<FlowLayout*>(child("open"));
    ASSERT_TRUE(open);
    open->relayout();
    EXPECT_DOUBLE_EQ(open->implicitWidth(), 408);
    EXPECT_DOUBLE_EQ(open->implicitHeight(), 12);
    EXPECT_DOUBLE_EQ(open->width(), 408);
    EXPECT_EQ(open->childItems().at(1)->position(), QPointF(208, 0));
}

TEST_F(FlowLayoutView, SpacingChangeRelaysOut)
{
    // setSpacing emits spacingChanged once. No relayout() is called here, so the new positions
    // come from the polish the change schedules.
    QSignalSpy spy(flow, &FlowLayout::spacingChanged);
    flow->setSpacing(10);
    EXPECT_EQ(spy.count(), 1);
    // 40 + 10 + 50 = 100 still fits exactly.
    EXPECT_TRUE(settles([&] { return pos("c") == QPointF(0, 30); }));
    // b now starts at 40 + 10 = 50, and c wraps to y = 20 + 10 = 30.
    EXPECT_EQ(pos("b"), QPointF(50, 0));
}

// A Repeater among the children takes no room: the first child it makes starts the line.
TEST_F(FlowLayoutView, ARepeaterTakesNoPlaceInTheFlow)
{
    auto* repeated = qobject_cast<FlowLayout*>(child("repeated"));
    ASSERT_TRUE(repeated);
    repeated->relayout();
    // r0 is at 0 and r1 at 44. r2 would end at 88 + 40 = 128, so it wraps to y = 10 + 4 = 14. The
    // implicit width is 40 + 4 + 40 = 84.
    EXPECT_EQ(pos("r0"), QPointF(0, 0));
    EXPECT_EQ(pos("r1"), QPointF(44, 0));
    EXPECT_EQ(pos("r2"), QPointF(0, 14));
    EXPECT_DOUBLE_EQ(repeated->implicitWidth(), 84);
}
