// How long a complete meeting with a 3,000-segment transcript takes to open in its detail view:
// from the selection (the detail is handed the meeting) to the first frame that shows its page.
// Goal: within 100 ms. Over the real application state and store; the detail is first shown on a
// short meeting, then switched to the long one, again and again (median and slowest reported).
// Runs offscreen with the software scene graph unless told otherwise; LIRRA_BENCH_QUICK=1 makes
// fewer rounds.
#include "BenchSupport.h"
#include "LifecycleEnvironment.h"
#include "design/Typography.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Links the QML modules into this executable so that the detail view's imports resolve from the
// resources.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)

namespace {
// Checked at the end against both the median and the first open of the long meeting; the slowest
// round is only printed.
constexpr double kGoalMs = 100;
constexpr int kSegments = 3000;

// Each call makes a new id, so the short and the long meeting are distinct records, each spanning
// one hour from now.
Meeting completed(const QString& title)
{
    Meeting m;
    m.id = Uuid::create();
    m.title = title;
    m.startTime = Instant::now();
    m.endTime = m.startTime.addingSeconds(3600);
    m.status = MeetingStatus::completed;
    m.meetingType = MeetingType::review;
    m.createdAt = m.startTime;
    m.updatedAt = m.startTime;
    return m;
}

// Five action items, where the last field is true for items 1, 3 and 5 (even i).
EnhancedNote notesFor(const QUuid& meetingID)
{
    EnhancedNote n;
    n.id = Uuid::create();
    n.meetingID = meetingID;
    n.summary = QStringLiteral("The release is on track for Friday; two items remain open.");
    n.keyDecisions = {QStringLiteral("Ship on Friday"), QStringLiteral("Freeze on Wednesday")};
    for (int i = 0; i < 5; ++i)
        n.actionItems.push_back(ActionItem{Uuid::create(), QStringLiteral("Follow-up %1").arg(i + 1),
                                           QStringLiteral("Ana"), Instant::now(), i % 2 == 0});
    n.topics = {QStringLiteral("Release"), QStringLiteral("Installer")};
    n.generatedAt = Instant::now();
    return n;
}
}  // namespace

int main(int argc, char** argv)
{
    BenchSupport::prepareOffscreenQuick(true);
    QApplication app(argc, argv);
    Typography::registerBundledFonts();
    const bool quick = BenchSupport::quickRun();
    const int rounds = quick ? 5 : 30;

    // The database file lives in a temporary directory that is removed when `dir` goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    DatabaseManager store(dir.filePath("lirra.sqlite3"));
    const Meeting shortMeeting = completed(QStringLiteral("Short sync"));
    store.saveMeeting(shortMeeting);
    store.saveEnhancedNote(notesFor(shortMeeting.id));
    const Meeting longMeeting = completed(QStringLiteral("All hands"));
    store.saveMeeting(longMeeting);
    Transcript transcript;
    transcript.id = Uuid::create();
    transcript.meetingID = longMeeting.id;
    transcript.language = QStringLiteral("en-US");
    transcript.createdAt = Instant::now();
    // Segments start 3 s apart and last 2.5 s each, so i = 2999 spans 8997 to 8999.5 s; speaker
    // labels cycle through four names.
    for (int i = 0; i < kSegments; ++i) {
        TranscriptSegment s;
        s.id = Uuid::create();
        s.text = QStringLiteral("Segment %1 of the meeting, a sentence of ordinary length about the release plan.").arg(i + 1);
        s.startTime = i * 3.0;
        s.endTime = i * 3.0 + 2.5;
        s.confidence = 0.9;
        s.speaker = QStringLiteral("Speaker %1").arg(i % 4 + 1);
        transcript.segments.push_back(s);
    }
    store.saveTranscript(transcript);
    store.saveEnhancedNote(notesFor(longMeeting.id));

    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    // The view model runs over the real store with fake audio and speech sources; its meetings are
    // loaded before the view receives it.
    MeetingViewModel vm(store, speech, mic, system, fakeEnvironment(settings));
    vm.loadMeetings();

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Lirra/Views/Detail/MeetingDetailView.qml")));
    // Stops before `rootObject()` is used, since a view that failed to load has no root item to
    // set properties on.
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the detail view did not load\n");
        return 1;
    }
    view.resize(860, 750);
    QQuickItem* detail = view.rootObject();
    // The view model is set once, before any `meetingId`, so every timed switch only changes the
    // meeting.
    detail->setProperty("viewModel", QVariant::fromValue<QObject*>(&vm));

    bool swapped = false;
    // The flag is raised after a frame has been presented; `showAndWait` clears it before each
    // switch.
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    // Times from setting `meetingId` to the first swapped frame, polling events in slices of up to
    // 5 ms; after 10 s it gives up and returns about 10000 ms rather than hanging.
    auto showAndWait = [&](const Meeting& m) {
        swapped = false;
        QElapsedTimer timer;
        timer.start();
        detail->setProperty("meetingId", Uuid::toText(m.id));
        if (qEnvironmentVariableIsSet("DETAIL_BENCH_TRACE"))
            std::printf("  set: %.1f ms\n", timer.nsecsElapsed() / 1e6);
        // Asks for a frame even if the property change alone would not schedule one, so the wait
        // always ends on a real frame.
        view.update();
        while (!swapped && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Read before the deferred deletions below, so destroying the replaced page is not
        // counted.
        const double ms = timer.nsecsElapsed() / 1e6;
        // The page it replaced goes as it would in the app's event loop, outside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ms;
    };
    view.show();
    // Warm-up: the short meeting is on screen first, so the following long open is a switch like
    // every round.
    showAndWait(shortMeeting);
    // The first time the long meeting opens in this process.
    const double first = showAndWait(longMeeting);
    // Back to the short meeting so that each round starts from the same state.
    showAndWait(shortMeeting);

    std::vector<double> times;
    // Only the long openings are collected; the short ones are printed under `DETAIL_BENCH_TRACE`
    // but never counted.
    for (int i = 0; i < rounds; ++i) {
        times.push_back(showAndWait(longMeeting));
        const double back = showAndWait(shortMeeting);
        if (qEnvironmentVariableIsSet("DETAIL_BENCH_TRACE"))
            std::printf("long %.1f short %.1f\n", times.back(), back);
    }
    const double median = BenchSupport::median(times);
    const double slowest = *std::max_element(times.begin(), times.end());
    const QQuickItem* page = detail->property("page").value<QQuickItem*>();
    std::printf("meeting: %d transcript segments, %d rounds\n", kSegments, rounds);
    std::printf("detail open: %.1f ms (median; slowest %.1f ms; first frame of the complete page; goal: within %.0f ms)\n",
                median, slowest, kGoalMs);
    std::printf("first open in the process: %.1f ms\n", first);
    // With 30 rounds, for example, a median of 80 ms but a first open of 120 ms still prints the
    // miss.
    std::printf("%s\n", median <= kGoalMs && first <= kGoalMs ? "goal met" : "GOAL MISSED");
    // The exit code reflects only whether the view exposes a page, not whether the goal was met.
    return page ? 0 : 1;
}
