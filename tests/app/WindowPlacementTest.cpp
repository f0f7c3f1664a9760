// Where the app's windows open and how big: centred on the main window's screen, never larger
// than it, whole. The live cases run on an X server with a real window manager (openbox,
// through run-under-window-manager.sh) and skip themselves anywhere else.
#include "FakeShellViewModel.h"
#include "app/AppController.h"
#include "app/ContentColumns.h"
#include "app/ApplicationsMenuOffer.h"
#include "app/NoUpdater.h"
#include "app/WindowPlacement.h"
#include "settings/UserSettings.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/QmlPlugins.h"

TEST(WindowPlacement, CentresWithinTheFreeAreaAndNeverExceedsIt)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect panelOnTop(0, 30, 1600, 970);
    const QRect secondScreen(1600, 0, 1280, 800);
    // Common screens with their panels: a portrait 800x1280 with a top bar, a laptop's 1280x720
    // with a top bar, 1920x1080 with a bottom panel and with a dock on the left.
    const QRect portrait(0, 32, 800, 1248);
    const QRect laptop(0, 27, 1280, 693);
    const QRect wide(0, 0, 1920, 1032);
    const QRect wideWithDock(64, 0, 1856, 1080);
    const QMargins frame = WindowPlacement::kAssumedFrame;  // 4, 32, 4, 4
    const QSize main(1100, 750), mainMinimum(698, 530), settings(560, 440), settingsMinimum(500, 400);
    const struct {
        const char* what;
        QRect area;
        QSize wanted, minimum;
        QMargins frame;
        QRect expected;  // the window inside its frame
    } cases[] = {
        {"no frame", screen, {560, 440}, {500, 400}, {}, {520, 280, 560, 440}},
        {"no frame, a panel on top", panelOnTop, main, {}, {}, {250, 140, 1100, 750}},
        {"no frame, second screen", secondScreen, {560, 440}, {}, {}, {1600 + 360, 180, 560, 440}},
        {"no frame, larger than the screen", QRect(0, 0, 1280, 720), main, {1000, 500}, {}, {90, 0, 1100, 720}},
        {"no frame, a minimum larger than the screen", QRect(0, 0, 800, 600), {900, 700}, {1000, 700}, {}, {0, 0, 800, 600}},
        {"no frame, the minimum grows a smaller request", screen, {300, 200}, {500, 400}, {}, {550, 300, 500, 400}},
        // The frame counts: the title bar starts inside the free area, never above it.
        {"main window, 800x1280", portrait, main, mainMinimum, frame, {4, 295, 792, 750}},
        {"main window, 1280x720", laptop, main, mainMinimum, frame, {90, 59, 1100, 657}},
        {"main window, 1920x1080", wide, main, mainMinimum, frame, {410, 155, 1100, 750}},
        {"main window, 1920x1080 with a dock", wideWithDock, main, mainMinimum, frame, {442, 179, 1100, 750}},
        {"settings, 800x1280", portrait, settings, settingsMinimum, frame, {120, 450, 560, 440}},
        {"settings, 1280x720", laptop, settings, settingsMinimum, frame, {360, 168, 560, 440}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = WindowPlacement::centred(c.area, c.wanted, c.minimum, c.frame);
        EXPECT_EQ(got, c.expected) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        EXPECT_TRUE(c.area.contains(got.marginsAdded(c.frame)));
    }
}

// The main window fits every common screen: its minimum, with the frame, is narrower than a
// portrait 800-wide screen and lower than a laptop's 1280x720 under its top bar.
TEST(WindowPlacement, TheMainWindowsMinimumFitsSmallScreens)
{
    const QMargins frame = WindowPlacement::kAssumedFrame;
    EXPECT_LE(ContentColumns::minimumContentWidth() + frame.left() + frame.right(), 800);
    EXPECT_LE(ContentColumns::minimumContentWidth(), ContentColumns::kWholeSidebarFrom);
}

// A window comes back where the person left it only where that fits now: at its place when the
// whole frame lies on one of the screens' free areas (a second screen too), else at its size
// centred on the screen it opens on, else as a new window (a smaller screen now, a screen gone).
TEST(WindowPlacement, AWindowComesBackWhereItWasOnlyWhereItFits)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect second(1600, 0, 1280, 800);
    const QMargins frame(4, 32, 4, 4);
    const QSize minimum(700, 500);
    const struct {
        const char* what;
        QRect saved;
        bool withPlace;
        QList<QRect> areas;
        std::optional<QRect> expected;
    } cases[] = {
        // The frame's corner is kept: the window inside it goes where the frame leaves room.
        {"at its place", QRect(100, 80, 900, 640), true, {screen}, QRect(104, 112, 900, 640)},
        {"at its place on the second screen", QRect(1700, 60, 900, 640), true, {screen, second}, QRect(1704, 92, 900, 640)},
        {"its place with the frame below the screen", QRect(100, 340, 900, 640), true, {screen},
         WindowPlacement::centred(screen, QSize(900, 640), minimum, frame)},
        {"across two screens: centred at its size", QRect(1200, 80, 900, 640), true, {screen, second},
         WindowPlacement::centred(screen, QSize(900, 640), minimum, frame)},
        {"on a screen that is gone", QRect(3000, 80, 900, 640), true, {screen},
         WindowPlacement::centred(screen, QSize(900, 640), minimum, frame)},
        {"where no place is kept (Wayland): centred at its size", QRect(100, 80, 900, 640), false, {screen},
         WindowPlacement::centred(screen, QSize(900, 640), minimum, frame)},
        {"larger than the screen now", QRect(0, 0, 1600, 990), true, {screen}, std::nullopt},
        {"smaller than the window may be", QRect(100, 80, 600, 400), true, {screen}, std::nullopt},
        {"never kept", QRect(), true, {screen}, std::nullopt},
        {"no screen", QRect(100, 80, 900, 640), true, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::restored(c.saved, c.withPlace, frame, minimum, c.areas), c.expected);
    }
}

namespace {

// The app's controller over a fake shell, past its onboarding (and back when done: the settings
// are the user's own).
struct OnboardedApp {
    FakeShellViewModel vm;
    NoUpdater updater;
    UserSettings settings;
    QQmlEngine engine;
    std::unique_ptr<AppController> controller;
    OnboardedApp()
    {
        settings.setHasCompletedOnboarding(true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        controller = std::make_unique<AppController>(engine, vm, updater, nullptr, settings);
    }
    ~OnboardedApp()
    {
        controller.reset();
        settings.setHasCompletedOnboarding(false);
    }
};

struct UnderAWindowManager : ::testing::Test {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager (tests/app/run-under-window-manager.sh)";
    }
    // Waits until the window manager has mapped and placed `w` (its position settles).
    static void waitPlaced(QWindow* w)
    {
        ASSERT_TRUE(waitUntil([w] { return w->isExposed(); }, 5000));
        // Settled: the frame has not changed for a while (polls alone are a few milliseconds
        // apart, shorter than a busy window manager takes to answer).
        QRect last = w->frameGeometry();
        QElapsedTimer still;
        still.start();
        waitUntil([&] {
            const QRect now = w->frameGeometry();
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 150;
        }, 3000);
    }
    // Asks for a new place or size as `ask` does and waits for the window manager's answer:
    // until then the window only reports what it asked for, not where its frame is.
    template <typename Ask>
    static void answeredByWindowManager(QWindow* w, Ask ask)
    {
        struct Answered : QObject {
            bool answered = false;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && e->spontaneous())
                    answered = true;
                return false;
            }
        } watch;
        w->installEventFilter(&watch);
        ask();
        EXPECT_TRUE(waitUntil([&] { return watch.answered; }, 10000)) << "the window manager did not answer";
        w->removeEventFilter(&watch);
        waitPlaced(w);
    }
    static void expectCentredAndWhole(QWindow* w)
    {
        const QRect area = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        // Centred, give or take the decoration the window manager adds.
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 16) << frame.center().x();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 32) << frame.center().y();
    }
};

}  // namespace

// A window that wants more height than the screen has (as the main window on a laptop's
// 1280x720): the window manager's title bar starts on the screen, the whole frame within the
// free area.
TEST_F(UnderAWindowManager, AWindowTallerThanTheScreenKeepsItsTitleBarOnIt)
{
    QWindow window;
    window.setMinimumSize(QSize(400, 300));
    window.resize(900, 1400);  // the test's screen is 1000 high
    WindowPlacement::centre(&window);
    window.show();
    waitPlaced(&window);
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_GT(window.frameMargins().top(), 0) << "the window manager gave it a title bar";
    EXPECT_GE(frame.top(), area.top()) << "title bar at " << frame.top();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
}

TEST_F(UnderAWindowManager, TheSettingsWindowOpensCentredOnTheMainWindowsScreen)
{
    OnboardedApp app;
    AppController& controller = *app.controller;
    controller.showMainWindow();
    QQuickWindow* main = controller.mainWindow();
    ASSERT_NE(main, nullptr);
    waitPlaced(main);
    expectCentredAndWhole(main);
    EXPECT_EQ(main->size(), QSize(1100, 750));  // the screen has room for it

    controller.showSettingsWindow();
    QQuickWindow* window = controller.settingsWindow();
    ASSERT_NE(window, nullptr);
    waitPlaced(window);
    expectCentredAndWhole(window);
    EXPECT_EQ(window->screen(), main->screen());
    EXPECT_GE(window->width(), 500);
    EXPECT_GE(window->height(), 400);
}

// The main window the person moved and resized comes back so at the next start (its size and,
// on X11, its place are kept in the app's state), and within the same run when it is opened
// again after closing.
TEST_F(UnderAWindowManager, TheMainWindowComesBackAtItsSizeAndPlaceAtTheNextStart)
{
    QTemporaryDir root;
    QSettings appState(root.filePath(QStringLiteral("state.ini")), QSettings::IniFormat);
    FakeShellViewModel vm;
    NoUpdater updater;
    UserSettings settings;
    settings.setHasCompletedOnboarding(true);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QRect left;
    {
        AppController controller(engine, vm, updater, nullptr, settings);
        controller.setAppState(&appState);
        controller.showMainWindow();
        QQuickWindow* main = controller.mainWindow();
        ASSERT_NE(main, nullptr);
        waitPlaced(main);
        answeredByWindowManager(main, [main] { main->setGeometry(QRect(QPoint(120, 90), QSize(900, 640))); });
        left = main->geometry();
        ASSERT_EQ(left.size(), QSize(900, 640));
        ASSERT_TRUE(main->frameMargins().top() > 0) << "the window manager framed it";
        controller.rememberMainWindow();
    }
    AppController next(engine, vm, updater, nullptr, settings);
    next.setAppState(&appState);
    EXPECT_EQ(next.keptMainGeometry().size(), left.size());
    next.showMainWindow();
    QQuickWindow* again = next.mainWindow();
    ASSERT_NE(again, nullptr);
    waitPlaced(again);
    EXPECT_EQ(again->size(), left.size());
    EXPECT_LE((again->position() - left.topLeft()).manhattanLength(), 2)
        << again->x() << "," << again->y() << " not " << left.x() << "," << left.y();
    settings.setHasCompletedOnboarding(false);
}

// Closed and opened again, the settings window comes back where it was, each time (it came back
// lower by its title bar each time), also after the user has moved it; it opens as tall as its
// sections need, or as the screen allows.
TEST_F(UnderAWindowManager, TheSettingsWindowOpensAtTheSamePlaceEachTimeAndShowsItsSections)
{
    OnboardedApp app;
    AppController& controller = *app.controller;
    controller.showMainWindow();
    waitPlaced(controller.mainWindow());

    controller.showSettingsWindow();
    QQuickWindow* window = controller.settingsWindow();
    ASSERT_NE(window, nullptr);
    waitPlaced(window);
    const QRect area = window->screen()->availableGeometry();
    const QRect first = window->frameGeometry();
    EXPECT_TRUE(area.contains(first));
    // Every section shows without scrolling, or the window is as tall as the free area.
    const int whole = window->property("wholeHeight").toInt();
    EXPECT_GT(whole, 440);
    EXPECT_TRUE(window->height() >= whole || first.height() >= area.height() - 1)
        << window->height() << " of " << whole << ", frame " << first.height() << " of " << area.height();

    const auto reopen = [&] {
        window->close();
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
        controller.showSettingsWindow();
        waitPlaced(window);
        return window->frameGeometry();
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect again = reopen();
        EXPECT_EQ(again.topLeft(), first.topLeft()) << again.x() << "," << again.y() << " after " << first.x() << "," << first.y();
        EXPECT_EQ(again.size(), first.size());
    }

    // Moved elsewhere (as the user drags it), it reopens there.
    const QPoint moved = area.topLeft() + QPoint(40, 30);
    answeredByWindowManager(window, [&] { window->setFramePosition(moved); });
    const QPoint placed = window->frameGeometry().topLeft();
    EXPECT_EQ(reopen().topLeft(), placed);
    EXPECT_EQ(reopen().topLeft(), placed);
}

TEST_F(UnderAWindowManager, TheApplicationsMenuOfferShowsItsButtonsWhole)
{
    QTemporaryDir root;
    QSettings answers(root.filePath(QStringLiteral("offer.ini")), QSettings::IniFormat);
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile program(copy);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ApplicationsMenuOffer::Environment env;
    env.location = copy;
    env.installPrefixes = {root.filePath(QStringLiteral("prefix"))};
    env.applicationDirs = {root.filePath(QStringLiteral("user/applications"))};
    env.userApplicationsDir = env.applicationDirs.first();
    env.userIconsDir = root.filePath(QStringLiteral("user/icons"));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ApplicationsMenuOffer offer(env, answers);
    offer.presentIfNeeded(engine, [] {});
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QLatin1String("applicationsMenuOffer") && w->isVisible())
                window = qobject_cast<QQuickWindow*>(w);
        return window != nullptr;
    }));
    waitPlaced(window);
    expectCentredAndWhole(window);
    for (const char* name : {"applicationsMenuOfferAdd", "applicationsMenuOfferNotNow", "applicationsMenuOfferLocation"}) {
        QQuickItem* item = qmltest::findItem(window->contentItem(), QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_LE(r.bottom(), window->height()) << name << ": " << r.bottom() << " > " << window->height();
        EXPECT_LE(r.right(), window->width()) << name;
    }
    window->close();
}
