// Times the diarization engine the way a meeting uses it: a pass over all audio so far every
// 30 seconds. Prints the figures of the performance goals: the last pass, the total, the total
// as a share of the meeting's length, the peak memory, and how well the last pass found the
// speakers: two pairs of close voices of the same kind, in turns of 1 to 4 seconds.
//
// LIRRA_BENCH_QUICK=1 runs a 10-minute meeting instead of 60 minutes; LIRRA_BENCH_MINUTES sets
// any other length.
//
// Then the test meetings of espeak-ng voices (both halves of the diarization test set): the short
// exchanges of two to four people in under a minute, each diarized whole, and the first 30, 60, 90
// and 180 s of the long meetings diarized alone, as the live labels see them; then both again with
// every turn at a pitch and pace of its own (the quick run: the short exchanges only). Their
// spoken clips are cached beside the tests' own.

#include "DiarizationScore.h"
#include "MeetingSynthesizer.h"
#include "MeetingTestSet.h"
#include "platform/diarization/ClassicalDiarizer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <sys/resource.h>
#include <variant>

namespace {

// The short exchanges, each diarized whole, under `label`; false when the meetings cannot be made.
bool shortExchangeFigures(MeetingTestSet& set, const std::vector<MeetingCase>& meetings, const char* label)
{
    const auto folder = std::filesystem::temp_directory_path().string();
    double shortDer = 0;
    int shortRight = 0, shortCount = 0, pairs = 0, pairsSplit = 0;
    for (const MeetingCase& meeting : meetings) {
        const auto dialogue = set.make(meeting);
        if (!dialogue) {
            std::printf("%s: not measured (espeak-ng and sox are needed)\n", label);
            return false;
        }
        const auto segments = ClassicalDiarizer::create({folder})->diarize(dialogue->samples);
        const DerResult r = diarizationErrorRate(dialogue->turns, segments, double(dialogue->samples.size()) / 16000.0);
        shortDer += r.der;
        shortRight += r.hypothesisSpeakers == dialogue->speakerCount;
        ++shortCount;
        if (dialogue->speakerCount == 2) {
            ++pairs;
            pairsSplit += r.hypothesisSpeakers > 2;
        }
    }
    std::printf("%s: mean DER %.1f%%, counts right %d of %d; two-person calls read as three or more: %d of %d (goal: every one under 10%% "
                "with the right count)\n",
                label, 100 * shortDer / std::max(1, shortCount), shortRight, shortCount, pairsSplit, pairs);
    return true;
}

// The first 30, 60, 90 and 180 s of the long meetings, each length diarized alone as the live
// labels see it; a meeting no longer than a length ends with it.
void firstMinutesFigures(MeetingTestSet& set, const std::vector<MeetingCase>& meetings, const char* label)
{
    const auto folder = std::filesystem::temp_directory_path().string();
    constexpr double kEnds[] = {30, 60, 90, 180};
    double der[4] = {}, worst[4] = {};
    int right[4] = {}, count[4] = {};
    for (const MeetingCase& meeting : meetings) {
        const auto dialogue = set.make(meeting);
        if (!dialogue) {
            std::printf("%s: not measured (espeak-ng and sox are needed)\n", label);
            return;
        }
        const auto engine = ClassicalDiarizer::create({folder});
        std::size_t given = 0;
        for (std::size_t k = 0; k < std::size(kEnds); ++k) {
            const std::size_t end = std::size_t(kEnds[k] * 16000.0);
            // A steady meeting of exactly 180 s has always left its last length out; a varied one
            // is cut to 180 s, which is the length it is there for.
            if (end > dialogue->samples.size() || (end == dialogue->samples.size() && !meeting.variedTurns))
                break;
            const std::vector<std::span<const float>> piece = {std::span<const float>(dialogue->samples).subspan(given, end - given)};
            const auto segments = engine->diarizeMore(piece, given == 0);
            given = end;
            const auto reference = turnsBefore(dialogue->turns, kEnds[k]);
            const DerResult r = diarizationErrorRate(reference, segments, kEnds[k]);
            der[k] += r.der;
            worst[k] = std::max(worst[k], r.der);
            right[k] += r.hypothesisSpeakers == speakersWithSpeech(reference, 2.0);
            ++count[k];
        }
    }
    std::printf("%s: DER at 30/60/90/180 s: %.1f%% / %.1f%% / %.1f%% / %.1f%% (mean of %d/%d/%d/%d meetings; goal: every "
                "meeting under 10%% with the right count from 60 s on)\n",
                label, 100 * der[0] / std::max(1, count[0]), 100 * der[1] / std::max(1, count[1]), 100 * der[2] / std::max(1, count[2]),
                100 * der[3] / std::max(1, count[3]), count[0], count[1], count[2], count[3]);
    std::printf("%s: worst DER at 30/60/90/180 s: %.1f%% / %.1f%% / %.1f%% / %.1f%%; counts right %d of %d / %d of %d / %d of %d "
                "/ %d of %d\n",
                label, 100 * worst[0], 100 * worst[1], 100 * worst[2], 100 * worst[3], right[0], count[0], right[1], count[1], right[2],
                count[2], right[3], count[3]);
}

void testMeetingFigures(bool quick)
{
    MeetingTestSet set(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE));
    if (!shortExchangeFigures(set, MeetingTestSet::shortCases(), "short exchanges"))
        return;
    firstMinutesFigures(set, MeetingTestSet::cases(), "first minutes");
    // The same meetings with every turn at a pitch and pace of its own, as people speak.
    shortExchangeFigures(set, MeetingTestSet::varied(MeetingTestSet::shortCases()), "short exchanges, varied pitch and pace");
    // The long varied meetings are the benchmark's alone (the tests speak only the short ones):
    // the quick run leaves them out.
    if (quick)
        return;
    firstMinutesFigures(set, MeetingTestSet::varied(MeetingTestSet::cases()), "first minutes, varied pitch and pace");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = std::getenv("LIRRA_BENCH_QUICK") && std::string(std::getenv("LIRRA_BENCH_QUICK")) == "1";
    double minutes = quick ? 10 : 60;
    if (const char* m = std::getenv("LIRRA_BENCH_MINUTES"); m && std::atof(m) > 0)  // for trying other lengths
        minutes = std::atof(m);
    const double meetingSeconds = minutes * 60;
    const std::size_t samplesPerPass = 30 * 16000;

    std::vector<float> meeting;
    // The last turn may run up to 10 s past the end before it is cut; reserve for it so that the
    // buffer never doubles while it is made.
    meeting.reserve(std::size_t((meetingSeconds + 12) * 16000));
    std::vector<MeetingSynthesizer::Turn> turns;
    MeetingSynthesizer synthesizer;
    // Two low and two high voices, each pair a little apart in pitch and vocal tract.
    const std::vector<MeetingSynthesizer::Voice> voices = {{110, 1.0}, {125, 0.94}, {205, 1.15}, {225, 1.21}};
    synthesizer.generate(voices, meetingSeconds, meeting, turns, 1.0, 4.0);

    const auto engine = ClassicalDiarizer::create({std::filesystem::temp_directory_path().string()});

    using Clock = std::chrono::steady_clock;
    double total = 0, last = 0, slowest = 0, slowestAt = 0;
    int passes = 0;
    std::vector<DiarizationSegment> segments;
    for (std::size_t n = samplesPerPass; n <= meeting.size(); n += samplesPerPass) {
        const auto start = Clock::now();
        segments = engine->diarize(std::span<const float>(meeting).first(n));
        last = std::chrono::duration<double>(Clock::now() - start).count();
        total += last;
        if (last > slowest) {
            slowest = last;
            slowestAt = double(n) / 16000.0 / 60.0;
        }
        ++passes;
    }

    std::set<int> speakers;
    for (const auto& s : segments)
        if (const int* n = std::get_if<int>(&s.speakers))
            speakers.insert(*n);
    std::vector<SpeakerTurn> reference;
    for (const auto& t : turns)
        reference.push_back({t.speaker, t.start, std::min(t.end, meetingSeconds)});
    const DerResult score = diarizationErrorRate(reference, segments, double(meeting.size()) / 16000.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("meeting: %.0f minutes of synthetic speech by %zu speakers, %d passes every 30 s\n", minutes, voices.size(), passes);
    std::printf("speakers found: %zu of %zu\n", speakers.size(), voices.size());
    std::printf("DER: %.1f%% (missed %.1f%%, false alarm %.1f%%, confusion %.1f%%; no collar; goal: under 10%%)\n", 100 * score.der,
                100 * score.missed, 100 * score.falseAlarm, 100 * score.confusion);
    std::printf("last pass: %.3f s (goal: under 0.5 s); slowest pass: %.3f s at minute %.1f\n", last, slowest, slowestAt);
    std::printf("total: %.2f s = %.2f%% of the meeting's length (goal: under 2%%)\n", total, 100.0 * total / meetingSeconds);
    std::printf("peak memory: %.1f MB (goal: under 300 MB; the meeting's samples alone are %.1f MB)\n",
                double(usage.ru_maxrss) / 1024.0, double(meeting.size() * sizeof(float)) / (1024.0 * 1024.0));
    std::fflush(stdout);
    // After the memory figure, which is the engine's alone.
    testMeetingFigures(quick);
    return 0;
}
