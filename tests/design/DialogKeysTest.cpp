#include "design/Contrast.h"
#include "design/LirraAdaptiveColors.h"
#include "design/ThemeManager.h"

#include "TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A dialog as the app builds them: a text field, a text area, a button, a check box and the
// default button in the footer, each press written to `log`.
const char* kDialog = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Design

Item {
    id: root
    width: 480; height: 420
    property string log: ""
    property int escapes: 0
    property alias dialog: dialog

    Dialog {
        id: dialog
        objectName: "dialog"
        modal: true
        focus: true
        width: 400
        closePolicy: Popup.NoAutoClose
        DialogKeys.defaultButton: save
        DialogKeys.onEscapePressed: root.escapes++
        contentItem: Column {
            spacing: 4
            TextField { objectName: "field"; width: 200 }
            TextArea { objectName: "area"; width: 200 }
            Button { objectName: "other"; text: "Other"; onClicked: root.log += "other;" }
            CheckBox { objectName: "check"; text: "Check" }
        }
        footer: Row {
            DialogButton { id: save; objectName: "save"; text: "Save"; onClicked: root.log += "save;" }
        }
    }
}
)";

// A dialog window: the keys work on its whole content, with no item holding the focus.
const char* kWindow = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Design

Window {
    id: window
    width: 300; height: 200
    property string log: ""
    property int escapes: 0
    DialogKeys.defaultButton: ok
    DialogKeys.onEscapePressed: window.escapes++
    Row {
        Button { objectName: "cancel"; text: "Cancel"; onClicked: window.log += "cancel;" }
        Button { id: ok; objectName: "ok"; text: "OK"; onClicked: window.log += "ok;" }
    }
}
)";

struct DialogKeysTest : ::testing::Test {
    QQuickView view;
    QQuickItem* root = nullptr;
    QObject* dialog = nullptr;

    void SetUp() override
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view.engine());
        component.setData(kDialog, QUrl(QStringLiteral("qrc:/test/DialogKeysScene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(component.create(view.engine()->rootContext()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.resize(480, 420);
        view.show();
        view.requestActivate();
        ASSERT_TRUE(waitUntil([&] { return view.isExposed(); }));
        dialog = root->property("dialog").value<QObject*>();
        QMetaObject::invokeMethod(dialog, "open");
        ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    }
    QQuickItem* item(const char* name) { return dialog->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QString log() const { return root->property("log").toString(); }
    void focus(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        target->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasActiveFocus()) << name;
    }
};

}  // namespace

// Return and Enter press the focused button, or the default one when the focus is on
// something that has no use for them; a text area keeps its new line; a modifier, a disabled
// default or a key other than these presses nothing.
TEST_F(DialogKeysTest, ReturnPressesTheFocusedButtonElseTheDefault)
{
    struct Case {
        const char* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool saveEnabled;
        const char* log;
    };
    const Case cases[] = {
        {"field", Qt::Key_Return, Qt::NoModifier, true, "save;"},
        {"field", Qt::Key_Enter, Qt::KeypadModifier, true, "save;"},
        {"other", Qt::Key_Return, Qt::NoModifier, true, "other;"},
        {"other", Qt::Key_Enter, Qt::KeypadModifier, true, "other;"},
        {"save", Qt::Key_Return, Qt::NoModifier, true, "save;"},
        {"area", Qt::Key_Return, Qt::NoModifier, true, ""},
        {"field", Qt::Key_Return, Qt::ShiftModifier, true, ""},
        {"field", Qt::Key_Return, Qt::NoModifier, false, ""},
        {"field", Qt::Key_Space, Qt::NoModifier, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + " key " + std::to_string(c.key));
        root->setProperty("log", QString());
        item("save")->setEnabled(c.saveEnabled);
        focus(c.focused);
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(log(), QString::fromLatin1(c.log));
    }
    EXPECT_TRUE(item("area")->property("text").toString().contains(u'\n'));
}

// A focused check box is a button too: Return checks it, as Space does.
TEST_F(DialogKeysTest, ReturnTogglesAFocusedCheckBox)
{
    focus("check");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(item("check")->property("checked").toBool());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(item("check")->property("checked").toBool());
    EXPECT_EQ(log(), "");
}

TEST_F(DialogKeysTest, EscapeIsTheDialogs)
{
    focus("field");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(root->property("escapes").toInt(), 1);
    focus("other");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(root->property("escapes").toInt(), 2);
}

// The focus shows around a button reached by the keyboard, not around one clicked, just outside
// it, in a colour that stands out at 3:1 or more from every surface a control sits on, in both
// themes.
TEST_F(DialogKeysTest, TheFocusRingShowsKeyboardFocusOnly)
{
    QQuickItem* save = item("save");
    QQuickItem* ring = save->findChild<QQuickItem*>(QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible());
    save->forceActiveFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ring->isVisible());
    focus("field");
    save->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_LT(ring->mapToScene(QPointF(0, 0)).x(), save->mapToScene(QPointF(0, 0)).x());
    EXPECT_GT(ring->width(), save->width());

    QObject* border = ring->property("border").value<QObject*>();
    ASSERT_TRUE(border);
    const ThemePreference before = ThemeManager::shared().preference();
    for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
        ThemeManager::shared().setPreference(theme);
        const LirraAdaptiveColors palette(theme == ThemePreference::dark ? ColorScheme::dark : ColorScheme::light);
        const QColor ring = border->property("color").value<QColor>();
        for (const QColor& under : {palette.background(), palette.surface(), palette.cardBackground()})
            EXPECT_GE(contrast::ratio(ring, under), contrast::kControl)
                << (theme == ThemePreference::dark ? "dark " : "light ") << under.name().toStdString();
    }
    ThemeManager::shared().setPreference(before);
}

// Attached to a window, the keys cover its content even when nothing in it has the focus.
TEST(DialogKeysWindow, CoversTheWindowsContent)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/DialogKeysWindow.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->show();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));

    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(window->property("log").toString(), "ok;");
    window->findChild<QQuickItem*>(QStringLiteral("cancel"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(window->property("log").toString(), "ok;cancel;");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(window->property("escapes").toInt(), 1);
}
