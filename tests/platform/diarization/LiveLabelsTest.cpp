#include "MeetingTestSet.h"
#include "platform/diarization/ClassicalDiarizer.h"
#include "speech/SpeakerDiarizationService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <map>
#include <optional>

// The labels a user sees during a meeting: the transcription coordinator runs a pass every 30 s
// over all system audio so far and labels the segments that have none yet (labels are never
// replaced); at the stop, the final pass labels the stored transcript afresh. A person labelled
// "Speaker 2" in the first minute must still be "Speaker 2" at the end unless the final pass
// finds otherwise, so few segments may end with another label than the one shown live.
namespace {

struct Segment {
    double startTime = 0;
    double endTime = 0;
    std::optional<QString> speaker;
};

struct Outcome {
    int segments = 0;
    int relabelled = 0;      // the final label differs from the live one
    int liveUnlabelled = 0;  // never labelled live (no pass covered it)
};

Outcome runMeeting(const Dialogue& meeting)
{
    SpeakerDiarizationService service;
    QTemporaryDir models;
    service.diarizer = ClassicalDiarizer::create({models.path().toStdString()});
    service.isModelLoaded = true;

    // One transcript segment per turn, there once the turn has ended.
    QList<Segment> live;
    std::size_t fed = 0, nextTurn = 0;
    const std::size_t pass = 30 * 16000;
    QList<SpeakerDiarizationService::SpeakerTimeRange> ranges;
    while (fed < meeting.samples.size()) {
        const std::size_t end = std::min(meeting.samples.size(), fed + pass);
        service.accumulatedSamples.append(std::span(meeting.samples).subspan(fed, end - fed));
        fed = end;
        const double now = double(fed) / 16000.0;
        for (; nextTurn < meeting.turns.size() && meeting.turns[nextTurn].end <= now; ++nextTurn)
            live.append({meeting.turns[nextTurn].start, meeting.turns[nextTurn].end, std::nullopt});
        ranges = QCoro::waitFor(service.diarize());
        SpeakerDiarizationService::assignSpeakers(live, ranges);
    }
    // The final pass labels the whole transcript afresh; it covers the same audio as the last
    // periodic one here, as a stop right after a pass does.
    QList<Segment> final;
    for (const SpeakerTurn& turn : meeting.turns)
        final.append({turn.start, turn.end, std::nullopt});
    SpeakerDiarizationService::assignSpeakers(final, ranges);

    Outcome outcome;
    for (qsizetype i = 0; i < live.size(); ++i) {
        ++outcome.segments;
        if (!live[i].speaker)
            ++outcome.liveUnlabelled;
        else if (live[i].speaker != final[i].speaker)
            ++outcome.relabelled;
    }
    service.clearSamples();
    return outcome;
}

TEST(LiveLabelsTest, SpeakersKeepTheirLabelsAsTheMeetingGrows)
{
    struct Case {
        const char* half;
        const char* name;
        double maxRelabelledShare;
    };
    // Four voices in short turns over ten minutes (twenty passes that find two, three, then four
    // speakers), a same-sex pair, and a short exchange that has only two passes.
    const Case cases[] = {
        {"tuning", "four, short turns", 0.06},
        {"held-out", "two women", 0.05},
        {"held-out", "short: three, mixed accents", 0.05},
    };
    MeetingTestSet set(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE));
    std::vector<MeetingCase> all = MeetingTestSet::cases();
    const std::vector<MeetingCase> exchanges = MeetingTestSet::shortCases();
    all.insert(all.end(), exchanges.begin(), exchanges.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.half) + " / " + c.name);
        const auto found = std::find_if(all.begin(), all.end(), [&](const MeetingCase& m) { return m.half == c.half && m.name == c.name; });
        ASSERT_NE(found, all.end());
        const auto meeting = set.make(*found);
        ASSERT_TRUE(meeting) << "espeak-ng and sox are needed to make the test meetings";
        const Outcome outcome = runMeeting(*meeting);
        std::fprintf(stderr, "%s / %s: %d segments, %d relabelled by the final pass, %d never labelled live\n", c.half, c.name,
                     outcome.segments, outcome.relabelled, outcome.liveUnlabelled);
        EXPECT_LE(double(outcome.relabelled), c.maxRelabelledShare * outcome.segments);
    }
}

}  // namespace
