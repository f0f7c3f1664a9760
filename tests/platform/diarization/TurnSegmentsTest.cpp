/*
 * Tests ClassicalDiarizer::turnSegments on masks written as digit strings, each case giving the
 * pause, longest and least lengths and the half-open frame ranges expected. The cases show that
 * silence of at least `pause` frames ends a turn and silence around turns is left out. A turn with
 * fewer than `least` speech frames is dropped, and a run longer than `longest` is cut into equal
 * pieces, 25 frames into 8, 8 and 9.
 */
#include "platform/diarization/ClassicalDiarizer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Turn-like segments of a speech mask, the points the voice count reads.
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// '0' silence, '1' speech, '2' clear speech (still speech).
std::vector<char> mask(const std::string& text)
{
    // Each digit becomes its value, so "2" gives 2.
    std::vector<char> out;
    for (char c : text)
        out.push_back(char(c - '0'));
    return out;
}

TEST(TurnSegmentsTest, RunsEndAtLongPausesAndLongRunsAreCutEvenly)
{
    struct Case {
        const char* what;
        std::string speech;
        // Frames of silence that end a turn, the most frames in one piece, and the fewest speech
        // frames a turn must hold.
        std::size_t pause, longest, least;
        Ranges expected;
    };
    const std::string ones25(25, '1');
    const Case cases[] = {
        {"no frames", "", 3, 10, 2, {}},
        {"silence only", "000", 3, 10, 2, {}},
        {"a short pause stays inside the turn", "110011", 3, 10, 2, {{0, 6}}},
        {"a pause of the least length ends the turn", "1100011", 3, 10, 2, {{0, 2}, {5, 7}}},
        {"silence around a turn is left out", "0011000", 3, 10, 2, {{2, 4}}},
        {"clear speech is speech", "2211", 3, 10, 2, {{0, 4}}},
        {"a turn with too little speech is dropped", "1000110", 3, 10, 2, {{4, 6}}},
        {"pauses inside a turn are not its speech", "10101", 2, 10, 4, {}},
        {"a turn just reaching the least speech is kept", "10101", 2, 10, 3, {{0, 5}}},
        {"a long run is cut into equal pieces", ones25, 3, 10, 2, {{0, 8}, {8, 16}, {16, 25}}},
        {"a run of exactly the longest length stays whole", std::string(10, '1'), 3, 10, 2, {{0, 10}}},
    };
    // The case's description is printed with any mismatch, so the failing case can be found.
    for (const Case& c : cases)
        EXPECT_EQ(ClassicalDiarizer::turnSegments(mask(c.speech), c.pause, c.longest, c.least), c.expected) << c.what;
}

} // namespace
