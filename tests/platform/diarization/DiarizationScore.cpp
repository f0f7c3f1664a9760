/*
 * Scores a diarization against reference turns on a grid of 100 frames per second. Reference and
 * hypothesis are each painted into one speaker id per frame. Missed speech, false alarm and
 * confusion are then counted, with confusion taken after the best one-to-one mapping of speakers,
 * found by dynamic programming over subsets of reference speakers. Further helpers cut turns or
 * segments at a time and count the speakers with enough speech.
 */
#include "DiarizationScore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// Gives -1 for an empty list or any other alternative, and the caller skips such segments.
int firstSpeaker(const DiarizationSpeakers& speakers)
{
    if (const int* n = std::get_if<int>(&speakers))
        return *n;
    if (const auto* list = std::get_if<std::vector<int>>(&speakers))
        return list->empty() ? -1 : list->front();
    return -1;
}

}  // namespace

DerResult diarizationErrorRate(const std::vector<SpeakerTurn>& reference, const std::vector<DiarizationSegment>& hypothesis,
                               double duration)
{
    // Rounding up keeps a final partial frame; for example, 3.004 s gives 301 frames.
    const std::size_t frames = std::size_t(std::ceil(duration * 100.0));
    std::vector<int> ref(frames, -1), hyp(frames, -1);
    // Where speech overlaps, the frame belongs to the speaker who started first (turns come in
    // start order, so a frame is painted once).
    auto paint = [frames](std::vector<int>& grid, double start, double end, int who) {
        // A frame is covered from the rounded start while its centre lies before the end. A turn
        // from 1.234 s to 1.5 s paints frames 123 to 149.
        for (std::size_t f = std::size_t(std::max(0.0, std::round(start * 100.0))); f < frames && double(f) + 0.5 <= end * 100.0; ++f)
            if (grid[f] < 0)
                grid[f] = who;
    };
    for (const auto& t : reference)
        paint(ref, t.start, t.end, t.speaker);
    std::map<int, int> hypIds;
    for (const auto& s : hypothesis) {
        const int who = firstSpeaker(s.speakers);
        if (who < 0)
            continue;
        // emplace keeps an id that is already known, so hypothesis speakers are renumbered from 0
        // in order of first appearance and overlap has one row per speaker.
        hypIds.emplace(who, int(hypIds.size()));
        paint(hyp, s.start, s.end, hypIds[who]);
    }

    // The count is the highest reference id plus one, so an id with no frames still gets a column.
    int refCount = 0;
    for (int r : ref)
        refCount = std::max(refCount, r + 1);
    const int hypCount = int(hypIds.size());
    std::vector<std::vector<double>> overlap(std::size_t(hypCount), std::vector<double>(std::size_t(refCount), 0));
    double refSpeech = 0, missed = 0, falseAlarm = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (ref[f] >= 0)
            ++refSpeech;
        if (ref[f] >= 0 && hyp[f] < 0)
            ++missed;
        if (ref[f] < 0 && hyp[f] >= 0)
            ++falseAlarm;
        if (ref[f] >= 0 && hyp[f] >= 0)
            overlap[std::size_t(hyp[f])][std::size_t(ref[f])] += 1;
    }
    // Best one-to-one mapping: over the hypothesis speakers, keeping the set of reference
    // speakers already taken (a handful of them), so many hypothesis speakers stay cheap.
    double both = 0;
    for (const auto& row : overlap)
        both += std::accumulate(row.begin(), row.end(), 0.0);
    // best[used] holds the largest matched overlap reachable with the reference speakers in used
    // taken, or -1 if unreachable. The table has 2^refCount entries and each hypothesis speaker
    // costs that many steps times refCount.
    const std::size_t subsets = std::size_t(1) << refCount;
    std::vector<double> best(subsets, -1.0);
    best[0] = 0;
    for (int h = 0; h < hypCount; ++h) {
        // Starting from a copy lets hypothesis speaker h stay unmapped.
        std::vector<double> next = best;  // h left unmapped
        for (std::size_t used = 0; used < subsets; ++used) {
            if (best[used] < 0)
                continue;
            for (int r = 0; r < refCount; ++r)
                if (!(used & (std::size_t(1) << r)))
                    next[used | (std::size_t(1) << r)] =
                        std::max(next[used | (std::size_t(1) << r)], best[used] + overlap[std::size_t(h)][std::size_t(r)]);
        }
        best = std::move(next);
    }
    const double bestMatched = *std::max_element(best.begin(), best.end());

    DerResult result;
    result.hypothesisSpeakers = hypCount;
    // With no reference speech the result keeps DerResult's defaults: der 1 and zero for the other
    // rates.
    if (refSpeech > 0) {
        result.missed = missed / refSpeech;
        result.falseAlarm = falseAlarm / refSpeech;
        // Confusion is the frames where both sides speak minus those the best mapping matches.
        result.confusion = (both - bestMatched) / refSpeech;
        result.der = result.missed + result.falseAlarm + result.confusion;
    }
    return result;
}

// Turns starting at or after seconds are dropped, and the rest have their ends clipped to it.
std::vector<SpeakerTurn> turnsBefore(const std::vector<SpeakerTurn>& reference, double seconds)
{
    std::vector<SpeakerTurn> cut;
    for (const SpeakerTurn& t : reference)
        if (t.start < seconds)
            cut.push_back({t.speaker, t.start, std::min(t.end, seconds)});
    return cut;
}

std::vector<DiarizationSegment> segmentsBefore(const std::vector<DiarizationSegment>& hypothesis, double seconds)
{
    std::vector<DiarizationSegment> cut;
    for (const DiarizationSegment& s : hypothesis)
        if (s.start < seconds)
            cut.push_back({s.speakers, s.start, std::min(s.end, float(seconds))});
    return cut;
}

// Speech is summed per speaker across all turns, so many short turns can add up past minSeconds.
int speakersWithSpeech(const std::vector<SpeakerTurn>& reference, double minSeconds)
{
    std::map<int, double> speech;
    for (const SpeakerTurn& t : reference)
        speech[t.speaker] += t.end - t.start;
    return int(std::count_if(speech.begin(), speech.end(), [&](const auto& entry) { return entry.second >= minSeconds; }));
}
