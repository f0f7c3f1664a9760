// The meeting list's load pattern on a large store: all meetings newest first, then each
// meeting's enhanced note and transcript. Prints the total and the time per meeting.
//   bench_store_load [meetings] [segments-per-transcript]
// LIRRA_BENCH_QUICK=1 runs a smaller store (CI smoke run).
#include "BenchStore.h"
#include "BenchSupport.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = BenchSupport::quickRun();
    const int meetings = argc > 1 ? std::atoi(argv[1]) : (quick ? 2000 : 10000);
    const int segments = argc > 2 ? std::atoi(argv[2]) : 200;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.sqlite3");
    { DatabaseManager schema(path); }
    BenchSupport::seedMeetings(path, {meetings, segments, [](int i) {
        return BenchSupport::SeededMeeting{"Weekly sync", 1.7e9 + i * 3600.0, std::nullopt, "Standup"};
    }, "A summary of the meeting."});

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
