#include "platform/diarization/ClassicalDiarizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// After the last labelling, a speaker left with less than the least speech of a speaker gives its
// frames to the others.
namespace {

// One character per frame: a digit is a speaker, '.' no speech.
std::vector<int> decode(const std::string& text)
{
    std::vector<int> labels;
    for (char c : text)
        labels.push_back(c == '.' ? -1 : c - '0');
    return labels;
}

std::string encode(const std::vector<int>& labels)
{
    std::string text;
    for (int label : labels)
        text += label < 0 ? '.' : char('0' + label);
    return text;
}

// Each frame of the dissolved speaker goes to the nearest frame of another speaker (the earlier
// one on a tie), as a labelling over the other voices would give it.
void toNearestOther(std::vector<int>& labels, int speaker)
{
    const std::vector<int> before = labels;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != speaker)
            continue;
        for (std::size_t d = 1; d < before.size(); ++d) {
            if (i >= d && before[i - d] >= 0 && before[i - d] != speaker) {
                labels[i] = before[i - d];
                break;
            }
            if (i + d < before.size() && before[i + d] >= 0 && before[i + d] != speaker) {
                labels[i] = before[i + d];
                break;
            }
        }
    }
}

TEST(ScantSpeakerTest, TheScantestSpeakerIsDissolvedOneAtATime)
{
    struct Case {
        const char* what;
        const char* labels;
        double least;
        bool labelAgainMoves;
        const char* expected;
        int dissolved;
    } cases[] = {
        {"a few frames between two voices", "00000000.222...1111111111", 5, true, "00000000.000...1111111111", 1},
        {"every speaker has enough", "00000..22222..11111", 5, true, "00000..22222..11111", 0},
        {"exactly the least speech stays", "0000000222221111111", 5, true, "0000000222221111111", 0},
        // The smaller goes first; with its frames the other scant speaker reaches the least speech.
        {"the smaller of two scant speakers first", "0000000000333322222", 7, true, "0000000000002222222", 1},
        {"two scant speakers that stay scant", "000000000033221111111111", 5, true, "000000000000111111111111", 2},
        {"one speaker is never dissolved", "..000..", 10, true, "..000..", 0},
        {"of two scant speakers one stays", "00011", 10, true, "00000", 1},
        {"speaker numbers need not follow each other", "0000000555.1111111", 4, true, "0000000001.1111111", 1},
        {"frames left in place are not tried again", "00000000221111111", 5, false, "00000000221111111", 0},
    };
    for (const Case& c : cases) {
        std::vector<int> labels = decode(c.labels);
        std::vector<int> asked;
        const int dissolved = ClassicalDiarizer::dissolveScantSpeakers(labels, c.least, [&](std::vector<int>& current, int speaker) {
            asked.push_back(speaker);
            if (c.labelAgainMoves)
                toNearestOther(current, speaker);
        });
        EXPECT_EQ(encode(labels), c.expected) << c.what;
        EXPECT_EQ(dissolved, c.dissolved) << c.what;
        EXPECT_EQ(asked.size(), std::size_t(c.dissolved) + (c.labelAgainMoves ? 0 : 1)) << c.what;
    }
}

}  // namespace
