// The notes library on a large store (5,000 notes and 2,000 enhanced notes of 2,000 meetings):
// the time from showing the notes column (which loads the library) to its first frame, and the
// main-thread time of one search keystroke (the list refiltered and laid out). Prints
//   library load: X ms
//   library keystroke: X ms
// as medians. LIRRA_BENCH_QUICK=1 runs fewer rounds (CI smoke run).
#include "design/Typography.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"
#include "views/notes/NotesViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)

namespace {

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

const char* kWords[] = {"plan", "budget", "review", "design", "launch", "hiring", "metrics", "customer", "roadmap",
                        "release", "follow", "agenda", "notes", "sprint", "retro", "pricing", "support", "onboarding"};

QString sentence(int seed, int words)
{
    QString out;
    for (int i = 0; i < words; ++i) {
        if (i)
            out += (i % 9 == 0) ? QStringLiteral("\n") : QStringLiteral(" ");
        out += QLatin1String(kWords[(seed * 7 + i * 13) % std::size(kWords)]);
    }
    return out;
}

void fill(const QString& path, int notes, int enhanced)
{
    { DatabaseManager schema(path); }  // creates the tables
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *n = nullptr, *m = nullptr, *e = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO notes VALUES (?,?,?,?,?,?)", -1, &n, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO meetings (id,title,start_time,meeting_type,status,created_at,updated_at) VALUES (?,?,?,?,?,?,?)", -1, &m, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)", -1, &e, nullptr);
    const double now = Instant::now().secondsSince1970;
    for (int i = 0; i < notes; ++i) {
        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray content = sentence(i, 20 + i % 80).toUtf8();
        const double t = now - i * 1800.0;
        sqlite3_reset(n);
        sqlite3_bind_text(n, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(n, 2);
        sqlite3_bind_text(n, 3, content.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(n, 4, i % 50 == 0 ? 1 : 0);
        sqlite3_bind_double(n, 5, t - 60);
        sqlite3_bind_double(n, 6, t);
        check(sqlite3_step(n), db);
    }
    for (int i = 0; i < enhanced; ++i) {
        const QByteArray meetingId = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray title = QStringLiteral("Meeting %1 about %2").arg(i).arg(QLatin1String(kWords[i % std::size(kWords)])).toUtf8();
        const double t = now - i * 4000.0;
        sqlite3_reset(m);
        sqlite3_bind_text(m, 1, meetingId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(m, 3, t);
        sqlite3_bind_text(m, 4, "Review", -1, SQLITE_STATIC);
        sqlite3_bind_text(m, 5, "completed", -1, SQLITE_STATIC);
        sqlite3_bind_double(m, 6, t);
        sqlite3_bind_double(m, 7, t);
        check(sqlite3_step(m), db);

        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray summary = sentence(i + 3, 60).toUtf8();
        const QByteArray decisions = Json::compact(Json::strings({sentence(i, 8), sentence(i + 1, 10)}));
        const QByteArray items = Json::compact(EnhancedNote::actionItemsToJson(
            {ActionItem{Uuid::create(), sentence(i, 6), QStringLiteral("Ann"), Instant::fromSecondsSince1970(t), false},
             ActionItem{Uuid::create(), sentence(i + 2, 5), std::nullopt, std::nullopt, true}}));
        const QByteArray topics = Json::compact(Json::strings({QLatin1String(kWords[i % 7]), QLatin1String(kWords[i % 5 + 7]), QStringLiteral("q3")}));
        sqlite3_reset(e);
        sqlite3_bind_text(e, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 2, meetingId.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 3, summary.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 4, decisions.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 5, items.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(e, 6, topics.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(e, 7, t - 100);
        check(sqlite3_step(e), db);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(n);
    sqlite3_finalize(m);
    sqlite3_finalize(e);
    sqlite3_close(db);
}

const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import Lirra.Views.Notes
ApplicationWindow {
    id: w
    required property NotesViewModel viewModel
    width: 320; height: 750; visible: true
    NotesListView { anchors.fill: parent; viewModel: w.viewModel }
}
)";

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until the window has shown a frame.
void waitForFrame(QQuickWindow* window)
{
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    QElapsedTimer guard;
    guard.start();
    while (!swapped && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QGuiApplication app(argc, argv);
    Typography::registerBundledFonts();
    const bool quick = qEnvironmentVariableIsSet("LIRRA_BENCH_QUICK");
    const int rounds = quick ? 3 : 9;

    QTemporaryDir dir;
    const QString path = dir.filePath("lirra.sqlite3");
    fill(path, 5000, 2000);
    DatabaseManager store(path);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/NotesBench.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    std::vector<double> loads, keystrokes;
    const QStringList typing{"r", "ro", "roa", "road", "roadm", "roadma", "roadmap", "roadma", "roadm", "road", "roa", "ro", "r", ""};
    for (int round = 0; round < rounds; ++round) {
        NotesViewModel model(store);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"viewModel", QVariant::fromValue(&model)}})));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        waitForFrame(window.get());
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (model.unifiedItems()->count() != 7000) {
            std::fprintf(stderr, "expected 7000 items, got %d\n", model.unifiedItems()->count());
            return 1;
        }

        QQuickItem* search = window->findChild<QQuickItem*>(QStringLiteral("notesSearchField"));
        QObject* list = window->findChild<QObject*>(QStringLiteral("notesList"));
        if (!search || !list) {
            std::fprintf(stderr, "the notes column has no search field or list\n");
            return 1;
        }
        for (const QString& text : typing) {
            QElapsedTimer key;
            key.start();
            search->setProperty("text", text);
            // The list lays its rows out for the new filter before the next frame.
            QMetaObject::invokeMethod(list, "forceLayout");
            keystrokes.push_back(double(key.nsecsElapsed()) / 1e6);
            window->update();
            waitForFrame(window.get());
        }
    }
    std::printf("library load: %.1f ms\n", median(loads));
    std::printf("library keystroke: %.2f ms\n", median(keystrokes));
    return 0;
}
