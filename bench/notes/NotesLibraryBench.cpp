// The notes library on a large store (5,000 notes and 2,000 enhanced notes of 2,000 meetings):
// the time from showing the notes column (which loads the library) to its first frame, and the
// main-thread time of one search keystroke (the list refiltered and laid out). Prints
//   library load: X ms
//   library keystroke: X ms
// as medians. LIRRA_BENCH_QUICK=1 runs fewer rounds (CI smoke run).
#include "BenchStore.h"
#include "BenchSupport.h"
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

#include <algorithm>
#include <cstdio>
#include <vector>

// These statically linked QML modules must be imported so that the engine can resolve the
// Lirra.Views.Notes import used by the scene below.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)

namespace {

// These are the eighteen words that every generated text and title draws from, so searches such as
// "roadmap" match a predictable share of the rows.
const char* kWords[] = {"plan", "budget", "review", "design", "launch", "hiring", "metrics", "customer", "roadmap",
                        "release", "follow", "agenda", "notes", "sprint", "retro", "pricing", "support", "onboarding"};

// Builds deterministic text in which word i is kWords[(seed*7 + i*13) % 18], and every ninth word
// after the first begins a new line; for example, seed 2 with three words gives indices 14, 9 and
// 4, which is "retro release launch".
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

// Writes the notes first, then each meeting together with its enhanced note, into a store whose
// tables DatabaseManager has just created.
void fill(const QString& path, int notes, int enhanced)
{
    { DatabaseManager schema(path); }  // creates the tables
    BenchSupport::BulkWriter writer(path);
    // The notes insert binds six positional columns in table order: the second is left null, and
    // the fourth is 1 for every fiftieth note.
    sqlite3_stmt* n = writer.prepare("INSERT INTO notes VALUES (?,?,?,?,?,?)");
    sqlite3_stmt* m = writer.prepare("INSERT INTO meetings (id,title,start_time,meeting_type,status,created_at,updated_at) VALUES (?,?,?,?,?,?,?)");
    sqlite3_stmt* e = writer.prepare("INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)");
    const double now = Instant::now().secondsSince1970;
    // Each note is 1800 s older than the one before it, and its text runs from 20 to 99 words (20
    // + i % 80).
    for (int i = 0; i < notes; ++i) {
        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray content = sentence(i, 20 + i % 80).toUtf8();
        const double t = now - i * 1800.0;
        // Resetting before each bind lets one prepared statement serve every row.
        writer.reset(n);
        writer.bindText(n, 1, id);
        writer.bindNull(n, 2);
        writer.bindText(n, 3, content);
        writer.bindInt(n, 4, i % 50 == 0 ? 1 : 0);
        writer.bindDouble(n, 5, t - 60);
        writer.bindDouble(n, 6, t);
        writer.step(n);
    }
    // Every enhanced note gets a fresh meeting row first, whose id goes into the note's second
    // column; meetings are spaced 4000 s apart.
    for (int i = 0; i < enhanced; ++i) {
        const QByteArray meetingId = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray title = QStringLiteral("Meeting %1 about %2").arg(i).arg(QLatin1String(kWords[i % std::size(kWords)])).toUtf8();
        const double t = now - i * 4000.0;
        writer.reset(m);
        writer.bindText(m, 1, meetingId);
        writer.bindText(m, 2, title);
        writer.bindDouble(m, 3, t);
        writer.bindText(m, 4, "Review");
        writer.bindText(m, 5, "completed");
        writer.bindDouble(m, 6, t);
        writer.bindDouble(m, 7, t);
        writer.step(m);

        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const QByteArray summary = sentence(i + 3, 60).toUtf8();
        // Decisions and topics are stored as compact JSON string arrays, and the action items are
        // two per note: one with an assignee and a due time, one done with neither.
        const QByteArray decisions = Json::compact(Json::strings({sentence(i, 8), sentence(i + 1, 10)}));
        const QByteArray items = Json::compact(EnhancedNote::actionItemsToJson(
            {ActionItem{Uuid::create(), sentence(i, 6), QStringLiteral("Ann"), Instant::fromSecondsSince1970(t), false},
             ActionItem{Uuid::create(), sentence(i + 2, 5), std::nullopt, std::nullopt, true}}));
        // The topics come from kWords[0..6], kWords[7..11] and a fixed "q3", so topic values
        // repeat across notes.
        const QByteArray topics = Json::compact(Json::strings({QLatin1String(kWords[i % 7]), QLatin1String(kWords[i % 5 + 7]), QStringLiteral("q3")}));
        writer.reset(e);
        writer.bindText(e, 1, id);
        writer.bindText(e, 2, meetingId);
        writer.bindText(e, 3, summary);
        writer.bindText(e, 4, decisions);
        writer.bindText(e, 5, items);
        writer.bindText(e, 6, topics);
        writer.bindDouble(e, 7, t - 100);
        writer.step(e);
    }
}

// The window's required viewModel property must be set at creation, which
// createWithInitialProperties does below.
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

// Runs the event loop until the window has shown a frame.
void waitForFrame(QQuickWindow* window)
{
    // Gives up silently after 10 s, and the connection is removed so that later frames never write
    // to this function's local flag.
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
    BenchSupport::prepareOffscreenQuick(false);
    QGuiApplication app(argc, argv);
    Typography::registerBundledFonts();
    const bool quick = BenchSupport::quickRun();
    // Each round rebuilds the view model and window, so both the load and keystroke figures are
    // medians over all rounds.
    const int rounds = quick ? 3 : 9;

    QTemporaryDir dir;
    const QString path = dir.filePath("lirra.sqlite3");
    // 5000 notes plus 2000 enhanced notes give the 7000 items checked after each load.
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
    // Types "roadmap" and deletes it back to empty: 14 keystrokes per round, so every round ends
    // with the list unfiltered.
    const QStringList typing{"r", "ro", "roa", "road", "roadm", "roadma", "roadmap", "roadma", "roadm", "road", "roa", "ro", "r", ""};
    for (int round = 0; round < rounds; ++round) {
        // A new model per round makes each load read the library from the store again, and the
        // timer covers building the window through its first frame.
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
        // A short count means the timing did not cover the whole library, so the run is rejected.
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
        // Only the text change and the forced layout are timed; rendering the frame happens
        // outside the timer.
        for (const QString& text : typing) {
            QElapsedTimer key;
            key.start();
            search->setProperty("text", text);
            // The list lays its rows out for the new filter before the next frame.
            QMetaObject::invokeMethod(list, "forceLayout");
            keystrokes.push_back(double(key.nsecsElapsed()) / 1e6);
            // Asks for a frame so that the wait ends on a swap rather than at its 10 s cap when
            // nothing else scheduled one.
            window->update();
            waitForFrame(window.get());
        }
    }
    // The medians cover 9 loads and 126 keystrokes in a full run, or 3 and 42 in a quick one.
    std::printf("library load: %.1f ms\n", BenchSupport::median(loads));
    std::printf("library keystroke: %.2f ms\n", BenchSupport::median(keystrokes));
    return 0;
}
