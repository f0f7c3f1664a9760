// The meeting list on a large store: 2,000 meetings (LIRRA_BENCH_QUICK=1 as well: the figures
// are about that store), each with a 200-segment transcript and an enhanced note, spread over
// the past year. The app runs as main() builds it (same object graph and windows, software
// scene graph, offscreen unless QT_QPA_PLATFORM says otherwise), in a child process of its own
// so that its start is measured from its process start.
// Prints, in these words:
//   "first frame with the list: X s"  app start to the first frame that shows list rows (goal under 0.5 s)
//   "per keystroke: X ms"             one search keystroke: re-filter, regroup and lay out (goal under 5 ms)
//   "resident memory: X MB"           the running app with that store (goal under 250 MB)
//   bench_meeting_list [meetings] [segments-per-transcript]
#include "BenchApp.h"
#include "BenchStore.h"
#include "design/Typography.h"
#include "platform/foundation/AppPaths.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/meetings/MeetingListController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
constexpr double kKeystrokeGoalMs = 5;
constexpr double kMemoryGoalMb = 250;

// Meetings of a year, newest today, with titles of a few kinds so that searches narrow.
void fill(const QString& path, int meetings, int segments)
{
    static const char* kTitles[] = {"Weekly sync", "Design review", "Customer call with Acme", "1:1 with Maren",
                                    "Sprint planning", "Budget", "Hiring loop", "Incident retro"};
    static const char* kTypes[] = {"Standup", "Review", "Discovery Call", "1:1", "Brainstorming", "Other", "Other", "Review"};
    const double now = double(QDateTime::currentSecsSinceEpoch());
    BenchSupport::seedMeetings(path, {meetings, segments, [=](int i) {
        const double start = now - 600 - i * (365.0 * 86400 / std::max(1, meetings));
        return BenchSupport::SeededMeeting{QByteArray(kTitles[i % 8]) + " #" + QByteArray::number(i), start,
                                           start + 1800 + (i % 5) * 900, kTypes[i % 8]};
    }, "A summary of the meeting, long enough to take two lines on its card in the list."});
}

QQuickItem* find(QQuickItem* in, const QString& name)
{
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = find(child, name))
            return found;
    }
    return nullptr;
}

// The app itself, on the store the parent filled (the XDG folders come from the parent).
int runApp(int argc, char** argv)
{
    BenchSupport::prepareOffscreenQuick(true);
    QApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    const double appReady = BenchSupport::secondsSinceProcessStart();
    BenchApp bench;
    QQuickWindow* window = bench.start();
    if (!window)
        return 2;
    double firstFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrame >= 0)
            return;
        QQuickItem* list = find(window->contentItem(), QStringLiteral("meetingsListView"));
        if (list && list->property("count").toInt() > 0 && list->property("contentItem").value<QQuickItem*>()->childItems().size() > 0)
            firstFrame = BenchSupport::secondsSinceProcessStart();
    });
    QElapsedTimer waited;
    waited.start();
    while (firstFrame < 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QQuickItem* listView = find(window->contentItem(), QStringLiteral("meetingListView"));
    QQuickItem* list = find(window->contentItem(), QStringLiteral("meetingsListView"));
    auto* lists = listView ? qobject_cast<MeetingListController*>(listView->property("controller").value<QObject*>()) : nullptr;
    if (!lists || !list) {
        std::fprintf(stderr, "the meeting list did not load\n");
        return 2;
    }
    const int rows = list->property("count").toInt();

    // Typing "sync #1" and deleting it again, keystroke by keystroke, a few times.
    const QString word = QStringLiteral("sync #1");
    std::vector<double> perKey;
    for (int round = 0; round < 5; ++round) {
        QStringList texts;
        for (int n = 1; n <= word.size(); ++n)
            texts << word.left(n);
        for (int n = word.size() - 1; n >= 0; --n)
            texts << word.left(n);
        for (const QString& text : texts) {
            QElapsedTimer t;
            t.start();
            lists->setSearchText(text);
            QMetaObject::invokeMethod(list, "forceLayout");
            perKey.push_back(t.nsecsElapsed() / 1e6);
            if (qEnvironmentVariableIsSet("LIRRA_BENCH_VERBOSE"))
                std::printf("  \"%s\" -> %d rows: %.2f ms\n", qPrintable(text), list->property("count").toInt(), perKey.back());
            QCoreApplication::processEvents();
        }
    }
    std::sort(perKey.begin(), perKey.end());
    const double median = perKey[perKey.size() / 2];
    const double worst = perKey.back();

    QTimer::singleShot(1500, &app, &QCoreApplication::quit);  // settle, then measure
    QApplication::exec();
    const double memory = BenchSupport::residentMb();

    std::printf("rows in the list: %d\n", rows);
    std::printf("stages: application %.3f s, object graph %.3f s, window built and meetings loaded %.3f s\n", appReady, bench.graphReady,
                bench.windowBuilt);
    std::printf("first frame with the list: %.3f s (goal: under %.1f s)\n", firstFrame, kFirstFrameGoal);
    std::printf("per keystroke: %.2f ms (median of %zu; slowest %.2f ms; goal: under %.0f ms)\n", median, perKey.size(), worst,
                kKeystrokeGoalMs);
    std::printf("resident memory: %.1f MB (goal: under %.0f MB)\n", memory, kMemoryGoalMb);
    const bool met = firstFrame >= 0 && firstFrame < kFirstFrameGoal && median < kKeystrokeGoalMs && memory > 0 && memory < kMemoryGoalMb;
    std::printf("%s\n", met ? "all three goals met" : "GOAL MISSED");
    return 0;  // a figure, not a test
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--app") == 0)
        return runApp(argc, argv);

    const int meetings = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir home;
    BenchSupport::usePrivateHome(home);
    {
        QCoreApplication app(argc, argv);
        BenchSupport::setApplicationNames();
        const auto folder = AppPaths::applicationFolder();
        if (!folder) {
            std::fprintf(stderr, "no application folder\n");
            return 2;
        }
        QDir().mkpath(*folder);
        const QString path = QDir(*folder).filePath(QStringLiteral("lirra.sqlite3"));
        { DatabaseManager schema(path); }
        QElapsedTimer t;
        t.start();
        fill(path, meetings, segments);
        std::printf("store: %d meetings with %d-segment transcripts (filled in %.1f s)\n", meetings, segments, t.elapsed() / 1000.0);
        UserSettings::shared().setHasCompletedOnboarding(true);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--app")});
        if (!child.waitForFinished(120000)) {
            std::fprintf(stderr, "the app did not finish\n");
            return 2;
        }
        return child.exitCode();
    }
}
