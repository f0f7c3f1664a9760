#include "app/AppController.h"
#include "app/ApplicationsMenuOffer.h"
#include "app/AutomationProbe.h"
#include "app/ApplicationGraph.h"
#include "app/LaunchTask.h"
#include "app/LinkMessage.h"
#include "app/RootUser.h"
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
#include <QIcon>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QLoggingCategory>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

#include <unistd.h>

#include "app/QmlPlugins.h"

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

int main(int argc, char** argv)
{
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

    // The object graph, once, before any window or the tray icon reads it.
    ApplicationGraph graph(DatabaseManager::shared());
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
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&relaunch] {
        if (!relaunch.isEmpty())
            QProcess::startDetached(relaunch, {});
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
