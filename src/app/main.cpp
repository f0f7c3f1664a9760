#include "app/AppController.h"
#include "app/ApplicationGraph.h"
#include "app/NoUpdater.h"
#include "design/Typography.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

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
    // The app lives on behind its tray icon when the main window closes; AppController
    // decides when closing the window ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    // The object graph, once, before any window or the tray icon reads it.
    ApplicationGraph graph(DatabaseManager::shared());
    NoUpdater updater;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppController controller(engine, graph.shell(), updater, &graph.speechSetup(), UserSettings::shared());
    controller.start();
    return QApplication::exec();
}
