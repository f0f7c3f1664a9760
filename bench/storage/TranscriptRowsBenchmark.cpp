// Opening a meeting that an older version (or a crafted store) left as many transcript rows: the
// rows are folded into one transcript holding every segment once and, by the copy that holds the
// data folder's lock, written back as one row the first time. Prints how long the first opening
// takes, and a later one.
//   bench_transcript_rows [rows] [segments-per-row]
// LIRRA_BENCH_QUICK=1 runs the figures once (CI smoke run).
#include "BenchStore.h"
#include "BenchSupport.h"
#include "model/Transcript.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    if (!BenchSupport::quickRun()) {
        const Opening two = median(2, 50000, true, runs);
        std::printf("a 2-row x 50000-segment meeting: first opening %.1f ms, a later one %.1f ms\n", two.firstMs, two.laterMs);
    }
    return 0;
}
