// Opening a meeting that an older version (or a crafted store) left as many transcript rows: the
// rows are folded into one transcript holding every segment once and, by the copy that holds the
// data folder's lock, written back as one row the first time. Prints how long the first opening
// takes, and a later one; then the meeting opened in the meeting detail over the real
// application state, as it was opened before (read, folded and written back on the main thread)
// and as it is now (decoded and folded on a worker), with the main loop's longest stall while
// opening, and what of it the steps that stay on the main thread take.
//   bench_transcript_rows [rows] [segments-per-row]
// LIRRA_BENCH_QUICK=1 runs the figures once (CI smoke run).
#include "BenchStore.h"
#include "BenchSupport.h"
#include "LifecycleEnvironment.h"
#include "lifecycle/MeetingViewModel.h"
#include "model/Transcript.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "storage/TranscriptRead.h"
#include "views/detail/MeetingDetailController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>

namespace {

// A meeting of `rows` rows of `segments` segments, newest row last. Each row is another pass
// over the meeting: a third of its segments are the newer rows' own (the same identity), a third
// the same words heard again a little later under another identity, a third its own speech.
QUuid seed(const QString& path, int rows, int segments)
{
    const QUuid meeting = Uuid::create();
    BenchSupport::BulkWriter writer(path);
    sqlite3_stmt* insertMeeting = writer.prepare(
        R"(INSERT INTO "meetings" ("id", "title", "start_time", "end_time", "meeting_type", "status", "created_at", "updated_at") VALUES (?, 'Many times saved', 1.7e9, 1.7e9 + 3600, 'Standup', 'completed', 1.7e9, 1.7e9))");
    writer.bindText(insertMeeting, 1, Uuid::toText(meeting).toUtf8());
    writer.step(insertMeeting);
    sqlite3_stmt* insertRow = writer.prepare(R"(INSERT INTO "transcripts" ("id", "meeting_id", "segments", "language", "created_at") VALUES (?, ?, ?, 'en-US', ?))");
    std::vector<TranscriptSegment> shared;
    for (int i = 0; i < segments / 3; ++i)
        shared.push_back({Uuid::create(), QStringLiteral("a line everyone heard, number %1").arg(i), double(i), i + 1.5, 0.9, std::nullopt});
    for (int r = 0; r < rows; ++r) {
        std::vector<TranscriptSegment> row = shared;
        for (int i = 0; i < segments / 3; ++i) {
            const double start = 1000.0 + r * 60.0 + i * 0.5;
            row.push_back({Uuid::create(), QStringLiteral("heard  again in pass %1, line %2").arg(r / 2).arg(i), start + (r % 2) * 0.4,
                           start + 2, 0.8, QStringLiteral("Speaker 1")});
        }
        while (int(row.size()) < segments) {
            const int i = int(row.size());
            row.push_back({Uuid::create(), QStringLiteral("pass %1 alone said line %2").arg(r).arg(i), 5000.0 + r * 100.0 + i, 5001.0 + r * 100.0 + i,
                           0.7, QStringLiteral("You")});
        }
        writer.reset(insertRow);
        writer.bindText(insertRow, 1, Uuid::toText(Uuid::create()).toUtf8());
        writer.bindText(insertRow, 2, Uuid::toText(meeting).toUtf8());
        writer.bindText(insertRow, 3, Json::compact(Transcript::segmentsToJson(row)));
        writer.bindDouble(insertRow, 4, 1.7e9 + r);
        writer.step(insertRow);
    }
    return meeting;
}

struct Opening {
    double firstMs = 0;
    double firstCpuMs = 0;  // the process's processor time: what a loaded machine does not inflate
    double laterMs = 0;
    std::size_t segments = 0;
};

double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

Opening open(int rows, int segments, bool writesBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite3"));
    { DatabaseManager schema(path); }
    const QUuid meeting = seed(path, rows, segments);
    DatabaseManager store(path);
    store.setWritesFoldedRowsBack(writesBack);
    Opening result;
    QElapsedTimer timer;
    const double cpu = cpuMs();
    timer.start();
    const auto transcript = store.fetchTranscript(meeting);
    result.firstMs = double(timer.nsecsElapsed()) / 1e6;
    result.firstCpuMs = cpuMs() - cpu;
    result.segments = transcript ? transcript->segments.size() : 0;
    timer.start();
    const auto again = store.fetchTranscript(meeting);
    result.laterMs = double(timer.nsecsElapsed()) / 1e6;
    if (!again || again->segments.size() != result.segments)
        std::exit(1);
    return result;
}

// The middle one of a few stores made alike, by its first opening's time.
Opening median(int rows, int segments, bool writesBack, int runs)
{
    std::vector<Opening> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(open(rows, segments, writesBack));
    std::sort(all.begin(), all.end(), [](const Opening& a, const Opening& b) { return a.firstMs < b.firstMs; });
    return all[all.size() / 2];
}

// The steps of an opening off the main thread, each timed on its own over a fresh store.
struct Steps {
    double readMs = 0;       // main thread: the rows as stored
    double foldMs = 0;       // worker: decoding, the fold, encoding it for the write-back
    double writeBackMs = 0;  // main thread: the one transaction
};

Steps steps(int rows, int segments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite3"));
    { DatabaseManager schema(path); }
    const QUuid meeting = seed(path, rows, segments);
    DatabaseManager store(path);
    store.setWritesFoldedRowsBack(true);
    Steps out;
    QElapsedTimer timer;
    timer.start();
    const TranscriptRead::Rows read = store.readStoredTranscript(meeting);
    out.readMs = double(timer.nsecsElapsed()) / 1e6;
    timer.start();
    const TranscriptRead::Folded folded = TranscriptRead::fold(read);
    out.foldMs = double(timer.nsecsElapsed()) / 1e6;
    timer.start();
    if (!store.writeBackFold(read, folded))
        std::exit(1);
    out.writeBackMs = double(timer.nsecsElapsed()) / 1e6;
    return out;
}

// The meeting opened in the meeting detail (its controller, which reads the transcript it
// shows) by the copy that holds the lock, over the real application state, while a 10-ms timer
// measures how late the main loop answers. `before`: as the detail opened it before, reading
// the transcript on the main thread as it asks for it (MeetingViewModel::loadTranscript).
struct DetailOpening {
    double longestStallMs = 0;
    double shownMs = 0;  // until the detail's transcript list holds every segment
    int rows = 0;
};

DetailOpening openInDetail(int rows, int segments, bool before)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra.sqlite3"));
    { DatabaseManager schema(path); }
    const QUuid meeting = seed(path, rows, segments);
    // Counted by a copy that writes nothing back, so that the opening still finds the rows.
    const int expected = int(DatabaseManager(path).fetchTranscript(meeting).value_or(Transcript{}).segments.size());
    DatabaseManager store(path);
    store.setWritesFoldedRowsBack(true);
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    MeetingViewModel vm(store, speech, mic, system, fakeEnvironment(settings));
    vm.loadMeetings();
    MeetingDetailController detail;
    detail.setModel(&vm);
    QCoreApplication::processEvents();

    QElapsedTimer beat;
    DetailOpening out;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        out.longestStallMs = std::max(out.longestStallMs, double(beat.nsecsElapsed()) / 1e6 - 10);
        beat.restart();
    });
    // A few beats first, so that the opening starts on a running heartbeat.
    heartbeat.start();
    beat.start();
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out.longestStallMs = 0;

    QElapsedTimer opening;
    QTimer::singleShot(0, [&] {
        opening.start();
        if (before)
            vm.loadTranscript(meeting);
        detail.setMeetingId(Uuid::toText(meeting));
    });
    QElapsedTimer waited;
    waited.start();
    while ((!opening.isValid() || detail.transcriptRows()->rowCount() != expected) && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out.shownMs = double(opening.nsecsElapsed()) / 1e6;
    out.rows = detail.transcriptRows()->rowCount();
    // Whatever follows the showing (nothing should) counts too.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    if (out.rows != expected || store.readStoredTranscript(meeting).rows.size() != 1)
        std::exit(1);
    return out;
}

DetailOpening medianInDetail(int rows, int segments, bool before, int runs)
{
    std::vector<DetailOpening> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(openInDetail(rows, segments, before));
    std::sort(all.begin(), all.end(),
              [](const DetailOpening& a, const DetailOpening& b) { return a.longestStallMs < b.longestStallMs; });
    return all[all.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The figures only: not the store's line for each write-back, nor the devices' for each state.
    QLoggingCategory::setFilterRules(QStringLiteral("com.taldrix.lirra-notes.*.info=false"));
    QTemporaryDir home;
    BenchSupport::usePrivateHome(home);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 100;
    const int runs = BenchSupport::quickRun() ? 1 : 3;

    const Opening holder = median(rows, segments, true, runs);
    std::printf("a %d-row x %d-segment meeting (%zu segments once folded), opened by the copy that holds the lock "
                "(the middle of %d stores):\n",
                rows, segments, holder.segments, runs);
    std::printf("  first opening (fold, written back as one row): %.1f ms (%.1f ms of processor time) (goal: under 1 s)\n",
                holder.firstMs, holder.firstCpuMs);
    std::printf("  a later opening (one row): %.1f ms\n", holder.laterMs);
    const Opening other = median(rows, segments, false, runs);
    std::printf("  opened by a copy that writes nothing back: %.1f ms each time\n", other.firstMs);

    const DetailOpening before = medianInDetail(rows, segments, true, runs);
    const DetailOpening now = medianInDetail(rows, segments, false, runs);
    std::printf("the same meeting opened in the meeting detail (the middle of %d stores):\n", runs);
    std::printf("  before, read on the main thread: main loop's longest stall while opening: %.0f ms; transcript shown after %.0f ms\n",
                before.longestStallMs, before.shownMs);
    std::printf("  now, decoded and folded on a worker: main loop's longest stall while opening: %.0f ms; transcript shown after %.0f ms\n",
                now.longestStallMs, now.shownMs);
    const Steps step = steps(rows, segments);
    std::printf("  its steps: reading the rows %.1f ms and the write-back transaction %.1f ms on the main thread; "
                "decoding, folding and encoding %.1f ms on a worker\n",
                step.readMs, step.writeBackMs, step.foldMs);

    if (!BenchSupport::quickRun()) {
        const Opening two = median(2, 50000, true, runs);
        std::printf("a 2-row x 50000-segment meeting: first opening %.1f ms, a later one %.1f ms\n", two.firstMs, two.laterMs);
        const DetailOpening twoBefore = medianInDetail(2, 50000, true, runs);
        const DetailOpening twoNow = medianInDetail(2, 50000, false, runs);
        std::printf("  in the meeting detail: main loop's longest stall while opening: before %.0f ms, now %.0f ms\n",
                    twoBefore.longestStallMs, twoNow.longestStallMs);
    }
    return 0;
}
