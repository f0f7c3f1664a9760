// Where the app's windows open and how big: centred on the main window's screen, never larger
// than it, whole. The live cases run on an X server with a real window manager (openbox,
// through run-under-window-manager.sh) and skip themselves anywhere else.
#include "FakeShellViewModel.h"
#include "app/AppController.h"
#include "app/ApplicationsMenuOffer.h"
#include "app/NoUpdater.h"
#include "app/WindowPlacement.h"
#include "settings/UserSettings.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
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

#include "app/QmlPlugins.h"

TEST(WindowPlacement, CentresWithinTheFreeAreaAndNeverExceedsIt)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect panelOnTop(0, 30, 1600, 970);
    const QRect secondScreen(1600, 0, 1280, 800);
    const struct {
        QRect area;
        QSize wanted, minimum;
        QRect expected;
    } cases[] = {
        {screen, {560, 440}, {500, 400}, {520, 280, 560, 440}},
        {panelOnTop, {1100, 750}, {}, {250, 140, 1100, 750}},
        {secondScreen, {560, 440}, {}, {1600 + 360, 180, 560, 440}},
        // Larger than the screen (a laptop's 1280x720 and a 1100x750 window): the screen's size.
        {QRect(0, 0, 1280, 720), {1100, 750}, {1000, 500}, {90, 0, 1100, 720}},
        // A minimum larger than the screen still fits it.
        {QRect(0, 0, 800, 600), {900, 700}, {1000, 700}, {0, 0, 800, 600}},
        // The minimum grows a smaller request.
        {screen, {300, 200}, {500, 400}, {550, 300, 500, 400}},
    };
    for (const auto& c : cases) {
        const QRect got = WindowPlacement::centred(c.area, c.wanted, c.minimum);
        EXPECT_EQ(got, c.expected) << c.area.x() << "," << c.area.y() << " " << c.wanted.width() << "x" << c.wanted.height();
        EXPECT_TRUE(c.area.contains(got));
    }
}

namespace {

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
        QRect last;
        int still = 0;
        waitUntil([&] {
            const QRect now = w->frameGeometry();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 5;
        }, 3000);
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

TEST_F(UnderAWindowManager, TheSettingsWindowOpensCentredOnTheMainWindowsScreen)
{
    FakeShellViewModel vm;
    NoUpdater updater;
    UserSettings settings;
    settings.setHasCompletedOnboarding(true);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppController controller(engine, vm, updater, nullptr, settings);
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
    settings.setHasCompletedOnboarding(false);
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
