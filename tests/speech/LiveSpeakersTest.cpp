// Whom a live line is shown under: the other side's line is never the user's, before and after
// diarization names it.
#include "speech/LiveSpeakers.h"

#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Label = std::optional<QString>;

struct Line {
    const char* speaker;  // nullptr: not labelled
    bool fromSystem;
};

QList<Label> shown(const std::vector<Line>& lines)
{
    QList<TranscriptSegment> segments;
    QList<bool> system;
    for (const Line& line : lines) {
        TranscriptSegment s;
        s.id = Uuid::create();
        s.text = QStringLiteral("words");
        if (line.speaker)
            s.speaker = QString::fromUtf8(line.speaker);
        segments << s;
        system << line.fromSystem;
    }
    return LiveSpeakers::shownSpeakers(segments, system);
}

const Label you = QStringLiteral("You");
const Label other = QStringLiteral("Other side");
const Label one = QStringLiteral("Speaker 1");
const Label two = QStringLiteral("Speaker 2");

}  // namespace

TEST(LiveSpeakers, AnUnnamedLineOfTheOtherSideIsNeverShownAsTheUsers)
{
    const struct {
        const char* name;
        std::vector<Line> lines;
        QList<Label> expected;
    } cases[] = {
        // The reported case: the other side answers the user before diarization has run.
        {"after the user", {{"You", false}, {nullptr, true}}, {you, other}},
        {"first line", {{nullptr, true}, {"You", false}}, {other, you}},
        // Goes on in the other side's block it follows, named or not.
        {"after a named line", {{"Speaker 1", true}, {nullptr, true}, {nullptr, true}}, {one, one, one}},
        {"after an unnamed line", {{"You", false}, {nullptr, true}, {nullptr, true}}, {you, other, other}},
        // The user in between: a block of its own again, not a guess across the user's turn.
        {"the user in between", {{"Speaker 2", true}, {"You", false}, {nullptr, true}}, {two, you, other}},
        // Named lines show their names; a stored label other than "You" is the other side's.
        {"named", {{"You", false}, {"Speaker 2", true}, {"Speaker 1", false}, {nullptr, true}}, {you, two, one, one}},
        // A stored line without a label and of no known source stays without one; an empty
        // label counts as none.
        {"unknown source", {{nullptr, false}, {nullptr, true}, {"", false}}, {std::nullopt, other, std::nullopt}},
        {"empty label of system audio", {{"You", false}, {"", true}}, {you, other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Label> got = shown(c.lines);
        EXPECT_EQ(got, c.expected);
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (c.lines[size_t(i)].fromSystem)
                EXPECT_TRUE(LiveSpeakers::isOtherSide(got[i])) << i;
        }
    }
    // A missing flag is no flag.
    TranscriptSegment alone;
    alone.id = Uuid::create();
    EXPECT_EQ(LiveSpeakers::shownSpeakers({alone}, {}), QList<Label>{std::nullopt});
}

TEST(LiveSpeakers, OnlyTheUsersLabelAndNoLabelAreNotTheOtherSide)
{
    EXPECT_FALSE(LiveSpeakers::isOtherSide(you));
    EXPECT_FALSE(LiveSpeakers::isOtherSide(std::nullopt));
    EXPECT_FALSE(LiveSpeakers::isOtherSide(QString()));
    EXPECT_TRUE(LiveSpeakers::isOtherSide(other));
    EXPECT_TRUE(LiveSpeakers::isOtherSide(one));
}
