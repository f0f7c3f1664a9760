// The floating recording panel: when it shows, where, and what its background and buttons do,
// over a real application state.
#include "QmlTestSupport.h"
#include "RecordingTestSupport.h"
#include "design/Typography.h"
#include "views/recording/FloatingPlayerPanel.h"

#include <QGuiApplication>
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
