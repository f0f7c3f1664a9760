#include "ShellWindowsFixture.h"
#include "app/AppController.h"
#include "app/LaunchTask.h"
#include "app/NoUpdater.h"
#include "app/TrayIcon.h"
#include "lifecycle/LocalModelAvailability.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QAccessible>
#include <QtQml/qqmlextensionplugin.h>
#include "design/AdaptiveColors.h"
#include "design/ThemeManager.h"

#include <gtest/gtest.h>

#include "app/QmlPlugins.h"

using qmltest::findItem;

TEST_F(ShellWindowsTest, MainWindowOpensAt1100By750WithItsColumnsAndSidebar)
{
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "main");
    EXPECT_EQ(w->title(), "Lirra Notes");
    // 1100 by 750 where the screen has room; never larger than the screen, frame included (the
    // test screen is 800 by 800).
    const QRect area = w->screen()->availableGeometry();
    const QMargins frame = w->frameMargins();
    EXPECT_EQ(w->size(), QSize(1100, 750).boundedTo(area.marginsRemoved(frame).size()));
    EXPECT_TRUE(area.contains(w->frameGeometry()));
    EXPECT_LE(w->minimumWidth(), 700);
    EXPECT_GE(w->minimumHeight(), 500);
    EXPECT_EQ(vm.loads, 1);
    EXPECT_EQ(controller->mainContentShows(), 1);

    ASSERT_NE(item("mainNavigationSplitView"), nullptr);
    ASSERT_NE(item("sidebar"), nullptr);
    QStringList titles;
    for (const char* name : {"sidebarItem_Meetings", "sidebarItem_Notes", "sidebarItem_Assistant"}) {
        QQuickItem* row = item(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        titles << row->property("text").toString();
    }
    EXPECT_EQ(titles, (QStringList{"Meetings", "Notes", "Assistant"}));
    EXPECT_TRUE(item("sidebarItem_Meetings")->property("highlighted").toBool());
    EXPECT_NE(item("meetingListView"), nullptr);
    EXPECT_NE(item("meetingDetailPlaceholder"), nullptr);
}

// Below a width the sidebar becomes a rail of the sections' symbols: the meeting list and the
// detail keep their room, and the sections stay one press away, named for a screen reader.
TEST_F(ShellWindowsTest, TheSidebarCollapsesToARailInANarrowWindow)
{
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    QQuickItem* sidebarColumn = item("sidebarColumn");
    QQuickItem* detail = item("detailColumn");
    ASSERT_TRUE(sidebarColumn && detail);
    const char* rows[] = {"sidebarItem_Meetings", "sidebarItem_Notes", "sidebarItem_Assistant"};
    const struct {
        int width;
        bool rail;
    } cases[] = {{1100, false}, {1000, false}, {999, true}, {800, true}, {w->minimumWidth(), true}, {1200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        w->resize(c.width, 750);
        ASSERT_TRUE(waitUntil([&] { return qAbs(item("mainNavigationSplitView")->width() - c.width) < 1; }));
        waitUntil([] { return false; }, 50);  // laid out
        if (c.rail) {
            EXPECT_EQ(sidebarColumn->width(), 56);
        } else {
            EXPECT_GE(sidebarColumn->width(), 200);
            EXPECT_LE(sidebarColumn->width(), 240);
        }
        EXPECT_GE(detail->width(), 400);
        for (const char* name : rows) {
            QQuickItem* row = item(QString::fromLatin1(name));
            ASSERT_NE(row, nullptr) << name;
            EXPECT_EQ(row->property("display").toInt(), c.rail ? 0 : 2) << name;  // IconOnly, TextBesideIcon
            EXPECT_LE(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).right(), sidebarColumn->width());
        }
        QAccessibleInterface* notes = QAccessible::queryAccessibleInterface(item("sidebarItem_Notes"));
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->text(QAccessible::Name), QStringLiteral("Notes"));
    }
    // A section chosen from the rail.
    w->resize(800, 750);
    ASSERT_TRUE(waitUntil([&] { return sidebarColumn->width() == 56; }));
    QMetaObject::invokeMethod(item("sidebarItem_Notes"), "clicked");
    EXPECT_EQ(object("mainWindowState")->property("selectedSection").toString(), QStringLiteral("Notes"));
}

TEST_F(ShellWindowsTest, SectionsChooseTheColumnsAndTheCurrentMeetingIsFollowed)
{
    openMain();
    auto* state = object("mainWindowState");
    ASSERT_NE(state, nullptr);

    state->setProperty("selectedSection", "Notes");
    ASSERT_TRUE(waitUntil([&] { return item("notesPlaceholder") != nullptr; }));
    EXPECT_TRUE(item("sidebarItem_Notes")->property("highlighted").toBool());
    EXPECT_FALSE(item("sidebarItem_Meetings")->property("highlighted").toBool());
    EXPECT_EQ(item("notesPlaceholderTitle")->property("text").toString(), "Select a note");
    EXPECT_NE(item("notesListView"), nullptr);

    state->setProperty("selectedSection", "Assistant");
    ASSERT_TRUE(waitUntil([&] { return item("agentPanelView") != nullptr; }));
    EXPECT_FALSE(item("contentColumn")->isVisible());

    // A recording started elsewhere brings the window to that meeting.
    vm.setCurrentMeeting("B", "Planning");
    ASSERT_TRUE(waitUntil([&] { return item("meetingDetailView") != nullptr; }));
    EXPECT_EQ(state->property("selectedSection").toString(), "Meetings");
    EXPECT_TRUE(item("contentColumn")->isVisible());

    // Leaving the section clears the selection with a short fade of the detail column.
    QQuickItem* detail = item("detailColumn");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->opacity(), 1.0);
    state->setProperty("selectedSection", "Notes");
    EXPECT_LT(detail->opacity(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return detail->opacity() == 1.0; }, 2000));
}

TEST_F(ShellWindowsTest, TheViewModelErrorIsShownAndCanBeDismissed)
{
    openMain();
    QQuickItem* banner = item("errorBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    vm.setError("Microphone access was denied.");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(item("errorBannerText")->property("text").toString(), "Microphone access was denied.");
    QQuickItem* dismiss = item("errorBannerDismiss");
    ASSERT_NE(dismiss, nullptr);
    const QPointF centre = dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2));
    QTest::mouseClick(controller->mainWindow(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(waitUntil([&] { return vm.error().isEmpty(); }));
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(ShellWindowsTest, ShortcutsActOnTheWindowAndTheViewModel)
{
    QQuickWindow* w = openMain();
    w->requestActivate();
    waitUntil([w] { return w->isActive(); }, 1000);
    auto* state = object("mainWindowState");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } presses[] = {{Qt::Key_2, Qt::ControlModifier}, {Qt::Key_R, Qt::ControlModifier},
                   {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_N, Qt::ControlModifier}};
    for (const auto& p : presses)
        QTest::keyClick(w, p.key, p.mods);
    EXPECT_EQ(state->property("selectedSection").toString(), "Notes");
    EXPECT_EQ(vm.toggles, 1);
    EXPECT_EQ(vm.stops, 1);
    EXPECT_TRUE(state->property("showingNewMeeting").toBool());
    auto* sheet = object("newMeetingSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("visible").toBool());
    // The sheet closes through its flag: Escape writes it false, as every way out does.
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(state->property("showingNewMeeting").toBool());
    EXPECT_FALSE(sheet->property("visible").toBool());
}

// In every view of the main window a focused button is pressed by Return and Enter as by Space
// ("New Meeting" here); Ctrl+F puts the keyboard in the search field of the list shown.
TEST_F(ShellWindowsTest, ReturnPressesTheFocusedButtonAndCtrlFGoesToTheSearch)
{
    QQuickWindow* w = openMain();
    w->requestActivate();
    waitUntil([w] { return w->isActive(); }, 1000);
    auto* state = object("mainWindowState");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(int(key));
        QQuickItem* button = item("newMeetingButton");
        ASSERT_NE(button, nullptr);
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w, key);
        EXPECT_TRUE(state->property("showingNewMeeting").toBool());
        state->setProperty("showingNewMeeting", false);
    }

    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return item("meetingSearchField") && item("meetingSearchField")->hasActiveFocus(); }));
    QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("notesSearchField")); }));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return item("notesSearchField")->hasActiveFocus(); }));
}

// Every Tab stop of the main window shows its ring: the sidebar's rows, the list's title bar.
TEST_F(ShellWindowsTest, EveryTabStopOfTheMainWindowShowsItsRing)
{
    QQuickWindow* w = openMain();
    w->requestActivate();
    waitUntil([w] { return w->isActive(); }, 1000);
    item("meetingSearchField")->forceActiveFocus(Qt::TabFocusReason);
    QStringList stops;
    EXPECT_EQ(qmltest::tabStopsWithoutRing(w, &stops).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_TRUE(stops.contains(QStringLiteral("sidebarItem_Meetings"))) << stops.join(QStringLiteral(", ")).toStdString();
}

// One version text: the About box says the version with its build number, as the settings do.
TEST_F(ShellWindowsTest, TheAboutBoxAndTheSettingsShowOneVersion)
{
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    QObject* about = object("aboutDialog");
    ASSERT_NE(about, nullptr);
    QMetaObject::invokeMethod(about, "open");
    ASSERT_TRUE(waitUntil([&] { return about->property("opened").toBool(); }));
    QObject* text = qmltest::findObject(about, QStringLiteral("aboutVersionText"));
    ASSERT_NE(text, nullptr);
    controller->showSettingsWindow();
    QQuickItem* row = findItem(controller->settingsWindow()->contentItem(), "versionRow");
    ASSERT_NE(row, nullptr);
    const QString settingsVersion = row->property("value").toString();
    EXPECT_TRUE(settingsVersion.contains(QRegularExpression(QStringLiteral("^\\S+ \\(\\S+\\)$")))) << settingsVersion.toStdString();
    EXPECT_EQ(qmltest::textOf(text), QStringLiteral("Version ") + settingsVersion);
    controller->settingsWindow()->close();
}

TEST_F(ShellWindowsTest, UpdateCommandSitsInTheHelpMenuDisabledWithoutAnUpdater)
{
    openMain();
    auto* action = object("checkForUpdatesAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->property("text").toString(), QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_FALSE(action->property("enabled").toBool());
    EXPECT_EQ(action->property("shortcut").value<QKeySequence>(), QKeySequence("Ctrl+Shift+U"));

    // Drawn as disabled, not in the text colour of the items that can be chosen.
    QObject* menu = object("helpMenu");
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    auto textColour = [menu](int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        auto* label = item ? findItem(item, QStringLiteral("menuItemLabel")) : nullptr;
        return label ? label->property("color").value<QColor>() : QColor();
    };
    const QColor enabled = textColour(0);   // "About Lirra Notes"
    const QColor disabled = textColour(2);  // after the separator
    ASSERT_TRUE(enabled.isValid() && disabled.isValid());
    EXPECT_NE(disabled, enabled);
    EXPECT_EQ(disabled, AdaptiveColors(&ThemeManager::shared()).textTertiary());
    QMetaObject::invokeMethod(menu, "close");
}

TEST_F(ShellWindowsTest, OnboardingGateCoversTheWindowUntilSkipped)
{
    settings.setHasCompletedOnboarding(false);
    openMain();
    auto* gate = object("onboardingSheet");
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->property("visible").toBool());
    QTest::keyClick(controller->mainWindow(), Qt::Key_Escape);
    EXPECT_TRUE(gate->property("visible").toBool());
    // The gate presents the onboarding: one step forward before skipping.
    auto* first = qobject_cast<QQuickItem*>(gate->findChild<QObject*>("onboardingAdvanceButton"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return first->width() > 0; }));
    EXPECT_EQ(first->property("text").toString(), "Get Started");
    QTest::mouseClick(controller->mainWindow(), Qt::LeftButton, {},
                      first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return first->property("text").toString() != "Get Started"; }));
    auto* skip = qobject_cast<QQuickItem*>(gate->findChild<QObject*>("skipOnboardingButton"));
    ASSERT_NE(skip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return skip->width() > 0; }));
    const QPointF centre = skip->mapToScene(QPointF(skip->width() / 2, skip->height() / 2));
    QTest::mouseClick(controller->mainWindow(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(waitUntil([&] { return settings.hasCompletedOnboarding(); }));
    EXPECT_TRUE(waitUntil([&] { return !gate->property("visible").toBool(); }));

    // Presented again (the setting false once more), the onboarding starts from its welcome page.
    settings.setHasCompletedOnboarding(false);
    ASSERT_TRUE(waitUntil([&] { return gate->property("visible").toBool(); }));
    QObject* view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = gate->findChild<QObject*>("onboardingView")) != nullptr; }));
    auto* advance = view->findChild<QObject*>("onboardingAdvanceButton");
    ASSERT_NE(advance, nullptr);
    EXPECT_EQ(advance->property("text").toString(), "Get Started");
}

TEST_F(ShellWindowsTest, ClosingWithoutATrayKeepsARunningMeetingReachable)
{
    // No tray host here (offscreen): a recording keeps the window, minimised.
    QQuickWindow* w = openMain();
    ASSERT_FALSE(controller->trayAvailable());
    vm.setPhase(MeetingPhase::recording);
    w->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->mainWindow(), w);
}

TEST_F(ShellWindowsTest, ReopeningTheMainWindowRunsTheStartUpWorkAgainWithFreshState)
{
    QQuickWindow* w = openMain();
    object("mainWindowState")->setProperty("selectedSection", "Notes");
    // Close as the tray-backed app does: the content goes away.
    delete w;
    ASSERT_EQ(controller->mainWindow(), nullptr);
    QQuickWindow* again = openMain();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(controller->mainContentShows(), 2);
    EXPECT_EQ(vm.loads, 2);
    EXPECT_EQ(object("mainWindowState")->property("selectedSection").toString(), "Meetings");
}

// A main window opened again (a second start's hand-over, the tray's "Open") shows the meeting
// being recorded, else the meeting that was open when it closed, at the size it had.
TEST_F(ShellWindowsTest, TheWindowOpenedAgainShowsTheRecordingOrTheOpenMeetingAtItsSize)
{
    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    w->resize(760, 560);
    ASSERT_TRUE(waitUntil([w] { return w->size() == QSize(760, 560); }, 2000));
    object("mainWindowState")->setProperty("selectedMeetingId", "A");
    controller->rememberMainWindow();
    delete w;

    QQuickWindow* again = openMain();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object("mainWindowState")->property("selectedMeetingId").toString(), "A");
    EXPECT_EQ(object("mainWindowState")->property("detailMeetingId").toString(), "A");
    EXPECT_EQ(again->size(), QSize(760, 560));

    // Meanwhile a meeting records: that one shows.
    controller->rememberMainWindow();
    delete again;
    vm.setCurrentMeeting("B", "Standup");
    vm.setPhase(MeetingPhase::recording);
    ASSERT_NE(openMain(), nullptr);
    EXPECT_EQ(object("mainWindowState")->property("selectedSection").toString(), "Meetings");
    EXPECT_EQ(object("mainWindowState")->property("detailMeetingId").toString(), "B");
}

TEST_F(ShellWindowsTest, SettingsWindowIsNeverSmallerThan500By400)
{
    controller->showSettingsWindow();
    QQuickWindow* w = controller->settingsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "settings");
    EXPECT_EQ(w->minimumSize(), QSize(500, 400));
    EXPECT_NE(findItem(w->contentItem(), "settingsView"), nullptr);

    // Ctrl+W closes it, as a keyboard user expects of a settings window.
    w->show();
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
}

// The settings window opened from a control (the onboarding's "Open Settings"), by the keyboard
// or a click, and closed again by Escape, Ctrl+W or the title bar gives the keyboard back to
// that control with its focus ring shown, so that what Return would do is in sight.
TEST_F(ShellWindowsTest, ClosedSettingsGiveTheFocusBackVisiblyToTheControlThatOpenedThem)
{
    // No model server listens: the model step offers "Open Settings".
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv(LocalLanguageModelClient::kEndpointVariable, QStringLiteral("http://127.0.0.1:%1/v1").arg(port).toUtf8());
    LocalModelAvailability::setSettingsOpener([this] { controller->showSettingsAt(QStringLiteral("languageModelRow")); });
    // Put back however the test ends.
    struct Restore {
        ~Restore()
        {
            LocalModelAvailability::setSettingsOpener({});
            qunsetenv(LocalLanguageModelClient::kEndpointVariable);
        }
    } restore;
    settings.setHasCompletedOnboarding(false);

    QQuickWindow* main = openMain();
    ASSERT_NE(main, nullptr);
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QObject* gate = object("onboardingSheet");
    ASSERT_NE(gate, nullptr);
    QQuickItem* advance = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance = qobject_cast<QQuickItem*>(gate->findChild<QObject*>("onboardingAdvanceButton"));
        return advance && advance->width() > 0;
    }));
    QTest::keyClick(main, Qt::Key_Return);  // no button focused: the primary one
    QQuickItem* opener = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        opener = qobject_cast<QQuickItem*>(gate->findChild<QObject*>("openModelSettingsButton"));
        return opener && qmltest::isShown(opener);
    }, 10000));
    for (int i = 0; i < 20 && !opener->hasActiveFocus(); ++i)
        QTest::keyClick(main, Qt::Key_Tab);
    ASSERT_TRUE(opener->hasActiveFocus());
    const auto ringShown = [&] {
        auto* ring = opener->findChild<QQuickItem*>(QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    };
    EXPECT_TRUE(ringShown());

    const struct {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } closings[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.how);
        QTest::keyClick(main, Qt::Key_Return);
        QQuickWindow* settingsWindow = controller->settingsWindow();
        ASSERT_NE(settingsWindow, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
        EXPECT_FALSE(ringShown());
        QTest::keyClick(settingsWindow, closing.key, closing.modifiers);
        ASSERT_TRUE(waitUntil([&] { return !settingsWindow->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(main)) << "the main window never got the keyboard back";
        EXPECT_TRUE(opener->hasActiveFocus());
        EXPECT_TRUE(waitUntil(ringShown));
    }

    // Opened with a click on it (its ring gone) and closed from the title bar, the same: the
    // focus is on it, and Return would open them again.
    QQuickItem* skip = qobject_cast<QQuickItem*>(gate->findChild<QObject*>("skipOnboardingButton"));
    ASSERT_NE(skip, nullptr);
    skip->forceActiveFocus(Qt::TabFocusReason);
    QTest::mouseClick(main, Qt::LeftButton, {}, opener->mapToScene(QPointF(opener->width() / 2, opener->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->settingsWindow()));
    controller->settingsWindow()->close();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(opener->hasActiveFocus());
    EXPECT_TRUE(waitUntil(ringShown));
}

TEST_F(ShellWindowsTest, PopoverFollowsThePhase)
{
    controller->showPopover(QRect(900, 0, 24, 24));
    QQuickWindow* w = controller->popoverWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width(), 280);
    auto find = [&](const char* name) { return findItem(w->contentItem(), QString::fromLatin1(name)); };
    ASSERT_NE(find("popoverHeader"), nullptr);
    EXPECT_FALSE(find("popoverHeader")->isVisible());
    const int idleHeight = w->height();

    vm.setCurrentMeeting("A", "Design review");
    vm.setElapsed(3725);
    vm.setPhase(MeetingPhase::recording);
    EXPECT_TRUE(find("popoverHeader")->isVisible());
    EXPECT_TRUE(find("popoverControls")->isVisible());
    EXPECT_EQ(find("popoverTitle")->property("text").toString(), "Design review");
    EXPECT_EQ(find("popoverElapsed")->property("text").toString(), "01:02:05");
    EXPECT_TRUE(find("recordingDot")->isVisible());
    // Positioners lay out before the next frame.
    EXPECT_TRUE(waitUntil([&] { return w->height() > idleHeight; }));

    vm.setPhase(MeetingPhase::paused);
    EXPECT_TRUE(find("popoverPausedText")->isVisible());
    QQuickItem* pause = find("popoverButton_pauseResume");
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pause->width() > 0 && pause->y() + pause->parentItem()->y() > 0; }));
    const QPointF centre = pause->mapToScene(QPointF(pause->width() / 2, pause->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(vm.pauseResumes, 1);

    vm.setPhase(MeetingPhase::enhancing);
    EXPECT_TRUE(find("popoverEnhancingText")->isVisible());
    EXPECT_FALSE(find("popoverControls")->isVisible());

    QQuickItem* quick = find("popoverQuickMeeting");
    ASSERT_NE(quick, nullptr);
    const QPointF q = quick->mapToScene(QPointF(quick->width() / 2, quick->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, q.toPoint());
    EXPECT_EQ(vm.quickMeetings, 1);
    EXPECT_NE(controller->mainWindow(), nullptr);
}

// The popover closes as desktop popovers do: on Escape, and as soon as anything else takes the
// focus (a click on the main window, on the desktop or on another program); the keyboard is then
// the main window's again at once, so its shortcuts work.
TEST_F(ShellWindowsTest, PopoverClosesOnEscapeOrAClickElsewhereAndGivesTheKeyboardBack)
{
    QQuickWindow* main = openMain();
    ASSERT_NE(main, nullptr);
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // Here the popover is opened again at once after each close (the tray click case is last).
    controller->setPopoverReopenDelay(std::chrono::milliseconds(0));
    // Keys go where the platform sends them: to the window that has the focus.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    };
    auto open = [&] {
        controller->showPopover(QRect(900, 0, 24, 24));
        QQuickWindow* popover = controller->popoverWindow();
        return popover && QTest::qWaitForWindowActive(popover);
    };
    auto closed = [&] { return waitUntil([&] { return !controller->popoverWindow()->isVisible(); }); };
    auto shortcutsWork = [&] {
        const int toggles = vm.toggles, stops = vm.stops;
        press(Qt::Key_R, Qt::ControlModifier);
        press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        return vm.toggles == toggles + 1 && vm.stops == stops + 1;
    };

    ASSERT_TRUE(open());
    press(Qt::Key_Escape, {});
    EXPECT_TRUE(closed()) << "Escape left the popover open";
    EXPECT_EQ(QGuiApplication::focusWindow(), main);
    EXPECT_TRUE(shortcutsWork());

    // A click on the main window activates it.
    ASSERT_TRUE(open());
    main->requestActivate();
    EXPECT_TRUE(closed()) << "a click on the main window left the popover open";
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(shortcutsWork());

    // A click on the desktop, or on another program, gives the focus to something else.
    QWindow elsewhere;
    elsewhere.setGeometry(0, 300, 100, 100);
    elsewhere.show();
    ASSERT_TRUE(open());
    elsewhere.requestActivate();
    EXPECT_TRUE(closed()) << "a click elsewhere left the popover open";

    // The tray icon's own click, which took the focus away and so closed the popover, does not
    // open it again at once; a later click does.
    ASSERT_TRUE(open());
    controller->setPopoverReopenDelay(std::chrono::hours(1));
    elsewhere.requestActivate();
    ASSERT_TRUE(closed());
    controller->showPopover(QRect(900, 0, 24, 24));
    EXPECT_FALSE(controller->popoverWindow()->isVisible());
    controller->setPopoverReopenDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(open());
}

TEST(PopoverGeometry, HangsFromTheIconAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(280, 200);
    EXPECT_EQ(AppController::popoverGeometry(QRect(900, 0, 24, 24), size, screen), QRect(772, 24, 280, 200));
    EXPECT_EQ(AppController::popoverGeometry(QRect(1900, 0, 20, 24), size, screen).right(), 1919);
    EXPECT_EQ(AppController::popoverGeometry(QRect(900, 1056, 24, 24), size, screen), QRect(772, 856, 280, 200));
}

TEST(TrayIcon, SymbolAndMenuFollowThePhase)
{
    FakeShellViewModel vm;
    NoUpdater updater;
    UpdateCommand command(&updater);
    TrayIcon tray(vm, command);
    EXPECT_EQ(tray.symbolName(), "leaf.fill");
    auto texts = [&] {
        QStringList t;
        for (QAction* a : tray.menu()->actions())
            if (!a->isSeparator())
                t << a->text();
        return t;
    };
    // The menu's own words for the same things: "Settings…" as in the main window, the app's
    // whole name.
    EXPECT_EQ(texts(), (QStringList{"Open Lirra Notes", "Quick Meeting", QString::fromUtf8("Settings\u2026"),
                                    QString::fromUtf8("Check for Updates\u2026"), "Quit Lirra Notes"}));
    const struct {
        MeetingPhase phase;
        const char* symbol;
    } steps[] = {{MeetingPhase::recording, "record.circle.fill"}, {MeetingPhase::paused, "pause.circle.fill"},
                 {MeetingPhase::ended, "leaf.fill"}, {MeetingPhase::enhancing, "sparkles"},
                 {MeetingPhase::complete, "leaf.fill"}};
    vm.setCurrentMeeting("A", "Sync");
    for (const auto& s : steps) {
        vm.setPhase(s.phase);
        EXPECT_EQ(tray.symbolName(), QString::fromLatin1(s.symbol));
    }
    vm.setPhase(MeetingPhase::paused);
    vm.setElapsed(59);
    const QStringList paused = texts();
    ASSERT_GE(paused.size(), 3);
    EXPECT_EQ(paused[0], QString::fromUtf8("Sync \u00b7 Paused \u00b7 00:00:59"));
    EXPECT_EQ(paused[1], "Resume");
    EXPECT_EQ(paused[2], "Stop");
    tray.menu()->actions()[2]->trigger();
    EXPECT_EQ(vm.stops, 1);
}

TEST_F(ShellWindowsTest, TheNewMeetingSheetStartsAfreshEachTimeItOpens)
{
    openMain();
    auto* state = object("mainWindowState");
    ASSERT_NE(state, nullptr);
    state->setProperty("showingNewMeeting", true);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = item("meetingTitleField")) && title->isVisible(); }));
    title->setProperty("text", "Half typed");
    QMetaObject::invokeMethod(title, "textEdited");
    QQuickItem* toggle = item("startRecordingToggle");
    ASSERT_NE(toggle, nullptr);
    toggle->setProperty("checked", true);
    QMetaObject::invokeMethod(toggle, "toggled");
    // "Cancel" closes it through the flag.
    QQuickItem* cancel = item("cancelNewMeetingButton");
    ASSERT_NE(cancel, nullptr);
    QMetaObject::invokeMethod(cancel, "clicked");
    EXPECT_FALSE(state->property("showingNewMeeting").toBool());

    state->setProperty("showingNewMeeting", true);
    ASSERT_TRUE(waitUntil([&] { return item("meetingTitleField")->isVisible(); }));
    EXPECT_EQ(item("meetingTitleField")->property("text").toString(), QString());
    EXPECT_FALSE(item("startRecordingToggle")->property("checked").toBool());
    EXPECT_TRUE(item("meetingTypeChip_Other")->property("selected").toBool());
}

// The notes section over the app's store: a note opens in the editor beside the list, the
// window's Ctrl+Shift+N opens the new-note sheet, and the note's meeting link shows that meeting.
TEST_F(ShellWindowsTest, NotesSectionOpensANoteAndItsMeetingLinkShowsTheMeeting)
{
    Meeting meeting;
    meeting.id = Uuid::create();
    meeting.title = "Retro";
    meeting.startTime = meeting.createdAt = meeting.updatedAt = Instant::now();
    DatabaseManager::shared().saveMeeting(meeting);
    Note note;
    note.id = Uuid::create();
    note.meetingID = meeting.id;
    note.content = "Retro follow-ups";
    note.createdAt = note.updatedAt = Instant::now();
    DatabaseManager::shared().saveNote(note);

    QQuickWindow* w = openMain();
    ASSERT_NE(w, nullptr);
    auto* state = object("mainWindowState");
    state->setProperty("selectedSection", "Notes");
    ASSERT_TRUE(waitUntil([&] { return item("notesListView") != nullptr; }));
    QObject* notes = object("notesViewModel");
    ASSERT_NE(notes, nullptr);
    notes->setProperty("selectedItemID", Uuid::toText(note.id));
    ASSERT_TRUE(waitUntil([&] { return item("noteDetailView") != nullptr; }));
    EXPECT_EQ(item("noteTitle")->property("text").toString(), "Retro follow-ups");

    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QObject* sheet = object("newNoteSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));

    QQuickItem* link = item("meetingLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->property("text").toString(), "Retro");
    QMetaObject::invokeMethod(link, "clicked");
    EXPECT_EQ(state->property("selectedSection").toString(), "Meetings");
    EXPECT_EQ(state->property("selectedMeetingId").toString(), Uuid::toText(meeting.id));
    DatabaseManager::shared().deleteMeeting(meeting.id);
}

// The main window's own texts (menu, sidebar with its selection, columns) read well in both
// themes.
TEST_F(ShellWindowsTest, TheMainWindowsTextsAreReadableInBothThemes)
{
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        QQuickWindow* w = openMain();
        ASSERT_NE(w, nullptr);
        QTest::qWait(100);
        EXPECT_EQ(qmltest::unreadableReport(w->contentItem()), "");
        // The menu bar is outside the content item.
        EXPECT_EQ(qmltest::unreadableReport(qobject_cast<QQuickItem*>(object("menuBar"))), "");
    }
    ThemeManager::shared().setPreferenceName(QStringLiteral("System"));
}

// The popover says what the menus say, and its texts (the Stop label on red included) read
// well in both themes.
TEST_F(ShellWindowsTest, ThePopoverUsesTheMenusWordsAndReadsInBothThemes)
{
    controller->showPopover(QRect(900, 0, 24, 24));
    QQuickWindow* w = controller->popoverWindow();
    ASSERT_NE(w, nullptr);
    auto find = [&](const char* name) { return findItem(w->contentItem(), QString::fromLatin1(name)); };
    EXPECT_EQ(find("popoverOpen")->property("title").toString(), "Open Lirra Notes");
    EXPECT_EQ(find("popoverPreferences")->property("title").toString(), QString::fromUtf8("Settings\u2026"));
    EXPECT_EQ(find("popoverQuit")->property("title").toString(), "Quit Lirra Notes");

    vm.setCurrentMeeting("A", "Design review");
    vm.setPhase(MeetingPhase::recording);
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        QTest::qWait(50);
        EXPECT_EQ(qmltest::unreadableReport(w->contentItem()), "");
    }
    ThemeManager::shared().setPreferenceName(QStringLiteral("System"));
}
