#include "TranscriptFold.h"

#include <QHash>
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

bool closeInTime(double a, double b)
{
    return std::abs(a - b) <= kSameStartSeconds;
}

bool sameWordsAtSameTime(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return closeInTime(a.startTime, b.startTime) && a.text.simplified() == b.text.simplified();
}

// What a transcript holds, for the question whether it holds a segment: its identities, and its
// tidied words by the stretch of kSameStartSeconds their segment starts in, with the earliest and
// latest start there. A segment starting in stretch n can start close enough only to one in
// stretches n - 1, n and n + 1: the latest start of the one before, any of its own, the earliest
// of the one after. A start that is not a finite number is close to none.
class Held {
public:
    void reserve(std::size_t n)
    {
        m_ids.reserve(qsizetype(n));
        m_words.reserve(qsizetype(n));
    }

    void add(const TranscriptSegment& s, const QString& words)
    {
        m_ids.insert(s.id);
        if (!std::isfinite(s.startTime))
            return;
        auto it = m_words.find(Key{words, stretch(s.startTime)});
        if (it == m_words.end()) {
            m_words.insert(Key{words, stretch(s.startTime)}, Span{s.startTime, s.startTime});
        } else {
            it->earliest = std::min(it->earliest, s.startTime);
            it->latest = std::max(it->latest, s.startTime);
        }
    }

    bool holds(const TranscriptSegment& s, const QString& words) const
    {
        if (m_ids.contains(s.id))
            return true;
        if (!std::isfinite(s.startTime))
            return false;
        const double n = stretch(s.startTime);
        if (const auto it = m_words.constFind(Key{words, n}); it != m_words.cend())
            return closeInTime(it->earliest, s.startTime) || closeInTime(it->latest, s.startTime);
        if (const auto it = m_words.constFind(Key{words, n - 1}); it != m_words.cend() && closeInTime(it->latest, s.startTime))
            return true;
        if (const auto it = m_words.constFind(Key{words, n + 1}); it != m_words.cend() && closeInTime(it->earliest, s.startTime))
            return true;
        return false;
    }

private:
    static double stretch(double start) { return std::floor(start / kSameStartSeconds); }

    struct Key {
        QString words;
        double stretch;
        bool operator==(const Key& other) const { return stretch == other.stretch && words == other.words; }
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.words, key.stretch); }
    struct Span {
        double earliest;
        double latest;
    };

    QSet<QUuid> m_ids;
    QHash<Key, Span> m_words;
};

}  // namespace

bool sameSpeech(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return a.id == b.id || sameWordsAtSameTime(a, b);
}

std::vector<TranscriptSegment> withMissing(std::vector<TranscriptSegment> newest, const std::vector<TranscriptSegment>& older)
{
    return withMissingFromAll(std::move(newest), {&older});
}

std::vector<TranscriptSegment> withMissingFromAll(std::vector<TranscriptSegment> newest,
                                                  const std::vector<const std::vector<TranscriptSegment>*>& olderNewestFirst)
{
    std::size_t olderCount = 0;
    for (const auto* older : olderNewestFirst)
        olderCount += older->size();
    if (olderCount == 0)
        return newest;
    Held held;
    held.reserve(newest.size() + olderCount);
    for (const TranscriptSegment& s : newest)
        held.add(s, s.text.simplified());

    // Each older transcript is compared with what the newer ones gave, not with itself: two of
    // its own segments holding the same speech are both kept.
    std::vector<TranscriptSegment> missing;
    std::vector<std::pair<const TranscriptSegment*, QString>> taken;
    for (const auto* older : olderNewestFirst) {
        taken.clear();
        for (const TranscriptSegment& s : *older) {
            QString words = s.text.simplified();
            if (!held.holds(s, words))
                taken.emplace_back(&s, std::move(words));
        }
        for (auto& [segment, words] : taken) {
            held.add(*segment, words);
            missing.push_back(*segment);
        }
    }
    if (missing.empty())
        return newest;
    // In time order; those starting together in the order they were taken (newer first), as
    // taking each older transcript in turn places them.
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
    std::vector<const std::vector<TranscriptSegment>*> older;
    older.reserve(newestFirst.size() - 1);
    for (std::size_t i = 1; i < newestFirst.size(); ++i)
        older.push_back(&newestFirst[i].segments);
    out.segments = withMissingFromAll(std::move(out.segments), older);
    return out;
}

}  // namespace TranscriptFold
