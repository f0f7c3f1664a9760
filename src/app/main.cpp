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
#include <QQmlComponent>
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

// The software scene graph keeps an idle window small and needs no GPU; QT_QUICK_BACKEND
// still chooses another.
void useSoftwareSceneAndBasicStyle()
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));
}

// A start that could neither run nor hand over: the line on standard error, then a window that
// says the same, for a person who started the app from the menu. Ends with the refused status
// once the window is closed.
int refuse(int argc, char** argv, const SingleInstance::Refusal& refusal, const QVariantMap& platformData)
{
    std::fprintf(stderr, "%s\n", qPrintable(refusal.line()));
    std::fflush(stderr);
    useSoftwareSceneAndBasicStyle();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QApplication::setDesktopFileName(QStringLiteral("com.taldrix.lirra-notes"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.taldrix.lirra-notes.svg")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lirra/App/StartRefusalWindow.qml")));
    if (component.isError()) {
        qCCritical(lcAppShell) << "Cannot build the window of a refused start" << component.errorString();
        return SingleInstance::kUnreachableExitCode;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("what"), refusal.what}, {QStringLiteral("todo"), refusal.todo}}));
    auto* window = qobject_cast<QWindow*>(object.get());
    if (!window)
        return SingleInstance::kUnreachableExitCode;
    AutomationProbe probe;
    // The desktop's tokens of this start bring the window forward, as they would the app's.
    DesktopActivation::bringToFront(DesktopActivation::requestFrom(platformData), [window]() -> QWindow* {
        window->show();
        window->raise();
        window->requestActivate();
        return window;
    });
    DesktopActivation::clearEnvironment();
    QApplication::exec();
    return SingleInstance::kUnreachableExitCode;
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

    // No library of the process may start a private session bus of its own.
    BusHandOver::settleSessionBusAddress();
    // One copy per user, decided before anything opens the store: a start that finds a copy
    // running shows that copy's window and ends.
    QString lockError;
    InstanceLock* lock = dataFolderLock(&lockError);
    if (!lock)
        lockError = QStringLiteral("the data folder cannot be used: %1").arg(lockError);
    const QVariantMap platformData = DesktopActivation::platformDataFromEnvironment();
    BusHandOver bus(BusHandOver::sessionBusAddress(), QString::fromLatin1(SingleInstance::kServiceName));
    const SingleInstance::Start start = SingleInstance::claim(lock, lockError, bus, request.relaunch, platformData);
    switch (start.kind) {
    case SingleInstance::Start::Kind::handedOver:
        DesktopActivation::clearEnvironment();
        return 0;
    case SingleInstance::Start::Kind::unreachable:
        // Off the bus before the window shows: a copy that answers later sees this start gone,
        // and shows nothing for it.
        bus.close();
        return refuse(argc, argv, start.refusal, platformData);
    case SingleInstance::Start::Kind::run:
        break;
    }
    const bool holdsLock = start.holdsLock;
    // What the app reads from here on never holds it up: a pipe, a folder or an outsized file
    // where its settings should be is moved aside first.
    AppPaths::setAsideUnfitSettingsFiles();

    useSoftwareSceneAndBasicStyle();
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
        qCWarning(lcAppShell).noquote() << start.message;

    // A meeting an older version stored as several transcript rows is written back as one the
    // first time it is read, by the copy that holds the lock only.
    DatabaseManager::shared().setWritesFoldedRowsBack(holdsLock);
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
    // Where the bus name guards this copy (no lock could be made), the start's own connection
    // holds it until the service, queued behind it, takes it over as it lets go.
    if (instanceService.publish() && start.ownsBusName)
        bus.releaseName();
    // Neither the lock nor the bus name: the window says that this copy cannot keep another out.
    if (!holdsLock && !start.ownsBusName) {
        controller.setStartupNotice(controller.startupNotice().isEmpty() ? start.message
                                                                          : controller.startupNotice() + u'\n' + start.message);
    }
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
