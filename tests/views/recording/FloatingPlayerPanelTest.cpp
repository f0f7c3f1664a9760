// The floating recording panel: when it shows, where, and what its background and buttons do,
// over a real application state.
#include "QmlTestSupport.h"
#include "RecordingTestSupport.h"
#include "design/Typography.h"
#include "views/recording/FloatingPlayerPanel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QStyleHints>

using qmltest::findItem;
using qmltest::isShown;
using qmltest::textOf;

namespace {

TEST(FloatingPlayerPanelRules, ShowsOnlyWithTheSettingOnWhileRecordingOrPaused)
{
    const MeetingPhase phases[] = {MeetingPhase::idle,   MeetingPhase::prepared,  MeetingPhase::recording,
                                   MeetingPhase::paused, MeetingPhase::ended,     MeetingPhase::enhancing,
                                   MeetingPhase::complete};
    for (MeetingPhase phase : phases) {
        const bool running = phase == MeetingPhase::recording || phase == MeetingPhase::paused;
        EXPECT_EQ(FloatingPlayerPanel::shouldShow(true, phase), running) << int(phase);
        EXPECT_FALSE(FloatingPlayerPanel::shouldShow(false, phase)) << int(phase);
    }
}

TEST(FloatingPlayerPanelRules, PlacedAtTheTopRightOfTheAvailableArea)
{
    struct Case {
        QRect available;
        QSize panel;
        QPoint topLeft;
    };
    const Case cases[] = {
        // Left edge 320 from the right edge, bottom edge 64 below the top edge.
        {{0, 0, 1400, 900}, {300, 44}, {1080, 20}},
        // A panel taller than 64 reaches above the area's top, as the placement asks.
        {{0, 0, 1400, 900}, {300, 80}, {1080, -16}},
        // A second screen to the right, below a top bar.
        {{1920, 24, 1280, 1000}, {300, 44}, {2880, 44}},
    };
    for (const Case& c : cases) {
        const QPoint at = FloatingPlayerPanel::placement(c.available, c.panel);
        EXPECT_EQ(at, c.topLeft) << c.available.x() << "," << c.available.y();
        EXPECT_EQ(at.x() + FloatingPlayerPanel::kRightInset, c.available.x() + c.available.width());
        EXPECT_EQ(at.y() + c.panel.height(), c.available.y() + FloatingPlayerPanel::kTopInset);
    }
}

// The tray popover opens near its icon: the panel goes where the popover does not cover it.
TEST(FloatingPlayerPanelRules, KeepsClearOfTheTrayPopover)
{
    const QRect screen(0, 0, 1400, 900);
    const QSize panel(300, 44);
    const struct {
        const char* where;
        QRect popover;
        QPoint topLeft;
    } cases[] = {
        {"no popover window", QRect(), {1080, 20}},
        {"hanging from an icon at the top left", {0, 24, 280, 360}, {1080, 20}},
        {"opening upwards from an icon at the bottom right", {1120, 516, 280, 360}, {1080, 20}},
        {"another screen's", {1800, 24, 280, 360}, {1080, 20}},
        {"hanging from an icon at the top right: the other top corner", {1120, 24, 280, 360}, {20, 20}},
        // A popover across the whole top: below it.
        {"across the whole top", {0, 0, 1400, 300}, {1080, 308}},
        // Nowhere clear on the screen: the usual place.
        {"the whole screen", {0, 0, 1400, 900}, {1080, 20}},
    };
    for (const auto& c : cases) {
        const QPoint at = FloatingPlayerPanel::placement(screen, panel, c.popover);
        EXPECT_EQ(at, c.topLeft) << c.where;
        if (c.popover.isValid() && c.popover != screen)
            EXPECT_FALSE(QRect(at, panel).intersects(c.popover)) << c.where;
    }
}

// Clear of the tray popover and of the main window's own menu bar (File, Edit, Help) where
// there is room, and of the whole main window where that leaves room: the tray at the top right,
// the top left or the bottom right; the main window maximised, at its usual size or small;
// screens of 1400x900, 1280x720 and 800x600; and where there is no room.
TEST(FloatingPlayerPanelRules, KeepsClearOfTheTrayPopoverAndTheMenuBar)
{
    const QSize panel(300, 44);
    const QRect wide(0, 0, 1280, 720), small(0, 0, 800, 600);
    // Popovers hanging from (or rising above) a tray icon; menu bars of a maximised window and
    // of the window at its usual size, centred.
    const QRect popTopRight(1000, 24, 280, 300), popTopLeft(0, 24, 280, 300), popBottomRight(1000, 396, 280, 300);
    const QRect barMaximised(0, 30, 1280, 30), barWindow(90, 32, 1100, 30);
    const QRect smallPopTopRight(520, 24, 280, 300), smallPopTopLeft(0, 24, 280, 300), smallPopBottomRight(520, 276, 280, 300);
    const QRect smallBarMaximised(0, 30, 800, 30), smallBarWindow(4, 32, 792, 30);
    // The windows' frames: a usual-size window fills the height of a small screen.
    const QRect windowUsual(90, 2, 1100, 718), smallWindowUsual(4, 2, 792, 598);
    // A large screen where the window at its usual size leaves room around it.
    const QRect large(0, 0, 1400, 900), largeWindow(150, 58, 1100, 750), largeBar(150, 58, 1100, 38);
    const QRect largePopTopRight(1120, 24, 280, 300), largePopBottomRight(1120, 576, 280, 300);
    const QRect leftWindow(0, 0, 600, 400), leftBar(0, 30, 600, 30);
    const struct {
        const char* where;
        QRect available;
        QRect popover;
        QRect menuBar;
        QRect mainWindow;
        QPoint topLeft;
        bool clearOfWindow;
    } cases[] = {
        {"1280: tray top right, maximised: the top left, below the menu bar", wide, popTopRight, barMaximised, wide, {20, 68}, false},
        {"1280: tray top right, usual size: the top left, below the menu bar", wide, popTopRight, barWindow, windowUsual, {20, 70}, false},
        {"1280: tray top left, maximised: the top right, below the menu bar", wide, popTopLeft, barMaximised, wide, {960, 68}, false},
        {"1280: tray top left, usual size", wide, popTopLeft, barWindow, windowUsual, {960, 70}, false},
        {"1280: tray bottom right, maximised", wide, popBottomRight, barMaximised, wide, {960, 68}, false},
        {"1280: tray bottom right, usual size", wide, popBottomRight, barWindow, windowUsual, {960, 70}, false},
        {"1280: tray top right, main window closed: the top left", wide, popTopRight, QRect(), QRect(), {20, 20}, true},
        {"1280: no tray, maximised: the top right, below the menu bar", wide, QRect(), barMaximised, wide, {960, 68}, false},
        {"1280: tray top right, small window at the left: the bottom right, clear of it", wide, popTopRight, leftBar, leftWindow, {960, 656}, true},
        {"1400: tray top right, usual size: the bottom right, clear of the window", large, largePopTopRight, largeBar, largeWindow, {1080, 836}, true},
        {"1400: tray bottom right, usual size: the bottom left, clear of the window", large, largePopBottomRight, largeBar, largeWindow, {20, 836}, true},
        {"800: tray top right, maximised", small, smallPopTopRight, smallBarMaximised, small, {20, 68}, false},
        {"800: tray top right, usual size", small, smallPopTopRight, smallBarWindow, smallWindowUsual, {20, 70}, false},
        {"800: tray top left, maximised", small, smallPopTopLeft, smallBarMaximised, small, {480, 68}, false},
        {"800: tray bottom right, usual size", small, smallPopBottomRight, smallBarWindow, smallWindowUsual, {480, 70}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at = FloatingPlayerPanel::placement(c.available, panel, c.popover, c.menuBar, c.mainWindow);
        EXPECT_EQ(at, c.topLeft);
        EXPECT_FALSE(QRect(at, panel).intersects(c.popover));
        EXPECT_FALSE(QRect(at, panel).intersects(c.menuBar));
        EXPECT_EQ(!QRect(at, panel).intersects(c.mainWindow), c.clearOfWindow);
        EXPECT_TRUE(c.available.contains(QRect(at, panel)));
    }

    // No room clear of both. The menu bar is always on show, the popover only while it is open:
    // the panel keeps clear of the bar and may sit under the popover.
    const QRect low(0, 0, 640, 200), wideTopPopover(0, 24, 640, 150), lowBar(0, 30, 640, 30);
    const QPoint underPopover = FloatingPlayerPanel::placement(low, panel, wideTopPopover, lowBar);
    EXPECT_EQ(underPopover, QPoint(320, 68));
    EXPECT_FALSE(QRect(underPopover, panel).intersects(lowBar));
    EXPECT_TRUE(QRect(underPopover, panel).intersects(wideTopPopover));
    // Not even room clear of the bar: then clear of the popover, over the bar.
    const QRect lower(0, 0, 640, 100), rightPopover(360, 0, 280, 100);
    const QPoint overBar = FloatingPlayerPanel::placement(lower, panel, rightPopover, lowBar);
    EXPECT_EQ(overBar, QPoint(20, 20));
    EXPECT_FALSE(QRect(overBar, panel).intersects(rightPopover));
    // Nothing clear at all: the usual place.
    const QRect screen(0, 0, 1400, 900);
    EXPECT_EQ(FloatingPlayerPanel::placement(screen, panel, screen, screen), QPoint(1080, 20));
}

// Once shown, the panel stays where it is (a place the user dragged it to included) while the
// main window and the popover move and change size, until it meets the menu bar or the popover:
// then it goes where it would have opened.
TEST(FloatingPlayerPanelRules, KeepsItsPlaceUntilTheMenuBarOrThePopoverMeetsIt)
{
    const QRect screen(0, 0, 1400, 900);
    const QSize panel(300, 44);
    const QRect window(150, 58, 1100, 750), bar(150, 58, 1100, 38), popover(1120, 24, 280, 300);
    const struct {
        const char* where;
        QPoint at;
        QRect menuBar;
        QRect popover;
        QPoint expected;
    } cases[] = {
        {"clear of both, over the window's content", {600, 400}, bar, popover, {600, 400}},
        {"clear of both, dragged to the bottom left", {20, 836}, bar, popover, {20, 836}},
        {"the menu bar moved under it", {600, 60}, bar, popover, FloatingPlayerPanel::placement(screen, panel, popover, bar, window)},
        {"the popover grew over it", {1100, 200}, bar, popover, FloatingPlayerPanel::placement(screen, panel, popover, bar, window)},
        {"touching the bar's last row", {600, 95 - 43}, bar, popover, FloatingPlayerPanel::placement(screen, panel, popover, bar, window)},
        {"just below the bar", {600, 96}, bar, popover, {600, 96}},
        {"no menu bar (window hidden) and no popover", {600, 60}, QRect(), QRect(), {600, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint kept = FloatingPlayerPanel::keptClear(screen, QRect(c.at, panel), c.popover, c.menuBar, window);
        EXPECT_EQ(kept, c.expected);
        EXPECT_FALSE(QRect(kept, panel).intersects(c.menuBar));
        EXPECT_FALSE(QRect(kept, panel).intersects(c.popover));
    }
}

// As a popup of the main window (native Wayland): inside the window, at its top right, below
// its menu bar.
TEST(FloatingPlayerPanelRules, AsAPopupItOpensAtTheMainWindowsTopRightBelowItsMenuBar)
{
    const QSize panel(300, 44);
    const struct {
        const char* where;
        QRect window;
        QRect menuBar;
        QPoint expected;
    } cases[] = {
        {"usual size", {0, 0, 1100, 750}, {0, 0, 1100, 30}, {780, 38}},
        {"elsewhere on the screen", {200, 100, 1100, 750}, {200, 100, 1100, 30}, {980, 138}},
        {"no menu bar", {0, 0, 1100, 750}, QRect(), {780, 20}},
        {"narrow", {0, 0, 698, 500}, {0, 0, 698, 30}, {378, 38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at = FloatingPlayerPanel::attachedPlacement(c.window, panel, c.menuBar);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(c.window.contains(QRect(at, panel)));
        EXPECT_FALSE(QRect(at, panel).intersects(c.menuBar));
    }
}

class FloatingPlayerPanelTest : public RecordingFixture {
protected:
    QQmlEngine engine;
    std::unique_ptr<QWindow> mainWindow = std::make_unique<QWindow>();
    std::unique_ptr<FloatingPlayerPanel> panel;

    void SetUp() override
    {
        RecordingFixture::SetUp();
        Typography::registerBundledFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        panel.reset();
        RecordingFixture::TearDown();
    }
    void create()
    {
        panel = std::make_unique<FloatingPlayerPanel>(*vm, settings, engine, [this] { return mainWindow.get(); });
        ASSERT_TRUE(panel->window());
    }
    QQuickItem* content() const { return panel->window()->contentItem(); }
    QPoint expectedPlace() const
    {
        return FloatingPlayerPanel::placement(QGuiApplication::primaryScreen()->availableGeometry(),
                                              QSize(FloatingPlayerPanel::kWidth, FloatingPlayerPanel::kHeight));
    }
    bool shownIs(bool shown) { return waitUntil([&] { return panel->isShown() == shown; }); }
    void click(const char* name)
    {
        QQuickItem* item = findItem(content(), QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        settle();
        QTest::mouseMove(panel->window(), at.toPoint());
        QTest::qWait(20);
        QTest::mouseClick(panel->window(), Qt::LeftButton, {}, at.toPoint());
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
    }
};

TEST_F(FloatingPlayerPanelTest, NeverShownWhileTheSettingWasNeverSwitchedOn)
{
    create();
    startRecording();
    settle();
    EXPECT_FALSE(panel->isShown());
    LifecycleTest::run(vm->runPauseRecording());
    settle();
    EXPECT_FALSE(panel->isShown());
}

TEST_F(FloatingPlayerPanelTest, ShowsAtTheTopRightKeepsADraggedPlaceThroughPauseAndHidesAtStop)
{
    settings.setShowFloatingIndicator(true);
    create();
    EXPECT_FALSE(panel->isShown());  // created hidden: nothing records yet
    const Qt::WindowFlags flags = panel->window()->flags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << int(flag);

    startRecording();
    ASSERT_TRUE(shownIs(true));
    EXPECT_EQ(panel->window()->position(), expectedPlace());
    EXPECT_EQ(panel->window()->size(), QSize(300, 44));
    EXPECT_TRUE(isShown(findItem(content(), "floatingRecordingDot")));
    EXPECT_FALSE(isShown(findItem(content(), "floatingPausedDot")));
    // The clock reads as the toolbar's and the popover's do.
    EXPECT_EQ(textOf(findItem(content(), "floatingElapsedTime")), QStringLiteral("00:00:00"));
    EXPECT_EQ(textOf(findItem(content(), "floatingOnDevice")), QStringLiteral("On-device"));
    EXPECT_EQ(findItem(content(), "floatingPauseResumeButton")->property("symbol").toString(), "pause.fill");

    // The user drags it away; pause and resume leave it there.
    const QPoint dragged(40, 300);
    panel->window()->setPosition(dragged);
    click("floatingPauseResumeButton");
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
    settle();
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(panel->window()->position(), dragged);
    EXPECT_TRUE(isShown(findItem(content(), "floatingPausedDot")));
    EXPECT_FALSE(isShown(findItem(content(), "floatingRecordingDot")));
    EXPECT_EQ(findItem(content(), "floatingPauseResumeButton")->property("symbol").toString(), "play.fill");
    // The state in words, not only the dot's colour.
    EXPECT_TRUE(isShown(findItem(content(), "floatingPausedText")));
    EXPECT_EQ(textOf(findItem(content(), "floatingPausedText")), QStringLiteral("Paused"));
    EXPECT_FALSE(isShown(findItem(content(), "floatingOnDevice")));

    click("floatingPauseResumeButton");
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
    settle();
    EXPECT_EQ(panel->window()->position(), dragged);

    click("floatingStopButton");
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::ended; }));
    ASSERT_TRUE(shownIs(false));

    // Shown again for the next meeting: back at the top right.
    startRecording(QStringLiteral("Next"));
    ASSERT_TRUE(shownIs(true));
    EXPECT_EQ(panel->window()->position(), expectedPlace());
}

// Switched on while the meeting is paused (nothing else changes then), the panel appears at
// once and says so; switched off, it goes at once.
TEST_F(FloatingPlayerPanelTest, TheSettingShowsAndHidesThePanelAtOnceAlsoWhilePaused)
{
    create();
    startRecording();
    LifecycleTest::run(vm->runPauseRecording());
    settle();
    EXPECT_FALSE(panel->isShown());

    settings.setShowFloatingIndicator(true);
    ASSERT_TRUE(shownIs(true));
    EXPECT_EQ(vm->phase(), MeetingPhase::paused);
    EXPECT_EQ(textOf(findItem(content(), "floatingPausedText")), QStringLiteral("Paused"));
    EXPECT_TRUE(isShown(findItem(content(), "floatingPausedText")));

    settings.setShowFloatingIndicator(false);
    ASSERT_TRUE(shownIs(false));
}

// Placed clear of where the tray popover opens (here: hanging from an icon at the top right).
TEST_F(FloatingPlayerPanelTest, ShownClearOfTheTrayPopover)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect popover(screen.x() + screen.width() - 280, screen.y(), 280, 360);
    settings.setShowFloatingIndicator(true);
    panel = std::make_unique<FloatingPlayerPanel>(*vm, settings, engine, [this] { return mainWindow.get(); },
                                                  [popover] { return popover; });
    startRecording();
    ASSERT_TRUE(shownIs(true));
    EXPECT_FALSE(panel->window()->geometry().intersects(popover));
    EXPECT_EQ(panel->window()->position(),
              FloatingPlayerPanel::placement(screen, QSize(FloatingPlayerPanel::kWidth, FloatingPlayerPanel::kHeight), popover));
}

// Placed clear of the main window's own menu bar too, read from the window where it is: here a
// window across the top of the screen, with the tray popover at the top right.
TEST_F(FloatingPlayerPanelTest, ShownClearOfTheMainWindowsMenuBar)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect popover(screen.x() + screen.width() - 280, screen.y(), 280, 360);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            menuBar: MenuBar { Menu { title: "File" } Menu { title: "Edit" } Menu { title: "Help" } }
        }
    )", QUrl(QStringLiteral("qrc:/test/MainWithMenuBar.qml")));
    std::unique_ptr<QQuickWindow> main(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(main) << component.errorString().toStdString();
    main->setGeometry(screen.x(), screen.y() + 10, screen.width(), screen.height() - 10);
    EXPECT_TRUE(FloatingPlayerPanel::menuBarArea(main.get()).isEmpty()) << "a hidden window has no menu bar on screen";
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QRect bar = FloatingPlayerPanel::menuBarArea(main.get());
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.topLeft(), main->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(bar.width(), main->width());

    settings.setShowFloatingIndicator(true);
    panel = std::make_unique<FloatingPlayerPanel>(*vm, settings, engine, [&main] { return main.get(); },
                                                  [popover] { return popover; });
    startRecording();
    ASSERT_TRUE(shownIs(true));
    const QRect placed = panel->window()->geometry();
    EXPECT_FALSE(placed.intersects(popover));
    EXPECT_FALSE(placed.intersects(bar));
    EXPECT_EQ(placed.topLeft(), FloatingPlayerPanel::placement(screen, placed.size(), popover, bar,
                                                               FloatingPlayerPanel::mainWindowArea(main.get())));
    panel.reset();
}

// The main window moved under the panel: it moves off the menu bar; moved while the panel is
// clear of the bar, it stays (where the user dragged it). The popover opening, moving or
// growing over it moves it too.
TEST_F(FloatingPlayerPanelTest, FollowsWhenTheMainWindowOrThePopoverMovesOrChangesSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            menuBar: MenuBar { Menu { title: "File" } Menu { title: "Edit" } Menu { title: "Help" } }
        }
    )", QUrl(QStringLiteral("qrc:/test/MainWithMenuBar.qml")));
    std::unique_ptr<QQuickWindow> main(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(main) << component.errorString().toStdString();
    main->setGeometry(screen.x() + 40, screen.y() + screen.height() / 2, screen.width() / 2, screen.height() / 3);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    // The popover: a window of the app whose area the controller tells.
    QWindow popover;
    popover.setGeometry(screen.x() + screen.width() - 200, screen.y() + screen.height() - 200, 100, 100);
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));

    settings.setShowFloatingIndicator(true);
    panel = std::make_unique<FloatingPlayerPanel>(*vm, settings, engine, [&main] { return main.get(); },
                                                  [&popover] { return popover.geometry(); });
    ASSERT_FALSE(panel->isAttachedToMainWindow());
    startRecording();
    ASSERT_TRUE(shownIs(true));
    QQuickWindow* w = panel->window();
    const auto bar = [&main] { return FloatingPlayerPanel::menuBarArea(main.get()); };
    ASSERT_FALSE(bar().isEmpty());
    EXPECT_FALSE(w->geometry().intersects(bar()));

    // The user drags the panel over the window's content; the window moves a little, its bar
    // still clear of the panel: the panel stays.
    const QPoint dragged = main->position() + QPoint(20, bar().height() + 60);
    w->setPosition(dragged);
    main->setPosition(main->position() + QPoint(10, 0));
    settle();
    EXPECT_EQ(w->position(), dragged);

    // The window moves so that its menu bar comes under the panel: the panel moves off it.
    main->setPosition(dragged.x() - 30, dragged.y() - 10);
    ASSERT_TRUE(waitUntil([&] { return main->position() == dragged - QPoint(30, 10) && !w->geometry().intersects(bar()); }))
        << "panel " << w->geometry().x() << "," << w->geometry().y() << " bar " << bar().x() << "," << bar().y();
    EXPECT_FALSE(w->geometry().intersects(popover.geometry()));

    // The popover grows over where the panel is: it moves off that too.
    const QPoint before = w->position();
    popover.setGeometry(w->geometry().adjusted(-10, -10, 10, 10));
    ASSERT_TRUE(waitUntil([&] { return w->position() != before && !w->geometry().intersects(popover.geometry()); }));
    EXPECT_FALSE(w->geometry().intersects(bar()));
    panel.reset();
}

TEST_F(FloatingPlayerPanelTest, ABackgroundClickBringsTheMainWindowBackAndAButtonClickOnlyActs)
{
    settings.setShowFloatingIndicator(true);
    create();
    startRecording();
    ASSERT_TRUE(shownIs(true));
    ASSERT_FALSE(mainWindow->isVisible());

    click("floatingPauseResumeButton");
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
    EXPECT_FALSE(mainWindow->isVisible());

    click("floatingPausedText");  // the background under the text
    EXPECT_TRUE(mainWindow->isVisible());
    settle();
    EXPECT_EQ(vm->phase(), MeetingPhase::paused);
}

TEST_F(FloatingPlayerPanelTest, DraggingTheBackgroundMovesThePanelWithoutBringingTheAppForward)
{
    settings.setShowFloatingIndicator(true);
    create();
    startRecording();
    ASSERT_TRUE(shownIs(true));
    QQuickWindow* w = panel->window();
    const QPoint start = w->position();
    QQuickItem* text = findItem(content(), "floatingOnDevice");
    ASSERT_TRUE(text);
    QPoint at = text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint();

    // Here no window manager takes the move, so the panel follows the pointer itself; the
    // pointer stays on the same spot of the panel as it goes.
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(w, at + QPoint(-10, 15));
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(w->position(), start + QPoint(-40, 60));
    EXPECT_FALSE(mainWindow->isVisible());  // a drag is no click

    LifecycleTest::run(vm->runPauseRecording());
    settle();
    EXPECT_EQ(w->position(), start + QPoint(-40, 60));
}

}  // namespace
