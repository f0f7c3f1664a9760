#include "TranscriptFold.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TranscriptFold {

namespace {

// A start time to order by; one that is not a number goes last.
double orderKey(const TranscriptSegment& s)
{
    return std::isnan(s.startTime) ? std::numeric_limits<double>::infinity() : s.startTime;
}

bool sameWordsAtSameTime(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return std::abs(a.startTime - b.startTime) <= kSameStartSeconds && a.text.simplified() == b.text.simplified();
}

}  // namespace

bool sameSpeech(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return a.id == b.id || sameWordsAtSameTime(a, b);
}

std::vector<TranscriptSegment> withMissing(std::vector<TranscriptSegment> newest, const std::vector<TranscriptSegment>& older)
{
    QSet<QUuid> held;
    held.reserve(qsizetype(newest.size()));
    for (const TranscriptSegment& s : newest)
        held.insert(s.id);
    std::vector<TranscriptSegment> missing;
    for (const TranscriptSegment& s : older) {
        if (held.contains(s.id))
            continue;
        const bool said = std::any_of(newest.begin(), newest.end(), [&](const TranscriptSegment& n) { return sameWordsAtSameTime(n, s); });
        if (!said)
            missing.push_back(s);
    }
    if (missing.empty())
        return newest;
    std::stable_sort(missing.begin(), missing.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return orderKey(a) < orderKey(b); });

    std::vector<TranscriptSegment> out;
    out.reserve(newest.size() + missing.size());
    auto next = missing.begin();
    for (TranscriptSegment& s : newest) {
        while (next != missing.end() && orderKey(*next) < orderKey(s))
            out.push_back(std::move(*next++));
        out.push_back(std::move(s));
    }
    out.insert(out.end(), std::make_move_iterator(next), std::make_move_iterator(missing.end()));
    return out;
}

Transcript fold(std::vector<Transcript> newestFirst)
{
    if (newestFirst.empty())
        return {};
    Transcript out = std::move(newestFirst.front());
    for (std::size_t i = 1; i < newestFirst.size(); ++i)
        out.segments = withMissing(std::move(out.segments), newestFirst[i].segments);
    return out;
}

}  // namespace TranscriptFold
