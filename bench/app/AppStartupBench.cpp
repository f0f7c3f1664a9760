// Start to first frame and idle memory of the app, built as main() builds it (same object
// graph, same windows, software scene graph), on a fresh sample store in a private folder.
// Goals: first frame under 0.5 s from process start; idle resident memory under 120 MB.
// Prints both figures and whether the goals were met. Runs offscreen unless a display is
// asked for (QT_QPA_PLATFORM).
#include "app/AppController.h"
#include "app/ApplicationGraph.h"
#include "app/NoUpdater.h"
#include "design/Typography.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QApplication>
#include <QFile>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)

namespace {
constexpr double kFirstFrameGoal = 0.5;
constexpr double kMemoryGoalMb = 120;

// Seconds since the process started (kernel start time, 10 ms resolution).
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22, counted after the command name's closing parenthesis (field 2).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK));
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv)
{
    const double atMain = secondsSinceProcessStart();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QApplication::setOrganizationName(QStringLiteral("com.taldrix.lirra-notes"));
    QApplication::setQuitOnLastWindowClosed(false);
    const double appReady = secondsSinceProcessStart();
    Typography::registerBundledFonts();
    const double fontsReady = secondsSinceProcessStart();
    UserSettings::shared().setHasCompletedOnboarding(true);

    DatabaseManager& store = DatabaseManager::shared();
    ApplicationGraph graph(store);
    ShellViewModel& state = graph.shell();
    NoUpdater updater;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppController controller(engine, state, updater, &graph.speechSetup(), UserSettings::shared());

    double firstFrame = -1;
    const double graphReady = secondsSinceProcessStart();
    controller.start();
    const double windowBuilt = secondsSinceProcessStart();
    QQuickWindow* window = controller.mainWindow();
    if (!window) {
        std::fprintf(stderr, "the main window did not load\n");
        return 2;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrame < 0)
            firstFrame = secondsSinceProcessStart();
    });
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);  // idle for a while, then measure
    QApplication::exec();
    const double memory = residentMb();

    std::printf("meetings in the sample store: %d\n", int(state.meetingIds().size()));
    std::printf("stages: main %.3f s, application %.3f s, fonts %.3f s, object graph %.3f s, window built %.3f s\n", atMain, appReady,
                fontsReady, graphReady, windowBuilt);
    std::printf("start to first frame: %.3f s (goal: under %.1f s)\n", firstFrame, kFirstFrameGoal);
    std::printf("idle memory (resident, software scene graph): %.1f MB (goal: under %.0f MB)\n", memory,
                kMemoryGoalMb);
    const bool met = firstFrame >= 0 && firstFrame < kFirstFrameGoal && memory > 0 && memory < kMemoryGoalMb;
    std::printf("%s\n", met ? "both goals met" : "GOAL MISSED");
    // A figure, not a test: a loaded machine misses the goals without anything being wrong.
    return 0;
}
