#pragma once

#include "DiarizationEngine.h"

#include <optional>
#include <utility>
#include <vector>

// Keeps a speaker's number from one pass of a meeting to the next. Each pass clusters the whole
// meeting afresh and numbers its speakers in order of first appearance, so a pass that finds a
// new voice, or splits one it had merged, can hand the same person another number than the pass
// before: the live transcript, whose labels are never replaced, would then show one person under
// two names. Here each speaker of a pass takes the number of the previous passes' speaker whose
// time it covers most (one to one, largest total overlap); a speaker that covers none of them
// keeps the engine's number if nobody had it yet in this meeting, or else takes the lowest number
// never given, so a label once shown never moves to another person.
class SpeakerNumbering {
public:
    // The pass's segments (time order, the engine's numbers) with this meeting's numbers.
    std::vector<DiarizationSegment> renumber(std::vector<DiarizationSegment> segments);

    // A new meeting: every number is free again.
    void reset();

private:
    using Ranges = std::vector<std::pair<float, float>>;
    // Per number given in this meeting: the time it stood for in the last pass that had it.
    std::vector<std::optional<Ranges>> m_ranges;
};
