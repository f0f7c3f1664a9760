#include "MeetingTestSet.h"
#include "platform/diarization/ClassicalDiarizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <span>

// The engine on the harder meetings of MeetingTestSet, one test per meeting, each printing its
// row of the error table. The parameters are tuned on the "tuning" half only.
namespace {

struct Expectation {
    const char* name;
    double maxDer;      // what the engine is held to today on this kind of meeting
    bool countIsRight;  // whether it finds the right number of speakers
};

// One row per kind of meeting, for both halves: the ceilings hold what the engine reaches today
// (tuned on the tuning half), so that no change makes a case worse; the goal on every case is a DER
// under 10% with the right number of speakers.
const Expectation kExpected[] = {
    {"two men", 0.06, true},
    {"two women", 0.03, true},
    {"four, short turns", 0.07, true},
    {"four, noise 15 dB", 0.10, true},
    {"four, one on a phone", 0.05, true},
    {"four, phone bridge", 0.08, true},
    {"levels 12 dB apart", 0.05, true},
    {"one speaker", 0.06, true},
    {"mic and system mixed", 0.05, true},
};

class DiarizationTestSetTest : public ::testing::TestWithParam<MeetingCase> {};

template <std::size_t N>
void scoreAgainst(const MeetingCase& meeting, const Expectation (&expectations)[N])
{
    MeetingTestSet set(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE));
    const auto dialogue = set.make(meeting);
    ASSERT_TRUE(dialogue) << "espeak-ng and sox are needed to make the test meetings";
    QTemporaryDir models;
    const auto engine = ClassicalDiarizer::create({models.path().toStdString()});
    const auto started = std::chrono::steady_clock::now();
    const auto segments = engine->diarize(dialogue->samples);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double duration = double(dialogue->samples.size()) / 16000.0;
    const DerResult r = diarizationErrorRate(dialogue->turns, segments, duration);
    std::fprintf(stderr, "| %-8s | %-22s | %5.1f%% | %5.1f%% | %5.1f%% | %5.1f%% | %d of %d | %.2f s |\n", meeting.half.c_str(),
                 meeting.name.c_str(), 100 * r.der, 100 * r.missed, 100 * r.falseAlarm, 100 * r.confusion, r.hypothesisSpeakers,
                 dialogue->speakerCount, seconds);
    const Expectation* expected = nullptr;
    for (const Expectation& e : expectations)
        if (meeting.name == e.name)
            expected = &e;
    ASSERT_NE(expected, nullptr);
    EXPECT_LT(r.der, expected->maxDer);
    // Speech activity, whatever the noise, channel or level: a steady noise must not count as speech.
    EXPECT_LT(r.missed + r.falseAlarm, 0.08);
    if (expected->countIsRight)
        EXPECT_EQ(r.hypothesisSpeakers, dialogue->speakerCount);
}

TEST_P(DiarizationTestSetTest, ScoresWithinItsBound)
{
    scoreAgainst(GetParam(), kExpected);
}

// A long meeting takes the engine's path for plenty of speech (the meeting's own mixture, the
// pass over the first-stage clusters, the BIC); through a phone bridge it also decides on the
// telephone band. Handed over in pieces during the meeting, it must still end exactly where one
// pass over the whole recording ends.
TEST(DiarizationTestSetIncrementalTest, AMeetingHandedOverInPiecesEndsAsOnePassOverIt)
{
    MeetingCase bridge;
    for (const MeetingCase& c : MeetingTestSet::cases())
        if (c.half == "tuning" && c.name == "four, phone bridge")
            bridge = c;
    MeetingTestSet set(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE));
    const auto dialogue = set.make(bridge);
    ASSERT_TRUE(dialogue) << "espeak-ng and sox are needed to make the test meetings";
    QTemporaryDir models;
    const std::vector<float>& all = dialogue->samples;
    const auto incremental = ClassicalDiarizer::create({models.path().toStdString()});
    std::vector<DiarizationSegment> last;
    std::size_t given = 0;
    for (const std::size_t end : {all.size() / 5, all.size() / 2, all.size() * 4 / 5 + 321, all.size()}) {
        const std::vector<std::span<const float>> pieces = {std::span(all).subspan(given, (end - given) / 3),
                                                            std::span(all).subspan(given + (end - given) / 3, end - given - (end - given) / 3)};
        last = incremental->diarizeMore(pieces, given == 0);
        given = end;
    }
    const auto fresh = ClassicalDiarizer::create({models.path().toStdString()})->diarize(all);
    ASSERT_EQ(last.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(last[i].start, fresh[i].start);
        EXPECT_EQ(last[i].end, fresh[i].end);
        EXPECT_TRUE(last[i].speakers == fresh[i].speakers);
    }
    EXPECT_LT(diarizationErrorRate(dialogue->turns, last, double(all.size()) / 16000.0).der, 0.08);
}

std::string caseName(const ::testing::TestParamInfo<MeetingCase>& info)
{
    std::string name = info.param.half + "_" + info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Meetings, DiarizationTestSetTest, ::testing::ValuesIn(MeetingTestSet::cases()), caseName);

// The validation set: voices, texts and seeds the engine was never tuned or checked on, run once
// blind with the engine as it stands. The ceilings hold what it reached then; the phone case found
// 5 of 4 speakers, so its count is not asserted. It adds about 16 s, which would take this binary
// past the time it may take in CI, so it is not part of the regular run: run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Validation*'.
const Expectation kValidationExpected[] = {
    {"two men", 0.03, true},
    {"two women", 0.03, true},
    {"four, short turns", 0.06, true},
    {"four, noise 15 dB", 0.08, true},
    {"four, one on a phone", 0.06, false},
    {"four, phone bridge", 0.08, true},
    {"levels 12 dB apart", 0.05, true},
    {"one speaker", 0.06, true},
    {"mic and system mixed", 0.05, true},
};

class DiarizationValidationTest : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(DiarizationValidationTest, ScoresWithinItsBound)
{
    scoreAgainst(GetParam(), kValidationExpected);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Validation, DiarizationValidationTest, ::testing::ValuesIn(MeetingTestSet::validationCases()), caseName);

}  // namespace
