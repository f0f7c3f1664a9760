#include "SpeakerNumbering.h"

#include <algorithm>
#include <limits>

namespace {

int firstSpeaker(const DiarizationSpeakers& speakers)
{
    if (const int* n = std::get_if<int>(&speakers))
        return *n;
    if (const auto* list = std::get_if<std::vector<int>>(&speakers); list && !list->empty())
        return list->front();
    return -1;
}

// Seconds that two lists of time-ordered, non-overlapping ranges share.
double sharedSeconds(const std::vector<std::pair<float, float>>& a, const std::vector<std::pair<float, float>>& b)
{
    double shared = 0;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const float lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
        if (hi > lo)
            shared += double(hi) - double(lo);
        if (a[i].second < b[j].second)
            ++i;
        else
            ++j;
    }
    return shared;
}

// The one-to-one assignment of rows to columns with the largest total gain (Hungarian method on
// a square matrix, n x n, row-major). Returns the column of each row.
std::vector<std::size_t> bestAssignment(const std::vector<double>& gain, std::size_t n)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Potentials and the matching, 1-based with column 0 as the free start, minimising -gain.
    std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0);
    std::vector<std::size_t> rowOf(n + 1, 0), way(n + 1, 0);
    for (std::size_t row = 1; row <= n; ++row) {
        rowOf[0] = row;
        std::size_t column = 0;
        std::vector<double> least(n + 1, inf);
        std::vector<char> used(n + 1, 0);
        do {
            used[column] = 1;
            const std::size_t r = rowOf[column];
            double delta = inf;
            std::size_t next = 0;
            for (std::size_t c = 1; c <= n; ++c) {
                if (used[c])
                    continue;
                const double cost = -gain[(r - 1) * n + (c - 1)] - u[r] - v[c];
                if (cost < least[c]) {
                    least[c] = cost;
                    way[c] = column;
                }
                if (least[c] < delta) {
                    delta = least[c];
                    next = c;
                }
            }
            for (std::size_t c = 0; c <= n; ++c) {
                if (used[c]) {
                    u[rowOf[c]] += delta;
                    v[c] -= delta;
                } else {
                    least[c] -= delta;
                }
            }
            column = next;
        } while (rowOf[column] != 0);
        do {
            const std::size_t previous = way[column];
            rowOf[column] = rowOf[previous];
            column = previous;
        } while (column != 0);
    }
    std::vector<std::size_t> columnOf(n, 0);
    for (std::size_t c = 1; c <= n; ++c)
        if (rowOf[c] != 0)
            columnOf[rowOf[c] - 1] = c - 1;
    return columnOf;
}

}  // namespace

std::vector<DiarizationSegment> SpeakerNumbering::renumber(std::vector<DiarizationSegment> segments)
{
    // This pass's speakers in order of first appearance, with their time.
    std::vector<int> engineNumbers;
    std::vector<Ranges> ranges;
    for (const DiarizationSegment& s : segments) {
        const int speaker = firstSpeaker(s.speakers);
        if (speaker < 0)
            continue;
        auto at = std::find(engineNumbers.begin(), engineNumbers.end(), speaker);
        if (at == engineNumbers.end()) {
            engineNumbers.push_back(speaker);
            ranges.emplace_back();
            at = engineNumbers.end() - 1;
        }
        Ranges& mine = ranges[std::size_t(at - engineNumbers.begin())];
        if (!mine.empty() && s.start <= mine.back().second)
            mine.back().second = std::max(mine.back().second, s.end);
        else
            mine.emplace_back(s.start, s.end);
    }

    // The numbers given so far compete for this pass's speakers by the time they share.
    std::vector<std::size_t> given;
    for (std::size_t b = 0; b < m_ranges.size(); ++b)
        if (m_ranges[b])
            given.push_back(b);
    const std::size_t now = ranges.size(), before = given.size(), n = std::max(now, before);
    std::vector<double> shared(n * n, 0.0);
    for (std::size_t a = 0; a < now; ++a)
        for (std::size_t b = 0; b < before; ++b)
            shared[a * n + b] = sharedSeconds(ranges[a], *m_ranges[given[b]]);
    const std::vector<std::size_t> match = n > 0 ? bestAssignment(shared, n) : std::vector<std::size_t>();

    std::vector<int> number(now, -1);
    for (std::size_t a = 0; a < now; ++a)
        if (match[a] < before && shared[a * n + match[a]] > 0)
            number[a] = int(given[match[a]]);
    // The others keep the engine's number while nobody had it in this meeting (so a first pass
    // keeps the engine's numbers), else take the lowest number never given.
    const auto isFree = [&](std::size_t k) { return k >= m_ranges.size() || !m_ranges[k]; };
    for (std::size_t a = 0; a < now; ++a) {
        if (number[a] >= 0)
            continue;
        std::size_t k = std::size_t(engineNumbers[a]);
        if (!isFree(k))
            for (k = 0; !isFree(k); ++k) {
            }
        number[a] = int(k);
        if (k >= m_ranges.size())
            m_ranges.resize(k + 1);
        m_ranges[k] = Ranges();
    }
    for (std::size_t a = 0; a < now; ++a)
        m_ranges[std::size_t(number[a])] = std::move(ranges[a]);

    for (DiarizationSegment& s : segments) {
        const int speaker = firstSpeaker(s.speakers);
        if (speaker < 0)
            continue;
        const int ours = number[std::size_t(std::find(engineNumbers.begin(), engineNumbers.end(), speaker) - engineNumbers.begin())];
        if (std::holds_alternative<int>(s.speakers)) {
            s.speakers = ours;
        } else {
            // Overlapping speech: the first speaker gets this meeting's number, the others keep the
            // pass's numbers mapped the same way where the pass has them.
            std::vector<int> list = std::get<std::vector<int>>(s.speakers);
            for (int& other : list) {
                const auto at = std::find(engineNumbers.begin(), engineNumbers.end(), other);
                if (at != engineNumbers.end())
                    other = number[std::size_t(at - engineNumbers.begin())];
            }
            s.speakers = std::move(list);
        }
    }
    return segments;
}

void SpeakerNumbering::reset()
{
    std::vector<std::optional<Ranges>>().swap(m_ranges);
}
