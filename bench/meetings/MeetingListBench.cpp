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
#include "app/AppController.h"
#include "app/ApplicationGraph.h"
#include "app/NoUpdater.h"
#include "design/Typography.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/meetings/MeetingListController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
constexpr double kKeystrokeGoalMs = 5;
constexpr double kMemoryGoalMb = 250;

double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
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

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Meetings of a year, newest today, with titles of a few kinds so that searches narrow.
void fill(const QString& path, int meetings, int segments)
{
    static const char* kTitles[] = {"Weekly sync", "Design review", "Customer call with Acme", "1:1 with Maren",
                                    "Sprint planning", "Budget", "Hiring loop", "Incident retro"};
    static const char* kTypes[] = {"Standup", "Review", "Discovery Call", "1:1", "Brainstorming", "Other", "Other", "Review"};
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *m = nullptr, *t = nullptr, *e = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meetings (id,title,start_time,end_time,meeting_type,status,created_at,updated_at,participants_json) VALUES (?,?,?,?,?,?,?,?,?)", -1, &m, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO transcripts VALUES (?,?,?,?,?)", -1, &t, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)", -1, &e, nullptr);
    const QByteArray participants = Json::compact(Meeting::participantsToJson(
        {Participant{Uuid::create(), "Ann Example", "ann@example.org", true}, Participant{Uuid::create(), "Bo", std::nullopt, false}}));
    const double now = double(QDateTime::currentSecsSinceEpoch());
    std::vector<TranscriptSegment> segs;
    for (int s = 0; s < segments; ++s)
        segs.push_back(TranscriptSegment{Uuid::create(), QStringLiteral("Segment %1 of the meeting, with a sentence of ordinary length.").arg(s),
                                         s * 4.0, s * 4.0 + 3.5, 0.9, QStringLiteral("Speaker %1").arg(s % 3 + 1)});
    const QByteArray segJson = Json::compact(Transcript::segmentsToJson(segs));
    for (int i = 0; i < meetings; ++i) {
        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const double start = now - 600 - i * (365.0 * 86400 / std::max(1, meetings));
        const QByteArray title = QByteArray(kTitles[i % 8]) + " #" + QByteArray::number(i);
        const QByteArray items = Json::compact(EnhancedNote::actionItemsToJson(
            {ActionItem{Uuid::create(), "Follow up", "Ann", Instant::fromSecondsSince1970(start), false}}));
        sqlite3_reset(m);
        sqlite3_bind_text(m, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(m, 3, start);
        sqlite3_bind_double(m, 4, start + 1800 + (i % 5) * 900);
        sqlite3_bind_text(m, 5, kTypes[i % 8], -1, SQLITE_STATIC);
        sqlite3_bind_text(m, 6, "completed", -1, SQLITE_STATIC);
        sqlite3_bind_double(m, 7, start);
        sqlite3_bind_double(m, 8, start);
        sqlite3_bind_text(m, 9, participants.constData(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(m), db);
        sqlite3_reset(t);
        sqlite3_bind_text(t, 1, Uuid::toText(Uuid::create()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(t, 2, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(t, 3, segJson.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(t, 4, "en-US", -1, SQLITE_STATIC);
        sqlite3_bind_double(t, 5, start);
        check(sqlite3_step(t), db);
        sqlite3_reset(e);
        sqlite3_bind_text(e, 1, Uuid::toText(Uuid::create()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 2, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 3, "A summary of the meeting, long enough to take two lines on its card in the list.", -1, SQLITE_STATIC);
        sqlite3_bind_text(e, 4, R"(["Ship it"])", -1, SQLITE_STATIC);
        sqlite3_bind_text(e, 5, items.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 6, R"(["Planning","Release"])", -1, SQLITE_STATIC);
        sqlite3_bind_double(e, 7, start);
        check(sqlite3_step(e), db);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(m);
    sqlite3_finalize(t);
    sqlite3_finalize(e);
    sqlite3_close(db);
}

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QCoreApplication::setOrganizationName(QStringLiteral("com.taldrix.lirra-notes"));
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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QApplication app(argc, argv);
    setNames();
    QApplication::setQuitOnLastWindowClosed(false);
    Typography::registerBundledFonts();

    const double appReady = secondsSinceProcessStart();
    ApplicationGraph graph(DatabaseManager::shared());
    NoUpdater updater;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppController controller(engine, graph.shell(), updater, &graph.speechSetup(), UserSettings::shared());
    const double graphReady = secondsSinceProcessStart();
    controller.start();
    const double windowBuilt = secondsSinceProcessStart();
    QQuickWindow* window = controller.mainWindow();
    if (!window) {
        std::fprintf(stderr, "the main window did not load\n");
        return 2;
    }
    double firstFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrame >= 0)
            return;
        QQuickItem* list = find(window->contentItem(), QStringLiteral("meetingsListView"));
        if (list && list->property("count").toInt() > 0 && list->property("contentItem").value<QQuickItem*>()->childItems().size() > 0)
            firstFrame = secondsSinceProcessStart();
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
    const double memory = residentMb();

    std::printf("rows in the list: %d\n", rows);
    std::printf("stages: application %.3f s, object graph %.3f s, window built and meetings loaded %.3f s\n", appReady, graphReady,
                windowBuilt);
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
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    {
        QCoreApplication app(argc, argv);
        setNames();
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
