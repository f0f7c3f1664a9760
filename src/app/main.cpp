#include "app/AppController.h"
#include "app/ApplicationsMenuOffer.h"
#include "app/AutomationProbe.h"
#include "app/ApplicationGraph.h"
#include "app/BusHandOver.h"
#include "app/CommandLine.h"
#include "app/DesktopActivation.h"
#include "app/DisplayPlatform.h"
#include "app/InstanceLock.h"
#include "app/InstanceService.h"
#include "app/LaunchTask.h"
#include "app/LinkMessage.h"
#include "app/RootUser.h"
#include "app/SingleInstance.h"
#include "app/UpdateDialogs.h"
#include "app/UpdaterService.h"
#include "app/UpdaterSetup.h"
#include "design/Typography.h"
#include "lifecycle/LocalModelAvailability.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AutomatedRun.h"
#include "platform/foundation/LinkOpener.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/recording/FloatingPlayerPanel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QLoggingCategory>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "app/QmlPlugins.h"

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

namespace {

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The lock of the data folder, held until the process ends: it is let go after the store has
// closed (a static made before the store's, so destroyed after it).
InstanceLock* dataFolderLock(QString* error)
{
    static const std::optional<QString> path = InstanceLock::applicationLockPath(error);
    if (!path)
        return nullptr;
    static InstanceLock lock(*path);
    return &lock;
}

}  // namespace

int main(int argc, char** argv)
{
    // The command line is read before anything needs a display: --version and --help print and end.
    const CommandLine::Request request = CommandLine::parse(argumentsOf(argc, argv));
    switch (request.action) {
    case CommandLine::Action::showVersion:
        std::fputs(qPrintable(CommandLine::versionText(QStringLiteral(LIRRA_VERSION))), stdout);
        return 0;
    case CommandLine::Action::showHelp:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Action::refuse:
        std::fprintf(stderr, "lirra-notes: %s\n", qPrintable(request.error));
        return CommandLine::kRefusedExitCode;
    case CommandLine::Action::run:
        break;
    }
    // The platform the windows open on, chosen before the lock is taken: with no display to
    // open one on, one line says why (not Qt's abort) and nothing else was touched.
    if (const QString error = DisplayPlatform::prepare(argumentsOf(argc, argv)); !error.isEmpty()) {
        std::fprintf(stderr, "lirra-notes: %s\n", qPrintable(error));
        return DisplayPlatform::kNoDisplayExitCode;
    }

    // One copy per user, decided before anything opens the store: a start that finds a copy
    // running shows that copy's window and ends.
    bool holdsLock = false;
    QString lockWarning;
    QString lockError;
    if (InstanceLock* lock = dataFolderLock(&lockError)) {
        const QVariantMap platformData = DesktopActivation::platformDataFromEnvironment();
        BusHandOver bus(BusHandOver::sessionBusAddress(), QString::fromLatin1(SingleInstance::kServiceName));
        const SingleInstance::Start start = SingleInstance::claim(*lock, bus, request.relaunch, platformData);
        switch (start.kind) {
        case SingleInstance::Start::Kind::handedOver:
            DesktopActivation::clearEnvironment();
            return 0;
        case SingleInstance::Start::Kind::unreachable:
            std::fprintf(stderr, "%s\n", qPrintable(start.message));
            return SingleInstance::kUnreachableExitCode;
        case SingleInstance::Start::Kind::run:
            holdsLock = start.holdsLock;
            lockWarning = start.message;
            break;
        }
    } else {
        lockWarning = QStringLiteral("The data folder's lock cannot be made (%1)").arg(lockError);
    }

    // The software scene graph keeps an idle window small and needs no GPU; QT_QUICK_BACKEND
    // still chooses another.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));

    // QApplication, not QGuiApplication: the tray icon and its menu are widgets.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QApplication::setOrganizationName(QStringLiteral("com.taldrix.lirra-notes"));
    QApplication::setApplicationVersion(QStringLiteral(LIRRA_VERSION));
    // The desktop groups the windows under the app's menu entry of this name.
    QApplication::setDesktopFileName(QStringLiteral("com.taldrix.lirra-notes"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.taldrix.lirra-notes.svg")));
    // The app lives on behind its tray icon when the main window closes; AppController
    // decides when closing the window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    if (!holdsLock)
        qCWarning(lcAppShell).noquote() << lockWarning;

    // The object graph, once, before any window or the tray icon reads it.
    ApplicationGraph graph(DatabaseManager::shared());
    // Meetings left recording or paused are an earlier run's only when no other copy can be
    // running: this copy holds the lock.
    if (!holdsLock)
        graph.model().leaveInterruptedMeetings();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));

    // The updater runs from the start. An update installed while a meeting records waits for
    // it to end; the new version starts after the normal quit, which saves the meeting.
    UpdateDialogs updateDialogs(engine);
    // The app's own state beside the user settings (the updater's and the menu offer's keys).
    QSettings appState(QStringLiteral("com.taldrix.lirra-notes"), QStringLiteral("lirra-notes"));
    AppPaths::makeSettingsFilePrivate(appState.fileName());
    AppcastUpdater updater(appUpdaterConfiguration(), appState, updateDialogs);
    updater.setBusyPredicate([&graph] { return graph.shell().isMeetingInProgress(); });
    QObject::connect(&graph.shell(), &ShellViewModel::phaseChanged, &updater, &AppcastUpdater::busyChanged);
    // Every address the app opens goes through the one opener; one that cannot be opened (no
    // browser, no mail program) is shown for the user to copy.
    LinkMessage linkMessage(engine, LinkOpener::shared());
    updater.setUrlOpener([](const QUrl& url) {
        if (url.scheme() == QLatin1String("https"))
            LinkOpener::shared().open(url);
    });
    QString relaunch;
    UpdaterService updaterService(updater, UserSettings::shared(), appUpdateBaseUrl());
    // The floating recording panel: made once by the launch task, kept for the process, gone
    // before the engine that built its window.
    std::unique_ptr<FloatingPlayerPanel> floatingPanel;
    AppController controller(engine, graph.shell(), updaterService, &graph.speechSetup(), UserSettings::shared());
    controller.setAppState(&appState);
    // Started as root, the app works for root, not for the person at the desktop: say so.
    if (const QString warning = RootUser::logWarningFor(geteuid()); !warning.isEmpty()) {
        qCWarning(lcAppShell).noquote() << warning;
        // Automated runs (the tests, CI's container) are root on purpose: their log says it,
        // their windows stay as a user sees them.
        if (!isAutomatedRun())
            controller.setStartupNotice(RootUser::noticeFor(geteuid()));
    }
    controller.launchTask()->setCreatePanel([&] {
        floatingPanel = std::make_unique<FloatingPlayerPanel>(graph.model(), UserSettings::shared(), engine,
                                                              [&controller] { return controller.mainWindow(); },
                                                              [&controller] { return controller.popoverArea(); });
    });
    updater.setRelaunch([&relaunch, &controller](const QString& executable) {
        relaunch = executable;
        controller.quitFromMenu();
    });
    // A second start (or the desktop) reaches this copy on the session bus and has its window
    // shown; calls arrive once the event loop runs.
    InstanceService instanceService(
        QDBusConnection::sessionBus(), QString::fromLatin1(SingleInstance::kServiceName),
        [&controller](const QVariantMap& platformData) {
            qCInfo(lcAppShell) << "The app was started again: this copy shows its window";
            DesktopActivation::bringToFront(DesktopActivation::requestFrom(platformData), [&controller]() -> QWindow* {
                if (controller.mainContentShows() > 0) {
                    controller.showMainWindow();
                    return controller.mainWindow();
                }
                // Before the main window (the offer to add the app to the menu): what shows now.
                for (QWindow* window : QGuiApplication::topLevelWindows()) {
                    if (window->isVisible()) {
                        window->raise();
                        window->requestActivate();
                        return window;
                    }
                }
                return nullptr;
            });
        });
    instanceService.publish();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&relaunch, &instanceService] {
        // A start from now on waits for this copy to end rather than handing over to it.
        instanceService.withdraw();
        if (!relaunch.isEmpty())
            QProcess::startDetached(relaunch, {QString::fromLatin1(CommandLine::kRelaunchOption)});
    });
    // No system page exists for the local language model: its help is in the settings window.
    LocalModelAvailability::setSettingsOpener(
        [&controller] { controller.showSettingsAt(QStringLiteral("languageModelRow")); });
    // A copy that is not installed offers, once per location, to add itself to the
    // applications menu; the main window follows the answer.
    // Automated runs (LIRRA_AUTOMATION_SOCKET set) may ask what the windows show.
    AutomationProbe probe;
    // Whether each bundled face resolves to itself is checked once the app runs (the check
    // resolves every face, which the first frame does not need).
    QTimer::singleShot(1000, &app, [] { Typography::verifyBundledFonts(); });
    ApplicationsMenuOffer menuOffer(ApplicationsMenuOffer::systemEnvironment(), appState);
    menuOffer.presentIfNeeded(engine, [&controller] { controller.start(); });
    return QApplication::exec();
}
