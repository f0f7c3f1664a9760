// The main window's menus and the keys that act in every window: File (New Meeting,
// Settings…, Quit), Edit (the text commands), Ctrl+Q from any window, the one-time notice that
// closing the window quits where no tray exists, and the start-up notice when run as root.
#include "ShellWindowsFixture.h"
#include "app/EditCommands.h"
#include "app/MenuTexts.h"
#include "app/RootUser.h"
#include "design/ThemeManager.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QClipboard>
#include <QQmlComponent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using qmltest::findItem;

namespace {
QString native(const char* keys)
{
    return QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText);
}

// The key a text field answers to for a standard command on this platform.
QString native(QKeySequence::StandardKey key)
{
    return QKeySequence::keyBindings(key).value(0).toString(QKeySequence::NativeText);
}

// A row of a menu: the row, its name and its key hint (either may be missing).
struct MenuRow {
    QQuickItem* row;
    QQuickItem* label;
    QQuickItem* hint;
};

// The rows of a menu, separators left out.
QList<MenuRow> menuRowItems(QObject* menu)
{
    QList<MenuRow> rows;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
        if (!row || row->inherits("QQuickMenuSeparator"))
            continue;
        rows.append({row, findItem(row, QStringLiteral("menuItemLabel")), findItem(row, QStringLiteral("menuItemKeyHint"))});
    }
    return rows;
}

// Each row of a menu as "label | key hint", separators left out.
QStringList menuRows(QObject* menu)
{
    QStringList rows;
    for (const MenuRow& r : menuRowItems(menu))
        rows << (r.label ? r.label->property("text").toString() : QString()) + " | " +
                    (r.hint ? r.hint->property("text").toString() : QString());
    return rows;
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    return a ? a->text(QAccessible::Name) : QString();
}

void activate(QQuickWindow* w)
{
    w->show();
    w->requestActivate();
    waitUntil([w] { return w->isActive(); }, 2000);
}
}  // namespace

TEST(MenuTexts, MnemonicMarkersAreNotSpokenAndKeysReadAsOnThisPlatform)
{
    const std::pair<const char*, const char*> names[] = {
        {"&Edit", "Edit"}, {"&Help", "Help"}, {"Save &As", "Save As"}, {"R&&D", "R&D"},
        {"Plain", "Plain"}, {"&", "&"},        {"", ""}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(MenuTexts::withoutMnemonic(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    EXPECT_EQ(MenuTexts::keyHint(QStringLiteral("Ctrl+N")), native("Ctrl+N"));
    EXPECT_EQ(MenuTexts::keyHint(int(QKeySequence::Copy)), native("Ctrl+C"));
    EXPECT_EQ(MenuTexts::keyHint(QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+Shift+U")))), native("Ctrl+Shift+U"));
    EXPECT_EQ(MenuTexts::keyHint(QVariant()), QString());
}

TEST_F(ShellWindowsTest, FileMenuHoldsNewMeetingSettingsAndQuitAndEditMenuOnlyWhatEdits)
{
    openMain();
    QObject* file = object("fileMenu");
    QObject* edit = object("editMenu");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(menuRows(file), (QStringList{"New Meeting | " + native("Ctrl+N"),
                                           QString::fromUtf8("Settings\u2026 | ") + native("Ctrl+,"),
                                           "Quit | " + native("Ctrl+Q")}));
    EXPECT_EQ(menuRows(edit), (QStringList{"Undo | " + native("Ctrl+Z"), "Redo | " + native(QKeySequence::Redo),
                                           "Cut | " + native("Ctrl+X"), "Copy | " + native("Ctrl+C"),
                                           "Paste | " + native("Ctrl+V"), "Select All | " + native("Ctrl+A")}));

    // The menu bar's titles are spoken without their mnemonic marker.
    QStringList spoken;
    QList<QQuickItem*> stack{qobject_cast<QQuickItem*>(object("menuBar"))};
    ASSERT_NE(stack.first(), nullptr);
    while (!stack.isEmpty()) {
        QQuickItem* i = stack.takeFirst();
        if (i->inherits("QQuickMenuBarItem"))
            spoken << accessibleName(i);
        stack << i->childItems();
    }
    EXPECT_EQ(spoken, (QStringList{"File", "Edit", "Help"}));

    QMetaObject::invokeMethod(object("newMeetingAction"), "trigger");
    EXPECT_TRUE(object("mainWindowState")->property("showingNewMeeting").toBool());
    object("mainWindowState")->setProperty("showingNewMeeting", false);
    QMetaObject::invokeMethod(object("quitAction"), "trigger");
    EXPECT_EQ(quits, 1);
}

// Every row of every menu shows its name whole and its key apart from it: the menu is wide
// enough for both, with room between them.
TEST_F(ShellWindowsTest, EveryMenuRowShowsItsNameAndItsKeyApart)
{
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    for (const char* name : {"fileMenu", "editMenu", "helpMenu"}) {
        QObject* menu = object(name);
        ASSERT_NE(menu, nullptr) << name;
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(waitUntil([menu] { return menu->property("opened").toBool(); })) << name;
        for (const auto& [row, label, hint] : menuRowItems(menu)) {
            ASSERT_TRUE(label && hint) << name;
            const QString text = label->property("text").toString();
            SCOPED_TRACE(text.toStdString());
            // The name is drawn whole, and in the label alone.
            EXPECT_LE(label->implicitWidth(), label->width() + 0.5);
            EXPECT_FALSE(text.contains(hint->property("text").toString()) && !hint->property("text").toString().isEmpty());
            const QRectF labelBox = label->mapRectToScene(QRectF(0, 0, label->implicitWidth(), label->height()));
            const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            EXPECT_GE(labelBox.left(), rowBox.left());
            if (hint->property("text").toString().isEmpty())
                continue;
            const QRectF hintBox = hint->mapRectToScene(QRectF(0, 0, hint->implicitWidth(), hint->height()));
            // The key stays inside the row, to the right of the name with a clear gap.
            EXPECT_LE(hintBox.right(), rowBox.right() + 0.5);
            EXPECT_GE(hintBox.left() - labelBox.right(), 24.0) << "name ends at " << labelBox.right() << ", key starts at "
                                                               << hintBox.left();
        }
        // LIRRA_SCREENSHOT_DIR set: keep a picture of the open menu for a person to look at.
        if (const QString shots = qEnvironmentVariable("LIRRA_SCREENSHOT_DIR"); !shots.isEmpty()) {
            const ThemePreference before = ThemeManager::shared().preference();
            for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
                ThemeManager::shared().setPreference(theme);
                QTest::qWait(100);
                w->grabWindow().save(QStringLiteral("%1/%2-%3.png")
                                         .arg(shots, QLatin1String(name),
                                              QLatin1String(theme == ThemePreference::light ? "light" : "dark")));
            }
            ThemeManager::shared().setPreference(before);
        }
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(waitUntil([menu] { return !menu->property("visible").toBool(); })) << name;
    }
}

TEST_F(ShellWindowsTest, CtrlQQuitsFromEveryWindowThatTakesKeys)
{
    QQuickWindow* main = openMain();
    activate(main);
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    controller->showSettingsWindow();
    QQuickWindow* settingsWindow = controller->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    activate(settingsWindow);
    QTest::keyClick(settingsWindow, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);

    controller->showPopover(QRect(900, 0, 24, 24));
    QQuickWindow* popover = controller->popoverWindow();
    ASSERT_NE(popover, nullptr);
    activate(popover);
    QTest::keyClick(popover, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 3);

    // The key stays Ctrl+Q while a text field has the focus (the fields take no such key).
    main->requestActivate();
    object("mainWindowState")->setProperty("showingNewMeeting", true);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = item("meetingTitleField")) && title->isVisible(); }));
    title->forceActiveFocus();
    activate(main);
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 4);
}

TEST_F(ShellWindowsTest, WithoutATrayTheFirstCloseSaysItQuitsAndLaterClosesJustQuit)
{
    LogCapture log;
    QTemporaryDir dir;
    QSettings state(dir.filePath("state.conf"), QSettings::IniFormat);
    controller->setAppState(&state);
    QQuickWindow* w = openMain();
    ASSERT_FALSE(controller->trayAvailable());

    // First close: the window stays and says why closing it quits; "Keep Open" keeps it.
    w->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->mainWindow(), w);
    EXPECT_EQ(quits, 0);
    QObject* notice = object("quitNoticeDialog");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notice->property("opened").toBool(); }));
    EXPECT_FALSE(findItem(w->contentItem(), "quitNoticeText")->property("text").toString().isEmpty());
    for (const LogCapture::Line& line : log.lines())
        EXPECT_FALSE(line.message.contains(".qml:")) << line.message.toStdString();
    EXPECT_TRUE(state.value("quitOnCloseNoticeShown").toBool());
    QMetaObject::invokeMethod(notice, "reject");
    ASSERT_TRUE(waitUntil([&] { return !notice->property("visible").toBool(); }));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(controller->mainWindow(), w);

    // It is said once: the next close quits at once.
    w->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);

    // Remembered across runs: a new start with the same state quits on the first close.
    controller = std::make_unique<AppController>(engine, vm, updater, nullptr, settings);
    controller->setQuitHandler([this] { ++quits; });
    controller->setAppState(&state);
    openMain()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 2);
}

TEST_F(ShellWindowsTest, TheQuitNoticesQuitButtonQuits)
{
    QQuickWindow* w = openMain();
    w->close();
    QObject* notice = object("quitNoticeDialog");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notice->property("opened").toBool(); }));
    QMetaObject::invokeMethod(notice, "accept");
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

TEST_F(ShellWindowsTest, StartedAsRootTheWindowSaysSoInOneLine)
{
    EXPECT_EQ(RootUser::noticeFor(1000), QString());
    EXPECT_EQ(RootUser::logWarningFor(1000), QString());
    EXPECT_TRUE(RootUser::logWarningFor(0).contains("root"));
    const QString notice = RootUser::noticeFor(0);
    ASSERT_TRUE(notice.contains("root"));

    QQuickWindow* w = openMain();
    QQuickItem* banner = item("noticeBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    controller->setStartupNotice(notice);
    EXPECT_TRUE(banner->isVisible());
    QQuickItem* text = item("noticeBannerText");
    EXPECT_EQ(text->property("text").toString(), notice);
    EXPECT_EQ(accessibleName(banner), notice);
    // One line where the sidebar shows whole; whole at the window's narrowest too, on two.
    for (const auto& c : {std::pair{1000, 1}, std::pair{w->minimumWidth(), 2}}) {
        const int width = c.first;
        w->resize(width, w->height());
        ASSERT_TRUE(waitUntil([&] { return qAbs(banner->width() - width) < 1; })) << width;
        EXPECT_EQ(text->property("lineCount").toInt(), c.second) << width;
        EXPECT_FALSE(text->property("truncated").toBool()) << width;
    }
}

TEST(EditCommands, WhatEachCommandMayDo)
{
    using F = EditCommands::Facts;
    using E = EditCommands::Enabled;
    const struct {
        F facts;
        E enabled;
    } cases[] = {
        {F{}, E{}},  // no text field: nothing
        {F{true}, E{}},
        {F{true, false, true, true, true, true, true, false}, E{true, true, true, true, true, true}},
        // Read only: copy and select, never change.
        {F{true, true, true, true, true, true, true, false}, E{false, false, false, true, false, true}},
        // A password's text never leaves the field.
        {F{true, false, false, false, false, true, true, true}, E{false, false, false, false, false, true}},
        // Nothing selected: neither cut nor copy.
        {F{true, false, false, false, true, false, true, false}, E{false, false, false, false, true, true}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(EditCommands::enabledFor(cases[i].facts), cases[i].enabled) << "case " << i;
}

TEST_F(ShellWindowsTest, EditMenuActsOnTheFieldBeingEditedEvenWithTheMenuOpen)
{
    QQuickWindow* w = openMain();
    activate(w);
    object("mainWindowState")->setProperty("showingNewMeeting", true);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = item("meetingTitleField")) && title->isVisible(); }));
    title->forceActiveFocus();
    for (QChar c : QStringLiteral("Budget"))
        QTest::keyClick(w, c.toLatin1());
    ASSERT_EQ(title->property("text").toString(), "Budget");
    auto* commands = qobject_cast<EditCommands*>(object("editCommands"));
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->target(), title);

    QObject* edit = object("editMenu");
    QMetaObject::invokeMethod(edit, "open");
    ASSERT_TRUE(waitUntil([&] { return edit->property("opened").toBool(); }));
    // The open menu has the focus; the commands still act on the field.
    EXPECT_EQ(commands->target(), title);
    EXPECT_TRUE(object("undoAction")->property("enabled").toBool());
    EXPECT_FALSE(object("copyAction")->property("enabled").toBool());
    QMetaObject::invokeMethod(object("selectAllAction"), "trigger");
    QMetaObject::invokeMethod(edit, "close");
    EXPECT_EQ(title->property("selectedText").toString(), "Budget");
    EXPECT_TRUE(object("copyAction")->property("enabled").toBool());

    QMetaObject::invokeMethod(object("cutAction"), "trigger");
    EXPECT_EQ(title->property("text").toString(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Budget");
    QMetaObject::invokeMethod(object("pasteAction"), "trigger");
    QMetaObject::invokeMethod(object("pasteAction"), "trigger");
    EXPECT_EQ(title->property("text").toString(), "BudgetBudget");
    QMetaObject::invokeMethod(object("undoAction"), "trigger");
    EXPECT_EQ(title->property("text").toString(), "Budget");

    // Focus elsewhere (no text field): nothing to act on.
    QQuickItem* cancel = item("cancelNewMeetingButton");
    ASSERT_NE(cancel, nullptr);
    cancel->forceActiveFocus();
    EXPECT_EQ(commands->target(), nullptr);
    EXPECT_FALSE(object("selectAllAction")->property("enabled").toBool());
}

// Started as root, the onboarding leaves the warning line readable: the sheet begins below it
// and the shade over the window spares it.
TEST_F(ShellWindowsTest, TheOnboardingSheetLeavesTheRootWarningInView)
{
    settings.setHasCompletedOnboarding(false);
    controller->setStartupNotice(RootUser::noticeFor(0));
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    // The window at its lowest: the sheet takes all the height it may.
    w->resize(w->width(), w->minimumHeight());
    QObject* gate = object("onboardingSheet");
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(waitUntil([&] { return gate->property("opened").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return qAbs(w->contentItem()->height() - w->minimumHeight()) < 1; }));
    QQuickItem* banner = item("noticeBanner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    const QRectF notice(banner->mapToScene(QPointF(0, 0)), banner->size());
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = gate->property("contentItem").value<QQuickItem*>();
        return sheet && sheet->parentItem() && qAbs(sheet->parentItem()->height() - gate->property("height").toReal()) < 1;
    }));
    QQuickItem* sheet = gate->property("contentItem").value<QQuickItem*>()->parentItem();
    const QRectF sheetRect(sheet->mapToScene(QPointF(0, 0)), sheet->size());
    EXPECT_GE(sheetRect.top(), notice.bottom());
    EXPECT_LE(sheetRect.bottom(), w->height());
    for (const char* shade : {"onboardingShade", "onboardingShadeAbove"}) {
        QQuickItem* s = findItem(w->contentItem(), QString::fromLatin1(shade));
        ASSERT_NE(s, nullptr) << shade;
        const QRectF r(s->mapToScene(QPointF(0, 0)), s->size());
        EXPECT_FALSE(r.intersects(notice)) << shade;
    }
}

// The settings window closes on Escape, as the app's dialogs do.
TEST_F(ShellWindowsTest, SettingsCloseOnEscape)
{
    controller->showSettingsWindow();
    QQuickWindow* w = controller->settingsWindow();
    ASSERT_NE(w, nullptr);
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
}

// The quit notice by keyboard: with no button focused Return is "Quit"; Return presses the
// focused "Keep Open", which shows the focus the keyboard gave it.
TEST_F(ShellWindowsTest, TheQuitNoticeAnswersReturn)
{
    QQuickWindow* w = openMain();
    w->close();
    QObject* notice = object("quitNoticeDialog");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notice->property("opened").toBool(); }));
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !notice->property("visible").toBool(); }));

    QMetaObject::invokeMethod(notice, "open");
    ASSERT_TRUE(waitUntil([&] { return notice->property("opened").toBool(); }));
    QQuickItem* keepOpen = item("quitNoticeKeepOpen");
    ASSERT_NE(keepOpen, nullptr);
    keepOpen->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(findItem(keepOpen, QStringLiteral("focusRing"))->isVisible());
    // LIRRA_SCREENSHOT_DIR set: keep a picture of the notice in each theme for a person to look at.
    if (const QString shots = qEnvironmentVariable("LIRRA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const ThemePreference before = ThemeManager::shared().preference();
        for (ThemePreference theme : {ThemePreference::light, ThemePreference::dark}) {
            ThemeManager::shared().setPreference(theme);
            QTest::qWait(100);
            w->grabWindow().save(QStringLiteral("%1/quit-notice-%2.png")
                                     .arg(shots, QLatin1String(theme == ThemePreference::light ? "light" : "dark")));
        }
        ThemeManager::shared().setPreference(before);
    }
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !notice->property("visible").toBool(); }));
    EXPECT_EQ(quits, 1);
}
