// The meeting list's load pattern on a large store: all meetings newest first, then each
// meeting's enhanced note and transcript. Prints the total and the time per meeting.
//   bench_store_load [meetings] [segments-per-transcript]
// LIRRA_BENCH_QUICK=1 runs a smaller store (CI smoke run).
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void fill(const QString& path, int meetings, int segments)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *m = nullptr, *t = nullptr, *e = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meetings (id,title,start_time,meeting_type,status,created_at,updated_at,participants_json) VALUES (?,?,?,?,?,?,?,?)", -1, &m, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO transcripts VALUES (?,?,?,?,?)", -1, &t, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO enhanced_notes VALUES (?,?,?,?,?,?,?)", -1, &e, nullptr);
    const QByteArray participants = Json::compact(Meeting::participantsToJson(
        {Participant{Uuid::create(), "Ann Example", "ann@example.org", true}, Participant{Uuid::create(), "Bo", std::nullopt, false}}));
    for (int i = 0; i < meetings; ++i) {
        const QByteArray id = Uuid::toText(Uuid::create()).toUtf8();
        const double start = 1.7e9 + i * 3600.0;
        std::vector<TranscriptSegment> segs;
        for (int s = 0; s < segments; ++s)
            segs.push_back(TranscriptSegment{Uuid::create(), QStringLiteral("Segment %1 of the meeting, with a sentence of ordinary length.").arg(s),
                                             s * 4.0, s * 4.0 + 3.5, 0.9, QStringLiteral("Speaker %1").arg(s % 3 + 1)});
        const QByteArray segJson = Json::compact(Transcript::segmentsToJson(segs));
        const QByteArray items = Json::compact(EnhancedNote::actionItemsToJson(
            {ActionItem{Uuid::create(), "Follow up", "Ann", Instant::fromSecondsSince1970(start), false}}));

        sqlite3_reset(m);
        sqlite3_bind_text(m, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, "Weekly sync", -1, SQLITE_STATIC);
        sqlite3_bind_double(m, 3, start);
        sqlite3_bind_text(m, 4, "Standup", -1, SQLITE_STATIC);
        sqlite3_bind_text(m, 5, "completed", -1, SQLITE_STATIC);
        sqlite3_bind_double(m, 6, start);
        sqlite3_bind_double(m, 7, start);
        sqlite3_bind_text(m, 8, participants.constData(), -1, SQLITE_TRANSIENT);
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
        sqlite3_bind_text(e, 3, "A summary of the meeting.", -1, SQLITE_STATIC);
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = qEnvironmentVariableIsSet("LIRRA_BENCH_QUICK");
    const int meetings = argc > 1 ? std::atoi(argv[1]) : (quick ? 2000 : 10000);
    const int segments = argc > 2 ? std::atoi(argv[2]) : 200;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.sqlite3");
    { DatabaseManager schema(path); }
    fill(path, meetings, segments);

    // The best of a few runs: the first one also pays for reading the file into the page cache.
    DatabaseManager store(path);
    double best = 0, bestList = 0, bestNotes = 0, bestTranscripts = 0;
    std::vector<Meeting> list;
    std::size_t segmentsRead = 0;
    const int runs = quick ? 2 : 3;
    for (int run = 0; run < runs; ++run) {
        list.clear();  // freeing the previous run's records is not part of a load
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer part;
        part.start();
        list = store.fetchMeetings();
        const double listMs = double(part.nsecsElapsed()) / 1e6;
        qint64 notesNs = 0, transcriptsNs = 0;
        segmentsRead = 0;
        for (Meeting& m : list) {
            part.start();
            m.enhancedNotes = store.fetchEnhancedNote(m.id);
            notesNs += part.nsecsElapsed();
            part.start();
            m.transcript = store.fetchTranscript(m.id);
            transcriptsNs += part.nsecsElapsed();
            segmentsRead += m.transcript ? m.transcript->segments.size() : 0;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (run == 0 || ms < best) {
            best = ms;
            bestList = listMs;
            bestNotes = double(notesNs) / 1e6;
            bestTranscripts = double(transcriptsNs) / 1e6;
        }
    }
    std::printf("meeting list load: %d meetings with %d-segment transcripts (%zu segments read), best of %d runs\n",
                int(list.size()), segments, segmentsRead, runs);
    std::printf("  meetings %.1f ms, enhanced notes %.1f ms, transcripts %.1f ms\n", bestList, bestNotes, bestTranscripts);
    std::printf("time: %.1f ms total, %.1f us per meeting (goal: under 100 us per meeting)\n", best,
                best * 1000.0 / double(std::max<std::size_t>(1, list.size())));
    return list.size() == std::size_t(meetings) ? 0 : 1;
}
