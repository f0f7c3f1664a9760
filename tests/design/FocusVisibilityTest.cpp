// When a control shows where the keyboard focus is: by the rule's table, and in a window whose
// focus moves by Tab, a click, a list's arrow keys, another window and a popup.
#include "design/FocusVisibility.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>


namespace {

TEST(FocusVisibilityRules, WhyTheFocusCameDecides)
{
    const struct {
        Qt::FocusReason reason;
        bool shownWhenLeft;
        bool listRow;
        bool shown;
    } cases[] = {
        // The keyboard shows it, on any control.
        {Qt::TabFocusReason, false, false, true},
        {Qt::BacktabFocusReason, false, false, true},
        {Qt::ShortcutFocusReason, false, true, true},
        // A click never does, not even on a row that showed it before.
        {Qt::MouseFocusReason, true, false, false},
        {Qt::MouseFocusReason, true, true, false},
        // Back from another window, a popup or a menu: as it was when the focus left.
        {Qt::ActiveWindowFocusReason, true, false, true},
        {Qt::ActiveWindowFocusReason, false, false, false},
        {Qt::PopupFocusReason, true, true, true},
        {Qt::PopupFocusReason, false, true, false},
        {Qt::MenuBarFocusReason, true, false, true},
        // Moved by the program: a list's arrow keys on a row; a view's opening elsewhere.
        {Qt::OtherFocusReason, false, true, true},
        {Qt::OtherFocusReason, false, false, false},
        {Qt::NoFocusReason, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reason " << int(c.reason) << " before " << c.shownWhenLeft << " row " << c.listRow);
        EXPECT_EQ(FocusVisibility::shownOnFocusIn(c.reason, c.shownWhenLeft, c.listRow), c.shown);
    }
    for (Qt::FocusReason away : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason})
        EXPECT_TRUE(FocusVisibility::keptWhileAway(away)) << int(away);
    for (Qt::FocusReason gone : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::MouseFocusReason, Qt::OtherFocusReason,
                                 Qt::ShortcutFocusReason})
        EXPECT_FALSE(FocusVisibility::keptWhileAway(gone)) << int(gone);
}

// Two buttons with the app's ring and a list of rows with it.
const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Design

Item {
    width: 300; height: 400
    Column {
        Button { id: first; objectName: "first"; text: "First"; background: Rectangle { FocusRing { control: first } } }
        Button { id: second; objectName: "second"; text: "Second"; background: Rectangle { FocusRing { control: second } } }
    }
    ListView {
        objectName: "rows"
        y: 100; width: 300; height: 300
        activeFocusOnTab: true
        keyNavigationEnabled: true
        model: 5
        delegate: AbstractButton {
            id: row
            required property int index
            objectName: "row" + index
            width: 300; height: 40
            focus: true
            focusPolicy: Qt.StrongFocus
            background: Rectangle { FocusRing { control: row; listRow: true } }
            onClicked: ListView.view.currentIndex = index
        }
    }
}
)";

struct FocusVisibilityTest : ::testing::Test {
    QQuickView view;
    QQuickItem* root = nullptr;

    void SetUp() override
    {
        QString error;
        root = qmltest::showActive(view, kScene, "qrc:/test/FocusScene.qml", &error);
        ASSERT_TRUE(root) << error.toStdString();
    }
    QQuickItem* item(const QString& name) const { return qmltest::findItem(root, name); }
    bool ringShown(const QString& name) const
    {
        QQuickItem* control = item(name);
        if (!control)
            return false;
        QQuickItem* ring = control->findChild<QQuickItem*>(QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    }
    void clickOn(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target);
        QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Another window takes the focus, then this one gets it back.
    void switchWindowsAndBack()
    {
        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.close();
        view.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
};

}  // namespace

TEST_F(FocusVisibilityTest, TabShowsAClickDoesNotAndAnotherWindowKeepsWhatWasShown)
{
    item("first")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringShown("first"));
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_TRUE(item("second")->hasActiveFocus());
    EXPECT_TRUE(ringShown("second"));
    EXPECT_FALSE(ringShown("first"));

    // The focus goes to another window and comes back: the ring with it.
    switchWindowsAndBack();
    ASSERT_TRUE(item("second")->hasActiveFocus());
    EXPECT_TRUE(ringShown("second"));

    // A click moves the focus without a ring, and another window brings none back.
    clickOn("first");
    ASSERT_TRUE(item("first")->hasActiveFocus());
    EXPECT_FALSE(ringShown("first"));
    EXPECT_FALSE(ringShown("second"));
    switchWindowsAndBack();
    ASSERT_TRUE(item("first")->hasActiveFocus());
    EXPECT_FALSE(ringShown("first"));

    // Put there by the program (a view that opens): no ring on a control.
    item("second")->forceActiveFocus();
    EXPECT_FALSE(ringShown("second"));
}

// The list's arrow keys move the focus from row to row: the ring goes with it, also back from
// another window; a click on a row shows none.
TEST_F(FocusVisibilityTest, ARowShowsTheFocusTheArrowKeysMove)
{
    item("second")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return item("row0")->hasActiveFocus(); }));
    EXPECT_TRUE(ringShown("row0"));
    for (int row = 1; row <= 3; ++row) {
        QTest::keyClick(&view, Qt::Key_Down);
        const QString name = QStringLiteral("row%1").arg(row);
        ASSERT_TRUE(waitUntil([&] { return item(name)->hasActiveFocus(); })) << row;
        EXPECT_TRUE(ringShown(name)) << row;
        EXPECT_FALSE(ringShown(QStringLiteral("row%1").arg(row - 1))) << row;
    }
    QTest::keyClick(&view, Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return item("row2")->hasActiveFocus(); }));
    EXPECT_TRUE(ringShown("row2"));
    switchWindowsAndBack();
    EXPECT_TRUE(ringShown("row2"));

    clickOn("row4");
    ASSERT_TRUE(waitUntil([&] { return item("row4")->hasActiveFocus(); }));
    EXPECT_FALSE(ringShown("row4"));
    EXPECT_FALSE(ringShown("row2"));
    QTest::keyClick(&view, Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return item("row3")->hasActiveFocus(); }));
    EXPECT_TRUE(ringShown("row3"));
}
