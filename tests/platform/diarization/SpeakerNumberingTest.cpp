#include "platform/diarization/SpeakerNumbering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seg {
    int speaker;
    float start, end;
};

std::vector<DiarizationSegment> segments(const std::vector<Seg>& given)
{
    std::vector<DiarizationSegment> out;
    for (const Seg& s : given)
        out.push_back({DiarizationSpeakers(s.speaker), s.start, s.end});
    return out;
}

std::vector<int> speakersOf(const std::vector<DiarizationSegment>& given)
{
    std::vector<int> out;
    for (const DiarizationSegment& s : given)
        out.push_back(std::get<int>(s.speakers));
    return out;
}

// Passes of one meeting, each over all of it so far, and the numbers the meeting must show.
TEST(SpeakerNumberingTest, ASpeakerKeepsTheNumberOfTheTimeTheyCovered)
{
    struct Pass {
        std::vector<Seg> engine;
        std::vector<int> expected;
    };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
    };
    const std::vector<Case> cases = {
        {"a first pass keeps the engine's numbers, however sparse",
         {{{{2, 0, 3}, {0, 4, 6}}, {2, 0}}}},
        {"a voice found later that first appears earlier does not rename the others",
         // Pass 1 heard A (0-3, 8-10) and B (4-7); pass 2 splits C out of the start, and the
         // engine, numbering by first appearance, calls C 0 and A 1.
         {{{{0, 0, 3}, {1, 4, 7}, {0, 8, 10}}, {0, 1, 0}},
          {{{0, 0, 1}, {1, 1.2f, 3}, {2, 4, 7}, {1, 8, 10}, {2, 11, 13}}, {2, 0, 1, 0, 1}}}},
        {"a merged speaker's number is not given to anyone else when voices split again",
         {{{{0, 0, 3}, {1, 4, 7}, {2, 8, 10}}, {0, 1, 2}},
          // The engine merges the third voice into the first ...
          {{{0, 0, 3}, {1, 4, 7}, {0, 8, 10}, {1, 11, 12}}, {0, 1, 0, 1}},
          // ... and splits it again, numbered 2 by the engine: it takes back 2, its old time.
          {{{0, 0, 3}, {1, 4, 7}, {2, 8, 10}, {1, 11, 12}, {2, 13, 15}}, {0, 1, 2, 1, 2}}}},
        {"a new voice with no time of anyone's takes the lowest number never given",
         {{{{1, 0, 3}, {0, 4, 7}}, {1, 0}},
          // The engine now has three voices numbered 0, 1, 2 in order of appearance; the new
          // one (engine 2, at 8-10) covers nobody's time, and 2 was never given.
          {{{0, 0, 3}, {1, 4, 7}, {2, 8, 10}}, {1, 0, 2}},
          // Again, with a fourth voice that the engine calls 0: 0-2 are taken, so it is 3.
          {{{0, 20, 22}, {1, 0, 3}, {2, 4, 7}, {3, 8, 10}}, {3, 1, 0, 2}}}},
        {"ties in shared time go to the largest total, one to one",
         // Both voices of pass 2 share time with old 0; the larger share wins it, the other
         // voice gets its own number.
         {{{{0, 0, 10}}, {0}},
          {{{0, 0, 4}, {1, 4, 10}}, {1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerNumbering numbering;
        for (std::size_t p = 0; p < c.passes.size(); ++p) {
            SCOPED_TRACE(p);
            const auto renumbered = numbering.renumber(segments(c.passes[p].engine));
            EXPECT_EQ(speakersOf(renumbered), c.passes[p].expected);
            for (std::size_t i = 0; i < renumbered.size(); ++i) {
                EXPECT_EQ(renumbered[i].start, c.passes[p].engine[i].start);
                EXPECT_EQ(renumbered[i].end, c.passes[p].engine[i].end);
            }
        }
    }
}

TEST(SpeakerNumberingTest, SegmentsWithoutASpeakerStayAsTheyAreAndResetFreesEveryNumber)
{
    SpeakerNumbering numbering;
    std::vector<DiarizationSegment> pass = {{std::monostate{}, 0, 1}, {DiarizationSpeakers(std::vector<int>{}), 1, 2},
                                            {DiarizationSpeakers(std::vector<int>{1, 0}), 2, 4}, {DiarizationSpeakers(0), 5, 7}};
    const auto first = numbering.renumber(pass);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(first[0].speakers));
    EXPECT_TRUE(std::get<std::vector<int>>(first[1].speakers).empty());
    EXPECT_EQ(std::get<std::vector<int>>(first[2].speakers), (std::vector<int>{1, 0}));
    EXPECT_EQ(std::get<int>(first[3].speakers), 0);

    // Another meeting after a reset: its engine's numbers stand, with no memory of the last one.
    numbering.reset();
    EXPECT_EQ(speakersOf(numbering.renumber(segments({{1, 0, 5}, {0, 6, 9}}))), (std::vector<int>{1, 0}));
    EXPECT_TRUE(numbering.renumber({}).empty());
}

}  // namespace
