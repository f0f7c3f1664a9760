#include "MeetingTestSet.h"
#include "platform/diarization/ClassicalDiarizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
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
    // The meeting's first 30, 60, 90 and 180 s diarized alone, as the live passes see them: the
    // DER each is held to, and from which of these lengths on the count is right (0: at none).
    double firstMinutes[4] = {};
    double countRightFrom = 0;
    // Speech heard as none and none heard as speech, whatever the noise, channel or level.
    double maxSpeechError = 0.08;
};

constexpr double kFirstMinutes[4] = {30, 60, 90, 180};

// One row per kind of meeting, for both halves: the ceilings hold what the engine reaches today
// (tuned on the tuning half), so that no change makes a case worse; the goal on every case is a DER
// under 10% with the right number of speakers, and for the first minutes from 60 s on.
const Expectation kExpected[] = {
    // The held-out pair's first half minute: 15% since the labelling starts are weighed under the
    // shared covariance too, its count still right.
    {"two men", 0.06, true, {0.15, 0.07, 0.05, 0.06}, 30},
    {"two women", 0.03, true, {0.03, 0.03, 0.03, 0.03}, 30},
    // The held-out four's first minute: right (8.2%) since a voice's cut along its turns is found
    // and weighed on the finer cepstra, under the voices' pooled covariance.
    {"four, short turns", 0.07, true, {0.12, 0.09, 0.07, 0.06}, 60},
    {"four, noise 15 dB", 0.10, true, {0.23, 0.29, 0.10, 0.12}, 90},
    {"four, one on a phone", 0.05, true, {0.07, 0.08, 0.06, 0.05}, 30},
    {"four, phone bridge", 0.08, true, {0.11, 0.09, 0.08, 0.08}, 60},
    {"levels 12 dB apart", 0.05, true, {0.06, 0.03, 0.05, 0.05}, 30},
    {"one speaker", 0.06, true, {0.06, 0.06, 0.06, 0.06}, 30},
    {"mic and system mixed", 0.05, true, {0.09, 0.04, 0.04, 0.05}, 30},
    // Exchanges of under a minute: the whole exchange only.
    {"short: man and woman", 0.06, true},
    {"short: two men", 0.08, true},
    {"short: two women", 0.08, true},
    {"short: three, mixed accents", 0.05, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.03, true},
    {"short: four, noise 15 dB", 0.06, true},
    {"short: three, phone bridge", 0.39, true},
    {"short: four, one on a phone", 0.04, true},
};

class DiarizationTestSetTest : public ::testing::TestWithParam<MeetingCase> {};

void printRow(const MeetingCase& meeting, const char* part, const DerResult& r, int speakers, double seconds)
{
    std::fprintf(stderr, "| %-6s | %-8s | %-28s | %-5s | %5.1f%% | %5.1f%% | %5.1f%% | %5.1f%% | %d of %d | %.2f s |\n",
                 meeting.variedTurns ? "varied" : "steady", meeting.half.c_str(),
                 meeting.name.c_str(), part, 100 * r.der, 100 * r.missed, 100 * r.falseAlarm, 100 * r.confusion, r.hypothesisSpeakers,
                 speakers, seconds);
}

void scoreAgainst(const MeetingCase& meeting, std::span<const Expectation> expectations)
{
    const Expectation* expected = nullptr;
    for (const Expectation& e : expectations)
        if (meeting.name == e.name)
            expected = &e;
    ASSERT_NE(expected, nullptr);
    MeetingTestSet set(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE));
    const auto dialogue = set.make(meeting);
    ASSERT_TRUE(dialogue) << "espeak-ng and sox are needed to make the test meetings";
    QTemporaryDir models;
    const auto engine = ClassicalDiarizer::create({models.path().toStdString()});
    const std::vector<float>& all = dialogue->samples;
    const double duration = double(all.size()) / 16000.0;

    // The first minutes, handed over as a meeting does; the last pass covers all of it.
    std::size_t given = 0;
    if (!MeetingTestSet::isShort(meeting))
        for (std::size_t k = 0; k < std::size(kFirstMinutes) && kFirstMinutes[k] < duration; ++k) {
            const std::size_t end = std::size_t(kFirstMinutes[k] * 16000.0);
            const std::vector<std::span<const float>> piece = {std::span(all).subspan(given, end - given)};
            const auto started = std::chrono::steady_clock::now();
            const auto segments = engine->diarizeMore(piece, given == 0);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            given = end;
            const auto reference = turnsBefore(dialogue->turns, kFirstMinutes[k]);
            const DerResult r = diarizationErrorRate(reference, segments, kFirstMinutes[k]);
            const int present = speakersWithSpeech(reference, 2.0);
            printRow(meeting, QByteArray::number(kFirstMinutes[k]).append(" s").constData(), r, present, seconds);
            if (expected->firstMinutes[k] > 0)
                EXPECT_LT(r.der, expected->firstMinutes[k]) << "first " << kFirstMinutes[k] << " s";
            if (expected->countRightFrom > 0 && kFirstMinutes[k] >= expected->countRightFrom)
                EXPECT_EQ(r.hypothesisSpeakers, present) << "first " << kFirstMinutes[k] << " s";
        }
    const std::vector<std::span<const float>> rest = {std::span(all).subspan(given)};
    const auto started = std::chrono::steady_clock::now();
    const auto segments = engine->diarizeMore(rest, given == 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const DerResult r = diarizationErrorRate(dialogue->turns, segments, duration);
    printRow(meeting, "all", r, dialogue->speakerCount, seconds);
    EXPECT_LT(r.der, expected->maxDer);
    // Speech activity, whatever the noise, channel or level: a steady noise must not count as speech.
    EXPECT_LT(r.missed + r.falseAlarm, expected->maxSpeechError);
    if (expected->countIsRight)
        EXPECT_EQ(r.hypothesisSpeakers, dialogue->speakerCount);
}

TEST_P(DiarizationTestSetTest, ScoresWithinItsBound)
{
    scoreAgainst(GetParam(), kExpected);
}

// One meeting of the test set, made (or read from the clip cache); none without espeak-ng and sox.
std::optional<Dialogue> meetingOfTheTestSet(const std::string& half, const std::string& name)
{
    for (const MeetingCase& c : MeetingTestSet::cases())
        if (c.half == half && c.name == name)
            return MeetingTestSet(QStringLiteral(LIRRA_DIARIZATION_CLIP_CACHE)).make(c);
    return std::nullopt;
}

// A long meeting takes the engine's path for plenty of speech (the meeting's own mixture, the
// pass over the first-stage clusters, the BIC); through a phone bridge it also decides on the
// telephone band. Handed over in pieces during the meeting, it must still end exactly where one
// pass over the whole recording ends.
TEST(DiarizationTestSetIncrementalTest, AMeetingHandedOverInPiecesEndsAsOnePassOverIt)
{
    const auto dialogue = meetingOfTheTestSet("tuning", "four, phone bridge");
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

// A ten-minute meeting's merges can join two voices and keep apart a piece of a few seconds that
// the last labelling then gives away, a voice short. The held-out four, started 7 samples later,
// was such a meeting: two men read as one (26%, 3 of 4) though its first three minutes were right.
TEST(DiarizationTestSetLostVoiceTest, AVoiceTheLastLabellingLosesToAScantPieceIsRegained)
{
    const auto dialogue = meetingOfTheTestSet("held-out", "four, short turns");
    ASSERT_TRUE(dialogue) << "espeak-ng and sox are needed to make the test meetings";
    constexpr std::size_t kLater = 7;
    std::vector<float> all(kLater, 0.0f);
    all.insert(all.end(), dialogue->samples.begin(), dialogue->samples.end());
    std::vector<SpeakerTurn> turns = dialogue->turns;
    for (SpeakerTurn& t : turns) {
        t.start += double(kLater) / 16000.0;
        t.end += double(kLater) / 16000.0;
    }
    QTemporaryDir models;
    const auto segments = ClassicalDiarizer::create({models.path().toStdString()})->diarize(all);
    const DerResult r = diarizationErrorRate(turns, segments, double(all.size()) / 16000.0);
    EXPECT_EQ(r.hypothesisSpeakers, 4);
    EXPECT_LT(r.der, 0.06);
}

std::string caseName(const ::testing::TestParamInfo<MeetingCase>& info)
{
    std::string name = info.param.half + "_" + info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<MeetingCase> joined(std::vector<MeetingCase> first, const std::vector<MeetingCase>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(Meetings, DiarizationTestSetTest, ::testing::ValuesIn(joined(MeetingTestSet::cases(), MeetingTestSet::shortCases())),
                         caseName);

// The validation sets: voices, texts and seeds the engine was never tuned or checked on, run once
// blind with the engine as it stands. The ceilings hold what it reached then: the long meetings
// (made after the engine's rules for long meetings were set; the phone case found 5 of 4
// speakers) and their first minutes, and the short exchanges (made after the rules for short
// ones were set; the man and the woman came out as 3 speakers). They add about 20 s, which would
// take this binary past the time it may take in CI, so they are not part of the regular run: run
// them with --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Validation*'.
const Expectation kValidationExpected[] = {
    {"two men", 0.03, true, {0.03, 0.03, 0.03, 0.03}, 30},
    {"two women", 0.03, true, {0.03, 0.03, 0.03, 0.03}, 30},
    {"four, short turns", 0.06, true, {0.35, 0.07, 0.07, 0.06}, 60},
    {"four, noise 15 dB", 0.08, true, {0.29, 0.10, 0.08, 0.08}, 60},
    {"four, one on a phone", 0.06, false, {0.18, 0.10, 0.07, 0.06}, 60},
    {"four, phone bridge", 0.06, true, {0.27, 0.07, 0.26, 0.09}, 0},
    {"levels 12 dB apart", 0.05, true, {0.06, 0.05, 0.05, 0.05}, 30},
    {"one speaker", 0.06, true, {0.06, 0.06, 0.06, 0.06}, 30},
    {"mic and system mixed", 0.05, true, {0.11, 0.04, 0.04, 0.05}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.05, true},
    {"short: four", 0.07, true},
    {"short: four, noise 15 dB", 0.09, true},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.04, true},
};


// The second validation set (MeetingTestSet::secondValidationCases), made once the first had been
// looked at and run once blind with the engine as it stands; the ceilings hold what it reached
// then (the whole single-speaker meeting found 2 speakers, the short three-way phone bridge 2 of
// 3, and most four-speaker meetings still miss a voice in their first three minutes). Run it with --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SecondValidation*'.
const Expectation kSecondValidationExpected[] = {
    {"two men", 0.02, true, {0.03, 0.02, 0.03}, 30},
    {"two women", 0.03, true, {0.42, 0.02, 0.02}, 60},
    {"four, short turns", 0.06, true, {0.43, 0.22, 0.23, 0.26}, 0},
    {"four, noise 15 dB", 0.08, true, {0.11, 0.17, 0.25, 0.07}, 180},
    {"four, one on a phone", 0.05, true, {0.18, 0.22, 0.22, 0.25}, 0},
    {"four, phone bridge", 0.06, true, {0.19, 0.41, 0.23, 0.26}, 0},
    {"levels 12 dB apart", 0.03, true, {0.03, 0.02, 0.03, 0.04}, 30},
    {"one speaker", 0.17, false, {0.07, 0.04, 0.04, 0.05}, 30},
    {"mic and system mixed", 0.03, true, {0.02, 0.10, 0.14, 0.03}, 180},
    {"short: man and woman", 0.05, true},
    {"short: two men", 0.04, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.07, true},
    {"short: three, phone bridge", 0.26, false},
    {"short: four, one on a phone", 0.04, true},
};


// The third validation set (MeetingTestSet::thirdValidationCases), made before the rules for short
// exchanges of few turns were fixed (the local count, the choice between the groups' and the
// merges' labellings) and run once blind with them; the ceilings hold what the engine reached
// then (a short exchange of two men came out as 3 speakers, and the whole single-speaker meeting's
// first three minutes as 2). Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ThirdValidation*'.
const Expectation kThirdValidationExpected[] = {
    {"two men", 0.02, true, {0.02, 0.02, 0.01}, 30},
    {"two women", 0.02, true, {0.02, 0.02, 0.02}, 30},
    {"four, short turns", 0.04, true, {0.14, 0.04, 0.05, 0.04}, 30},
    {"four, noise 15 dB", 0.10, true, {0.16, 0.10, 0.09, 0.08}, 30},
    {"four, one on a phone", 0.04, true, {0.03, 0.04, 0.04, 0.04}, 30},
    {"four, phone bridge", 0.05, true, {0.09, 0.05, 0.05, 0.05}, 30},
    {"levels 12 dB apart", 0.05, true, {0.07, 0.05, 0.06, 0.05}, 30},
    {"one speaker", 0.04, true, {0.01, 0.03, 0.03, 0.35}, 0},
    {"mic and system mixed", 0.03, true, {0.03, 0.04, 0.02, 0.03}, 30},
    {"short: man and woman", 0.04, true},
    {"short: two men", 0.19, false},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.05, true},
    {"short: four", 0.06, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.02, true},
};

// The fourth validation set (MeetingTestSet::fourthValidationCases), made after the third had been
// looked at and run once blind once the next rules for short exchanges were fixed; the ceilings
// hold what the engine reached then. Three of its long four-voice meetings found 3 speakers of 4
// at every length, the whole meeting too (two of their four voices are one: see
// MeetingTestSet::fourthValidationCases), as did its short four-voice exchange; the mixed
// microphone's first minute found 4 of 3. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FourthValidation*'.
const Expectation kFourthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.02, true, {0.01, 0.03, 0.03}, 30},
    {"four, short turns", 0.26, false, {0.26, 0.22, 0.25, 0.31}, 0},
    {"four, noise 15 dB", 0.28, false, {0.28, 0.25, 0.27, 0.33}, 0},
    {"four, one on a phone", 0.04, true, {0.02, 0.03, 0.04, 0.04}, 30},
    {"four, phone bridge", 0.27, false, {0.26, 0.23, 0.25, 0.31}, 0},
    {"levels 12 dB apart", 0.04, true, {0.05, 0.04, 0.04, 0.05}, 30},
    {"one speaker", 0.05, true, {0.06, 0.06, 0.05, 0.05}, 30},
    {"mic and system mixed", 0.03, true, {0.10, 0.02, 0.02, 0.04}, 30},
    {"short: man and woman", 0.08, true},
    {"short: two men", 0.01, true},
    {"short: two women", 0.04, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.03, true},
    {"short: four", 0.15, false},
    {"short: four, noise 15 dB", 0.09, true},
    {"short: three, phone bridge", 0.01, true},
    {"short: four, one on a phone", 0.02, true},
};

// The fifth validation set (MeetingTestSet::fifthValidationCases), made after the fourth had been
// looked at and run once blind once the weighing of one voice more in a short exchange was
// fixed; the ceilings hold what the engine reached then. Every exchange and every whole meeting
// found its speakers, and every first minute from 60 s on but one: the first 90 s of the levels
// 12 dB apart found 5 speakers of 3. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FifthValidation*'.
const Expectation kFifthValidationExpected[] = {
    {"two men", 0.01, true, {0.03, 0.02, 0.01}, 30},
    {"two women", 0.02, true, {0.02, 0.01, 0.01}, 30},
    {"four, short turns", 0.04, true, {0.03, 0.03, 0.03, 0.04}, 30},
    {"four, noise 15 dB", 0.09, true, {0.10, 0.07, 0.07, 0.09}, 30},
    {"four, one on a phone", 0.03, true, {0.09, 0.03, 0.03, 0.03}, 30},
    {"four, phone bridge", 0.05, true, {0.07, 0.06, 0.06, 0.05}, 30},
    {"levels 12 dB apart", 0.02, true, {0.10, 0.03, 0.28, 0.02}, 180},
    {"one speaker", 0.05, true, {0.05, 0.05, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.02, 0.03, 0.02, 0.02}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.07, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.03, true},
    {"short: three, phone bridge", 0.04, true},
    {"short: four, one on a phone", 0.01, true},
};

// The sixth validation set (MeetingTestSet::sixthValidationCases), made after the fifth had been
// looked at and run once blind once the joining of voices that do not pay was fixed; the ceilings
// hold what the engine reached then. Every whole meeting found its speakers, and every first
// minute from 60 s on but one (the mixed microphone's first 90 s found 4 of 3); of the exchanges,
// the four voices with one on a phone found 3. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SixthValidation*'.
const Expectation kSixthValidationExpected[] = {
    {"two men", 0.01, true, {0.03, 0.01, 0.01}, 30},
    {"two women", 0.02, true, {0.02, 0.02, 0.02}, 30},
    {"four, short turns", 0.04, true, {0.08, 0.03, 0.04, 0.04}, 30},
    {"four, noise 15 dB", 0.08, true, {0.10, 0.09, 0.08, 0.09}, 30},
    {"four, one on a phone", 0.04, true, {0.23, 0.04, 0.03, 0.04}, 60},
    {"four, phone bridge", 0.05, true, {0.16, 0.04, 0.04, 0.05}, 30},
    {"levels 12 dB apart", 0.05, true, {0.07, 0.05, 0.05, 0.05}, 30},
    {"one speaker", 0.04, true, {0.04, 0.05, 0.05, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.01, 0.02, 0.15, 0.03}, 180},
    {"short: man and woman", 0.01, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.05, true},
    {"short: four, noise 15 dB", 0.07, true},
    {"short: three, phone bridge", 0.04, true},
    {"short: four, one on a phone", 0.11, false},
};

// The seventh validation set (MeetingTestSet::seventhValidationCases), made after the sixth had been
// looked at and run once blind with no new rule since the sixth's run; the ceilings hold what the
// engine reached then. Every exchange and every whole meeting found its speakers, and every first
// minute from 60 s on but one (the phone bridge's first minute found 5 of 4, at 11.8%). Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SeventhValidation*'.
const Expectation kSeventhValidationExpected[] = {
    {"two men", 0.02, true, {0.03, 0.02, 0.01}, 30},
    {"two women", 0.01, true, {0.02, 0.02, 0.02}, 30},
    {"four, short turns", 0.04, true, {0.07, 0.04, 0.05, 0.05}, 30},
    {"four, noise 15 dB", 0.07, true, {0.40, 0.07, 0.07, 0.07}, 30},
    // 180 s: 4.5% since the turns' count over many turns takes every eigenvalue above a floor.
    {"four, one on a phone", 0.04, true, {0.07, 0.04, 0.05, 0.05}, 30},
    {"four, phone bridge", 0.05, true, {0.06, 0.12, 0.05, 0.05}, 90},
    {"levels 12 dB apart", 0.02, true, {0.01, 0.01, 0.02, 0.02}, 30},
    {"one speaker", 0.04, true, {0.05, 0.04, 0.03, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.02, 0.02, 0.03, 0.02}, 30},
    {"short: man and woman", 0.05, true},
    {"short: two men", 0.04, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.01, true},
    {"short: four", 0.03, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.02, true},
};

// The eighth validation set (MeetingTestSet::eighthValidationCases), made after the seventh had been
// looked at and run once blind once a meeting's second and third minute weighed one voice more;
// the ceilings hold what the engine reached then. Every first minute from 60 s on found its
// speakers, under 10%; of the exchanges, the three-way phone bridge found 4 of 3; of the whole
// meetings, the four in short turns found 5 of 4 and the levels 12 dB apart 2 of 3. The same run
// without that rule prints every row alike. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_EighthValidation*'.
const Expectation kEighthValidationExpected[] = {
    {"two men", 0.02, true, {0.02, 0.01, 0.02}, 30},
    {"two women", 0.02, true, {0.02, 0.01, 0.01}, 30},
    {"four, short turns", 0.04, false, {0.21, 0.06, 0.06, 0.05}, 60},
    {"four, noise 15 dB", 0.06, true, {0.07, 0.08, 0.08, 0.07}, 30},
    {"four, one on a phone", 0.04, true, {0.22, 0.05, 0.06, 0.05}, 30},
    {"four, phone bridge", 0.05, true, {0.22, 0.06, 0.08, 0.07}, 60},
    {"levels 12 dB apart", 0.24, false, {0.01, 0.01, 0.01, 0.01}, 30},
    {"one speaker", 0.06, true, {0.05, 0.05, 0.05, 0.05}, 30},
    {"mic and system mixed", 0.02, true, {0.02, 0.02, 0.02, 0.03}, 30},
    {"short: man and woman", 0.01, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.27, false},
    {"short: four, one on a phone", 0.01, true},
};

// The ninth validation set (MeetingTestSet::ninthValidationCases), made after the eighth had been
// looked at and run once blind once the turns' count floored the merges up to 300 s of speech and
// long meetings joined voices that do not pay; the ceilings hold what the engine reached then.
// Every exchange, every whole meeting and every first minute from 60 s on found its speakers,
// under 10%. The same run without those two rules prints every row alike. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_NinthValidation*'.
const Expectation kNinthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.02}, 30},
    {"two women", 0.02, true, {0.10, 0.01, 0.02}, 30},
    {"four, short turns", 0.03, true, {0.05, 0.02, 0.02, 0.03}, 30},
    {"four, noise 15 dB", 0.07, true, {0.07, 0.08, 0.06, 0.07}, 30},
    {"four, one on a phone", 0.03, true, {0.01, 0.02, 0.02, 0.03}, 30},
    {"four, phone bridge", 0.04, true, {0.05, 0.02, 0.03, 0.03}, 30},
    {"levels 12 dB apart", 0.02, true, {0.01, 0.02, 0.02, 0.02}, 30},
    {"one speaker", 0.05, true, {0.06, 0.06, 0.05, 0.06}, 30},
    {"mic and system mixed", 0.03, true, {0.02, 0.02, 0.03, 0.03}, 30},
    {"short: man and woman", 0.05, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.03, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.03, true},
};

// The tenth validation set (MeetingTestSet::tenthValidationCases), made after the ninth had been
// looked at and run once blind with the engine as the ninth's run found it; the ceilings hold
// what the engine reached then. Every first minute from 60 s on found its speakers, under 10%;
// of the exchanges, the four voices found 3 (17.6%); of the whole meetings, the four in noise
// found 5 of 4 (8.3%). Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_TenthValidation*'.
const Expectation kTenthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.03, true, {0.03, 0.03, 0.03, 0.03}, 30},
    {"four, noise 15 dB", 0.09, false, {0.10, 0.08, 0.05, 0.07}, 30},
    {"four, one on a phone", 0.03, true, {0.10, 0.03, 0.03, 0.03}, 30},
    {"four, phone bridge", 0.03, true, {0.11, 0.03, 0.03, 0.03}, 30},
    {"levels 12 dB apart", 0.01, true, {0.01, 0.01, 0.02, 0.01}, 30},
    {"one speaker", 0.05, true, {0.03, 0.04, 0.04, 0.05}, 30},
    {"mic and system mixed", 0.02, true, {0.01, 0.01, 0.02, 0.03}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.06, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.01, true},
    {"short: four", 0.18, false},
    {"short: four, noise 15 dB", 0.04, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.01, true},
};

// The eleventh validation set (MeetingTestSet::eleventhValidationCases), made after the tenth had
// been looked at and run once, blind, when the cut of a voice along its turns was fixed: every
// exchange and every whole meeting under 10% with the right count, and every first minute from
// 60 s on but the phone bridge's 90 s (11.2%, its count right). The ceilings hold what that run
// reached. Run it with --gtest_also_run_disabled_tests --gtest_filter='DISABLED_EleventhValidation*'.
const Expectation kEleventhValidationExpected[] = {
    {"two men", 0.02, true, {0.03, 0.02, 0.02}, 30},
    {"two women", 0.02, true, {0.02, 0.01, 0.02}, 30},
    {"four, short turns", 0.05, true, {0.21, 0.07, 0.08, 0.06}, 60},
    {"four, noise 15 dB", 0.09, true, {0.21, 0.08, 0.09, 0.09}, 60},
    {"four, one on a phone", 0.04, true, {0.19, 0.09, 0.06, 0.04}, 60},
    {"four, phone bridge", 0.05, true, {0.20, 0.07, 0.12, 0.07}, 60},
    {"levels 12 dB apart", 0.02, true, {0.05, 0.04, 0.03, 0.02}, 30},
    {"one speaker", 0.03, true, {0.02, 0.03, 0.03, 0.03}, 30},
    {"mic and system mixed", 0.03, true, {0.03, 0.03, 0.02, 0.02}, 30},
    {"short: man and woman", 0.01, true},
    {"short: two men", 0.04, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.03, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.04, true},
    {"short: four, one on a phone", 0.03, true},
};

// The twelfth validation set (MeetingTestSet::twelfthValidationCases), made after the eleventh had
// been looked at and run once, blind, with the engine as the eleventh left it: every exchange and
// every whole meeting under 10% with the right count. Of the first minutes from 60 s on, three
// read a voice too many at 60 s: the two men (10.8%, 3 of 2), the noisy four (16.5%, 5 of 4) and
// the four with one on a phone (13.4%, 5 of 4); all three are right again from 90 s on. The
// ceilings hold what that run reached, but for the two men and the four with one on a phone,
// whose voice too many at 60 s the joining of voices in short exchanges and first minutes then
// took away (0.5% and 2.2%). Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwelfthValidation*'.
const Expectation kTwelfthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.01, true, {0.01, 0.02, 0.01}, 30},
    {"four, short turns", 0.04, true, {0.03, 0.03, 0.03, 0.04}, 60},
    {"four, noise 15 dB", 0.08, true, {0.21, 0.17, 0.07, 0.08}, 90},
    {"four, one on a phone", 0.03, true, {0.10, 0.03, 0.04, 0.04}, 30},
    {"four, phone bridge", 0.05, true, {0.27, 0.03, 0.03, 0.05}, 30},
    {"levels 12 dB apart", 0.03, true, {0.04, 0.03, 0.03, 0.03}, 30},
    {"one speaker", 0.04, true, {0.05, 0.05, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.05, 0.02, 0.02, 0.02}, 30},
    {"short: man and woman", 0.01, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.03, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.04, true},
    {"short: four, one on a phone", 0.04, true},
};

// The thirteenth validation set (MeetingTestSet::thirteenthValidationCases), made after the twelfth
// had been looked at and run once, blind, when the joining of voices in short exchanges and first
// minutes was fixed: every first minute from 60 s on under 10% with the right count. Three
// exchanges miss: the four (3.7%, 3 of 4), the four with one on a phone (18.5%, 5 of 4) and the two
// women and a man (19.7%, 4 of 3); the noisy four's whole meeting reads 5 of 4 (7.9%). The
// ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_ThirteenthValidation*'.
const Expectation kThirteenthValidationExpected[] = {
    {"two men", 0.02, true, {0.01, 0.01, 0.02}, 30},
    {"two women", 0.02, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.04, true, {0.07, 0.05, 0.05, 0.04}, 30},
    {"four, noise 15 dB", 0.08, false, {0.08, 0.08, 0.08, 0.08}, 30},
    {"four, one on a phone", 0.04, true, {0.07, 0.05, 0.05, 0.04}, 30},
    {"four, phone bridge", 0.05, true, {0.07, 0.07, 0.06, 0.05}, 30},
    {"levels 12 dB apart", 0.04, true, {0.09, 0.05, 0.04, 0.03}, 30},
    {"one speaker", 0.05, true, {0.04, 0.06, 0.05, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.04, 0.03, 0.03, 0.03}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.04, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.20, false},
    {"short: four", 0.04, false},
    {"short: four, noise 15 dB", 0.08, true},
    {"short: three, phone bridge", 0.04, true},
    {"short: four, one on a phone", 0.19, false},
};

// The fourteenth validation set (MeetingTestSet::fourteenthValidationCases), made after the
// thirteenth had been looked at and run once, blind, when the voices of a meeting's second and
// third minute were first modelled on the finer cepstra too: every exchange, every whole meeting
// and every first minute from 60 s on under 10% with the right count. Of the first half minutes,
// two four-voice meetings read 3 of 4 (the noisy one 15.2%, the phone bridge 11.4%) and the
// microphone and system mixed 3 of 2 (17.0%). The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FourteenthValidation*'.
const Expectation kFourteenthValidationExpected[] = {
    {"two men", 0.02, true, {0.01, 0.01, 0.02}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.03, true, {0.07, 0.03, 0.02, 0.03}, 30},
    {"four, noise 15 dB", 0.05, true, {0.16, 0.05, 0.04, 0.06}, 60},
    {"four, one on a phone", 0.03, true, {0.02, 0.02, 0.03, 0.02}, 30},
    {"four, phone bridge", 0.04, true, {0.12, 0.04, 0.04, 0.05}, 60},
    {"levels 12 dB apart", 0.02, true, {0.01, 0.02, 0.02, 0.02}, 30},
    {"one speaker", 0.04, true, {0.06, 0.04, 0.05, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.18, 0.02, 0.02, 0.03}, 60},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.05, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.08, true},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.03, true},
};

// The fifteenth validation set (MeetingTestSet::fifteenthValidationCases), made after the
// fourteenth had been looked at and run once, blind, on the engine that set had been run on: every
// exchange and every whole meeting under 10% with the right count, and every first minute from
// 60 s on but one. The single speaker's first minute read as two voices (44.3%), though its first
// half minute and its first 90 s read one. Of the first half minutes, the noisy four-voice meeting
// reached 21.3% with its count right. The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_FifteenthValidation*'.
const Expectation kFifteenthValidationExpected[] = {
    {"two men", 0.02, true, {0.01, 0.02, 0.02}, 30},
    {"two women", 0.03, true, {0.01, 0.01, 0.02}, 30},
    {"four, short turns", 0.05, true, {0.04, 0.05, 0.06, 0.05}, 30},
    {"four, noise 15 dB", 0.07, true, {0.22, 0.07, 0.08, 0.07}, 30},
    {"four, one on a phone", 0.05, true, {0.10, 0.05, 0.06, 0.05}, 30},
    {"four, phone bridge", 0.06, true, {0.09, 0.06, 0.06, 0.05}, 30},
    {"levels 12 dB apart", 0.03, true, {0.02, 0.02, 0.03, 0.03}, 30},
    {"one speaker", 0.05, true, {0.06, 0.45, 0.06, 0.05}, 90},
    {"mic and system mixed", 0.03, true, {0.03, 0.03, 0.04, 0.03}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.04, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.03, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.07, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.03, true},
};

// The sixteenth validation set (MeetingTestSet::sixteenthValidationCases), made after the
// fifteenth had been looked at and run once, blind, when the labelling starts were first weighed
// under the shared covariance too: every whole meeting under 10% with the right count; every first
// minute from 60 s on with the right count, and under 10% but the noisy four-voice meeting's first
// minute (10.2%, most of it speech missed in the noise); every exchange under 10% with the right
// count but the noisy exchange of four (20.6%, 5 of 4), whose speech missed and noise taken for
// speech (8.4%) also break the bound every meeting is held to, so that its row fails. Of the first
// half minutes, the phone bridge read 3 of 4 (17.0%). The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SixteenthValidation*'.
const Expectation kSixteenthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.02, true, {0.01, 0.02, 0.02}, 30},
    {"four, short turns", 0.04, true, {0.05, 0.05, 0.05, 0.04}, 30},
    {"four, noise 15 dB", 0.08, true, {0.13, 0.11, 0.09, 0.07}, 30},
    {"four, one on a phone", 0.04, true, {0.13, 0.04, 0.05, 0.03}, 30},
    {"four, phone bridge", 0.05, true, {0.18, 0.04, 0.05, 0.04}, 60},
    {"levels 12 dB apart", 0.05, true, {0.03, 0.05, 0.05, 0.06}, 30},
    {"one speaker", 0.04, true, {0.02, 0.02, 0.03, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.02, 0.02, 0.02, 0.03}, 30},
    {"short: man and woman", 0.05, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.21, false},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.03, true},
};

// The seventeenth validation set (MeetingTestSet::seventeenthValidationCases), made after the
// sixteenth had been looked at and run once, blind, when a voice's cut along its turns was first
// found and weighed on the finer cepstra. Every exchange under 10% with the right count but the
// noisy exchange of four (4.9%, 3 of 4) and the exchange of four with one on a phone (11.0%, 5 of
// 4). Of the long meetings, the two pairs, the single speaker and the mixed audio right at every
// length; the four with one on a phone right as a whole and at 60 s but not at 90 s (25.4%, 3 of
// 4); the other three four-voice meetings 3 of 4 and the three voices at levels 12 dB apart 2 of 3
// at every length, whole meetings at 30-32%. In each of those a pair of the set's voices is read as
// one: the "woman" and the second man of the four are two variants that share one formant table
// and differ in pitch alone, and the first man and the quiet voice are two variants of the
// synthesizer's other voice model. The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_SeventeenthValidation*'.
const Expectation kSeventeenthValidationExpected[] = {
    {"two men", 0.02, true, {0.01, 0.02, 0.02}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.02}, 30},
    {"four, short turns", 0.30, false, {0.26, 0.29, 0.35, 0.31}, 0},
    {"four, noise 15 dB", 0.33, false, {0.51, 0.32, 0.36, 0.34}, 0},
    {"four, one on a phone", 0.06, true, {0.45, 0.07, 0.26, 0.06}, 180},
    {"four, phone bridge", 0.31, false, {0.45, 0.29, 0.35, 0.31}, 0},
    {"levels 12 dB apart", 0.32, false, {0.19, 0.28, 0.25, 0.28}, 0},
    {"one speaker", 0.05, true, {0.07, 0.06, 0.05, 0.05}, 30},
    {"mic and system mixed", 0.02, true, {0.05, 0.01, 0.02, 0.03}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.01, true},
    {"short: two women", 0.04, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.03, true},
    {"short: four", 0.06, true},
    {"short: four, noise 15 dB", 0.05, false},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.12, false},
};

// The eighteenth validation set (MeetingTestSet::eighteenthValidationCases), made after the
// seventeenth had been looked at and run once, blind, when a voice the last labelling of a long
// meeting lost to a scant piece was first regained. Every exchange and every long meeting under
// 10% with the right count from 60 s on, but the noisy four at 60 s (14.7%, 5 of 4; right from
// 90 s). The ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_EighteenthValidation*'.
const Expectation kEighteenthValidationExpected[] = {
    {"two men", 0.02, true, {0.02, 0.02, 0.01}, 30},
    {"two women", 0.02, true, {0.02, 0.01, 0.02}, 30},
    {"four, short turns", 0.03, true, {0.02, 0.03, 0.02, 0.03}, 30},
    {"four, noise 15 dB", 0.08, true, {0.12, 0.15, 0.08, 0.08}, 90},
    {"four, one on a phone", 0.03, true, {0.02, 0.04, 0.03, 0.03}, 30},
    {"four, phone bridge", 0.04, true, {0.02, 0.03, 0.03, 0.03}, 30},
    {"levels 12 dB apart", 0.02, true, {0.02, 0.02, 0.03, 0.02}, 30},
    {"one speaker", 0.05, true, {0.02, 0.04, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.05, 0.02, 0.03, 0.02}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.01, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.07, true},
    {"short: three, phone bridge", 0.06, true},
    {"short: four, one on a phone", 0.01, true},
};

// The nineteenth validation set (MeetingTestSet::nineteenthValidationCases), made after the
// eighteenth had been looked at and run once, blind, with no rule added since. Every exchange
// under 10% with the right count, and every long meeting under 10% with the right count from
// 60 s on but the three voices at levels 12 dB apart: 4 of 3 at 60 s (17.6%) and at 180 s
// (16.6%), right at 90 s and as a whole (2.7%). The ceilings hold what that run reached. Run it
// with --gtest_also_run_disabled_tests --gtest_filter='DISABLED_NineteenthValidation*'.
const Expectation kNineteenthValidationExpected[] = {
    {"two men", 0.02, true, {0.03, 0.02, 0.02}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.03, true, {0.04, 0.03, 0.02, 0.02}, 30},
    {"four, noise 15 dB", 0.06, true, {0.22, 0.09, 0.06, 0.06}, 60},
    {"four, one on a phone", 0.03, true, {0.05, 0.02, 0.02, 0.02}, 30},
    {"four, phone bridge", 0.03, true, {0.26, 0.05, 0.04, 0.03}, 60},
    {"levels 12 dB apart", 0.03, true, {0.04, 0.18, 0.03, 0.17}, 0},
    {"one speaker", 0.04, true, {0.04, 0.06, 0.06, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.01, 0.03, 0.04, 0.03}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.05, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.05, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.03, true},
};

// The twentieth validation set (MeetingTestSet::twentiethValidationCases), made after the
// nineteenth had been looked at and run once, blind, when voices were first joined under their own
// Gaussians in a meeting's first minutes. Every exchange under 10% with the right count but the
// noisy four (20.5%, 5 of 4). Of the long meetings, the two pairs, the single speaker, the mixed
// audio and the four with one on a phone right at every length; the three at levels 12 dB apart
// 2 of 3 at 60 s (5.0%); the other three meetings of four 3 of 4 at 30 s and at 180 s (26.5% to
// 28.5%), the phone bridge at 60 s too (23.1%), and all three right as whole meetings. With that
// joining off, one row differed: the phone bridge read 5 of 4 at 90 s (17.2%, against 6.6%). The
// ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentiethValidation*'.
const Expectation kTwentiethValidationExpected[] = {
    {"two men", 0.02, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.05, true, {0.18, 0.13, 0.06, 0.27}, 0},
    {"four, noise 15 dB", 0.08, true, {0.20, 0.19, 0.12, 0.29}, 0},
    {"four, one on a phone", 0.03, true, {0.04, 0.04, 0.04, 0.03}, 30},
    {"four, phone bridge", 0.05, true, {0.19, 0.24, 0.07, 0.27}, 0},
    // Right at 60 s too since a cut on the finer cepstra is also weighed under each part's own
    // Gaussian (see kTwentiethValidationMended).
    {"levels 12 dB apart", 0.02, true, {0.01, 0.10, 0.01, 0.01}, 30},
    {"one speaker", 0.05, true, {0.04, 0.05, 0.05, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.05, 0.03, 0.02, 0.02}, 30},
    {"short: man and woman", 0.01, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.21, false},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.02, true},
};

// The twenty-first validation set (MeetingTestSet::twentyFirstValidationCases), made after the
// twentieth had been looked at and run once, blind, when a voice's cut on the finer cepstra was
// first weighed under each part's own Gaussian too. Every exchange and every long meeting from
// 60 s on under 10% with the right count. At 30 s the four with one on a phone read 3 of 4 (18.8%)
// and the four in short turns 31.1% with the right count. With that weighing off, no row differed.
// The ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentyFirstValidation*'.
const Expectation kTwentyFirstValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.04, true, {0.32, 0.06, 0.05, 0.04}, 30},
    {"four, noise 15 dB", 0.08, true, {0.06, 0.09, 0.08, 0.08}, 30},
    {"four, one on a phone", 0.04, true, {0.19, 0.05, 0.05, 0.04}, 60},
    {"four, phone bridge", 0.05, true, {0.08, 0.07, 0.06, 0.05}, 30},
    {"levels 12 dB apart", 0.05, true, {0.06, 0.05, 0.08, 0.05}, 30},
    {"one speaker", 0.04, true, {0.03, 0.05, 0.05, 0.05}, 30},
    {"mic and system mixed", 0.03, true, {0.06, 0.03, 0.04, 0.03}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.04, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.06, true},
    {"short: three, phone bridge", 0.05, true},
    {"short: four, one on a phone", 0.02, true},
};

// The twenty-second validation set (MeetingTestSet::twentySecondValidationCases), made after the
// twenty-first had been run and before the turns' count over many turns took every eigenvalue above
// a floor, and run once, blind, after that rule. Four of its meetings missed the goal. Over the
// phone bridge the two men (92 and 100 Hz) read as one: 3 of 4 at 30 and 90 s and as a whole
// meeting (29.1%), 2 of 4 at 60 s; at 180 s the count was right, at 17.5%. The noisy four read 2 of
// 4 at 60 s (38.2%), right from 90 s (9.7%). Two of the short exchanges' women, whose variants
// share their formant frequencies and pitch range and differ only in the formants' strengths, read
// as one: the two women and a man 2 of 3 (27.9%), the noisy four 3 of 4 (18.3%). Every other
// exchange, and every other long meeting from 60 s on, was under 10% with the right count; at 30 s
// the four in short turns read 3 of 4 (24.3%). The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_TwentySecondValidation*'.
const Expectation kTwentySecondValidationExpected[] = {
    {"two men", 0.01, true, {0.03, 0.02, 0.02}, 30},
    {"two women", 0.02, true, {0.02, 0.04, 0.03}, 30},
    {"four, short turns", 0.05, true, {0.25, 0.05, 0.07, 0.03}, 60},
    {"four, noise 15 dB", 0.08, true, {0.48, 0.39, 0.10, 0.05}, 90},
    {"four, one on a phone", 0.04, true, {0.10, 0.05, 0.07, 0.03}, 30},
    {"four, phone bridge", 0.30, false, {0.30, 0.38, 0.35, 0.18}, 180},
    {"levels 12 dB apart", 0.02, true, {0.01, 0.02, 0.02, 0.02}, 30},
    {"one speaker", 0.04, true, {0.03, 0.03, 0.03, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.01, 0.01, 0.02, 0.02}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.02, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.28, false},
    {"short: four", 0.03, true},
    {"short: four, noise 15 dB", 0.19, false},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.03, true},
};

// The twenty-third validation set (MeetingTestSet::twentyThirdValidationCases), made after the
// twenty-second had been run and run once, blind, with no rule changed since it was made. Two of its
// meetings missed the goal, each by reading a voice too many for one length: the four with one on a
// phone 5 of 4 at 60 s (12.0%), the four over a phone bridge 5 of 4 at 90 s (11.1%); both read
// right before and after. Every short exchange, and every other long meeting from 60 s on, was
// under 10% with the right count; at 30 s the three at levels 12 dB apart read 2 of 3 (20.8%). The
// ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentyThirdValidation*'.
const Expectation kTwentyThirdValidationExpected[] = {
    {"two men", 0.01, true, {0.03, 0.02, 0.01}, 30},
    {"two women", 0.02, true, {0.02, 0.03, 0.03}, 30},
    {"four, short turns", 0.04, true, {0.04, 0.03, 0.03, 0.02}, 30},
    {"four, noise 15 dB", 0.07, true, {0.05, 0.05, 0.07, 0.05}, 30},
    {"four, one on a phone", 0.04, true, {0.04, 0.13, 0.02, 0.03}, 90},
    {"four, phone bridge", 0.04, true, {0.06, 0.05, 0.12, 0.04}, 180},
    {"levels 12 dB apart", 0.02, true, {0.21, 0.03, 0.03, 0.03}, 60},
    {"one speaker", 0.05, true, {0.06, 0.05, 0.05, 0.05}, 30},
    {"mic and system mixed", 0.03, true, {0.01, 0.02, 0.03, 0.03}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.07, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.04, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.03, true},
    {"short: three, phone bridge", 0.01, true},
    {"short: four, one on a phone", 0.02, true},
};

// The twenty-fourth validation set (MeetingTestSet::twentyFourthValidationCases), made after the
// twenty-third had been run and before a meeting's first minutes gave back the frames of a voice that
// pays for nothing under its own Gaussian, and run once, blind, after that rule. One of its
// meetings missed the goal: the short exchange of two women and a man read 4 of 3 (21.9%). Every
// other short exchange, and every long meeting from 30 s on, was under 10% with the right count.
// The ceilings hold what that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentyFourthValidation*'.
const Expectation kTwentyFourthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.02, 0.01}, 30},
    {"two women", 0.02, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.03, true, {0.05, 0.03, 0.03, 0.03}, 30},
    {"four, noise 15 dB", 0.06, true, {0.10, 0.05, 0.06, 0.06}, 30},
    {"four, one on a phone", 0.03, true, {0.05, 0.02, 0.02, 0.03}, 30},
    {"four, phone bridge", 0.04, true, {0.05, 0.02, 0.03, 0.04}, 30},
    {"levels 12 dB apart", 0.03, true, {0.03, 0.02, 0.02, 0.02}, 30},
    {"one speaker", 0.04, true, {0.02, 0.04, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.01, 0.02, 0.02, 0.02}, 30},
    {"short: man and woman", 0.04, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.22, false},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.04, true},
    {"short: three, phone bridge", 0.03, true},
    {"short: four, one on a phone", 0.02, true},
};

// The twenty-fifth validation set (MeetingTestSet::twentyFifthValidationCases), made after the
// twenty-fourth had been run, and run once, blind, with no rule changed since it was made. Two of
// its meetings missed the goal: the short exchange of four in noise read 5 of 4 (21.8%), and the
// four in noise reached 11.4% at 180 s, its count right, most of it speech heard as none in the
// noise (8.8%). That meeting was under 10% at 60 and 90 s and as a whole (9.9%), but as a whole
// its speech heard as none and none heard as speech came to 8.8%, over the 8% the others are held
// to. Every other short exchange, and every other long meeting from 30 s on, was under 10% with the
// right count. The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_TwentyFifthValidation*'.
const Expectation kTwentyFifthValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.02, 0.02}, 30},
    {"two women", 0.02, true, {0.01, 0.01, 0.02}, 30},
    {"four, short turns", 0.04, true, {0.03, 0.04, 0.04, 0.06}, 30},
    {"four, noise 15 dB", 0.10, true, {0.07, 0.10, 0.09, 0.12}, 30, 0.09},
    {"four, one on a phone", 0.04, true, {0.03, 0.04, 0.04, 0.05}, 30},
    {"four, phone bridge", 0.05, true, {0.04, 0.04, 0.05, 0.08}, 30},
    {"levels 12 dB apart", 0.03, true, {0.06, 0.04, 0.03, 0.03}, 30},
    {"one speaker", 0.05, true, {0.04, 0.03, 0.03, 0.05}, 30},
    {"mic and system mixed", 0.03, true, {0.05, 0.03, 0.02, 0.03}, 30},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.04, true},
    {"short: two women", 0.03, true},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.02, true},
    {"short: four", 0.02, true},
    {"short: four, noise 15 dB", 0.22, false},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.02, true},
};

// The twenty-sixth validation set (MeetingTestSet::twentySixthValidationCases), made after the
// twenty-fifth had been run, and run once, blind, with no rule changed since the twenty-fifth was
// made. One of its meetings missed the goal: the four over a phone bridge read 3 of 4 at 60 s
// (12.7%), and 4 of 4 at 90 and 180 s and as a whole (4.2%). Every short exchange, and every other
// long meeting from 60 s on, was under 10% with the right count. The ceilings hold what that run
// reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentySixthValidation*'.
const Expectation kTwentySixthValidationExpected[] = {
    {"two men", 0.02, true, {0.02, 0.01, 0.02}, 30},
    {"two women", 0.01, true, {0.02, 0.02, 0.02}, 30},
    {"four, short turns", 0.03, true, {0.18, 0.05, 0.04, 0.03}, 60},
    {"four, noise 15 dB", 0.07, true, {0.09, 0.07, 0.07, 0.07}, 30},
    {"four, one on a phone", 0.03, true, {0.06, 0.04, 0.04, 0.04}, 30},
    {"four, phone bridge", 0.05, true, {0.08, 0.13, 0.06, 0.04}, 90},
    {"levels 12 dB apart", 0.03, true, {0.02, 0.04, 0.04, 0.03}, 30},
    {"one speaker", 0.04, true, {0.04, 0.04, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.03, true, {0.01, 0.03, 0.04, 0.03}, 30},
    {"short: man and woman", 0.07, true},
    {"short: two men", 0.05, true},
    {"short: two women", 0.01, true},
    {"short: three, mixed accents", 0.01, true},
    {"short: two women and a man", 0.03, true},
    {"short: four", 0.01, true},
    {"short: four, noise 15 dB", 0.03, true},
    {"short: three, phone bridge", 0.02, true},
    {"short: four, one on a phone", 0.01, true},
};

// The twenty-seventh validation set (MeetingTestSet::twentySeventhValidationCases), made after the
// twenty-sixth had been run, and run once, blind, with no rule changed since it was made. One of its
// meetings missed the goal: in the short exchange of four with one on a phone, the man in the room
// (about 7 s of speech) and the man on the phone read as one voice, 3 of 4 (16.1%). Every other
// short exchange was under 10% with the right count, and so was every long meeting from 60 s on
// (from 30 s on but for the noisy four's first half minute: 10.5%, 4 of 4). The ceilings hold what
// that run reached. Run it with --gtest_also_run_disabled_tests
// --gtest_filter='DISABLED_TwentySeventhValidation*'.
const Expectation kTwentySeventhValidationExpected[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"two women", 0.01, true, {0.01, 0.01, 0.01}, 30},
    {"four, short turns", 0.04, true, {0.05, 0.04, 0.05, 0.04}, 30},
    {"four, noise 15 dB", 0.06, true, {0.11, 0.08, 0.07, 0.07}, 30},
    {"four, one on a phone", 0.03, true, {0.02, 0.04, 0.03, 0.04}, 30},
    {"four, phone bridge", 0.04, true, {0.08, 0.05, 0.05, 0.05}, 30},
    {"levels 12 dB apart", 0.03, true, {0.04, 0.02, 0.03, 0.03}, 30},
    {"one speaker", 0.05, true, {0.04, 0.05, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.02, true, {0.02, 0.02, 0.02, 0.03}, 30},
    {"short: man and woman", 0.03, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.02, true},
    {"short: three, mixed accents", 0.03, true},
    {"short: two women and a man", 0.01, true},
    {"short: four", 0.04, true},
    {"short: four, noise 15 dB", 0.03, true},
    {"short: three, phone bridge", 0.06, true},
    {"short: four, one on a phone", 0.17, false},
};

// The twenty-eighth validation set (MeetingTestSet::twentyEighthValidationCases), made after the
// twenty-seventh had been run, with every turn at a pitch and pace of its own (its exchanges whole,
// its long meetings' first three minutes), run once, blind, with the engine as it stood. It reads
// as the varied halves do: the man and the woman, the two men, the three with mixed accents and
// the single speaker were right, but the two women read as three voices in their exchange and as
// five by the 180 s mark, and most exchanges and first minutes of three or four people found a
// voice or two too many. The ceilings hold what that run reached. Run it with
// --gtest_also_run_disabled_tests --gtest_filter='DISABLED_TwentyEighthValidation*'.
const Expectation kTwentyEighthValidationExpected[] = {
    {"two men", 0.01, true, {0.02, 0.02, 0.02}, 30},
    {"two women", 0.51, false, {0.23, 0.19, 0.27}, 0},
    {"four, short turns", 0.13, false, {0.18, 0.11, 0.17}, 0},
    {"four, noise 15 dB", 0.16, false, {0.35, 0.12, 0.11}, 0},
    {"four, one on a phone", 0.03, true, {0.01, 0.09, 0.04}, 90},
    {"four, phone bridge", 0.18, false, {0.34, 0.12, 0.18}, 90},
    {"levels 12 dB apart", 0.13, false, {0.02, 0.09, 0.15}, 0},
    {"one speaker", 0.04, true, {0.02, 0.03, 0.04}, 30},
    {"mic and system mixed", 0.16, false, {0.02, 0.19, 0.13}, 0},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.03, true},
    {"short: two women", 0.26, false},
    {"short: three, mixed accents", 0.02, true},
    {"short: two women and a man", 0.13, false},
    {"short: four", 0.09, false},
    {"short: four, noise 15 dB", 0.25, false},
    {"short: three, phone bridge", 0.39, false},
    {"short: four, one on a phone", 0.15, false},
};

// Both halves again with every turn spoken at a pitch and pace of its own (MeetingTestSet::varied):
// the short exchanges whole, and the long meetings' first three minutes (the row "all" is the 180 s
// mark). The goal is the same as on the steady sets: every exchange, and every first minute from
// 60 s on, under 10% with the right count. The engine does not reach it yet: a voice that speaks
// one turn higher and the next lower is read as two voices, most of all a woman's, whose cepstra
// move with her pitch (her harmonics are far enough apart for the low mel bands to see them, and
// the synthesizer raises its formants a few per cent with the pitch). Two women in a short exchange
// read as three and five voices, and the first minutes of most meetings find a voice or two too
// many. The ceilings hold what the engine reaches now, so that no change makes a row worse.
const Expectation kVariedExpected[] = {
    {"two men", 0.02, true, {0.04, 0.15, 0.02}, 90},
    {"two women", 0.47, false, {0.01, 0.36, 0.44}, 0},
    {"four, short turns", 0.21, false, {0.15, 0.25, 0.40}, 0},
    {"four, noise 15 dB", 0.21, false, {0.46, 0.38, 0.47}, 0},
    {"four, one on a phone", 0.23, false, {0.13, 0.17, 0.14}, 0},
    {"four, phone bridge", 0.26, false, {0.18, 0.44, 0.42}, 0},
    {"levels 12 dB apart", 0.13, false, {0.01, 0.27, 0.14}, 0},
    {"one speaker", 0.33, false, {0.04, 0.04, 0.04}, 30},
    {"mic and system mixed", 0.15, false, {0.03, 0.14, 0.31}, 0},
    {"short: man and woman", 0.02, true},
    {"short: two men", 0.04, true},
    {"short: two women", 0.46, false},
    {"short: three, mixed accents", 0.14, false},
    {"short: two women and a man", 0.29, false},
    {"short: four", 0.35, false},
    {"short: four, noise 15 dB", 0.31, true},
    {"short: three, phone bridge", 0.16, false},
    {"short: four, one on a phone", 0.12, true},
};

// Every validation set is scored against its own table.
struct ValidationCase {
    MeetingCase meeting;
    std::span<const Expectation> expected;
};

void PrintTo(const ValidationCase& c, std::ostream* out)
{
    PrintTo(c.meeting, out);
}

std::vector<ValidationCase> scoredAgainst(const std::vector<MeetingCase>& meetings, std::span<const Expectation> expected)
{
    std::vector<ValidationCase> cases;
    for (const MeetingCase& meeting : meetings)
        cases.push_back({meeting, expected});
    return cases;
}

std::string validationName(const ::testing::TestParamInfo<ValidationCase>& info)
{
    return caseName({info.param.meeting, info.index});
}

class DiarizationValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(DiarizationValidationTest, ScoresWithinItsBound)
{
    scoreAgainst(GetParam().meeting, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Validation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(joined(MeetingTestSet::validationCases(), MeetingTestSet::shortValidationCases()),
                                                           kValidationExpected)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SecondValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::secondValidationCases(), kSecondValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_ThirdValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::thirdValidationCases(), kThirdValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_FourthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::fourthValidationCases(), kFourthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_FifthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::fifthValidationCases(), kFifthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SixthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::sixthValidationCases(), kSixthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SeventhValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::seventhValidationCases(), kSeventhValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_EighthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::eighthValidationCases(), kEighthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_NinthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::ninthValidationCases(), kNinthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::tenthValidationCases(), kTenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_EleventhValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::eleventhValidationCases(), kEleventhValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwelfthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twelfthValidationCases(), kTwelfthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_ThirteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::thirteenthValidationCases(), kThirteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_FourteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::fourteenthValidationCases(), kFourteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_FifteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::fifteenthValidationCases(), kFifteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SixteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::sixteenthValidationCases(), kSixteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_SeventeenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::seventeenthValidationCases(), kSeventeenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_EighteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::eighteenthValidationCases(), kEighteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_NineteenthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::nineteenthValidationCases(), kNineteenthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentiethValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentiethValidationCases(), kTwentiethValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentyFirstValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentyFirstValidationCases(), kTwentyFirstValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentySecondValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentySecondValidationCases(), kTwentySecondValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentyThirdValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentyThirdValidationCases(), kTwentyThirdValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentyFourthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentyFourthValidationCases(), kTwentyFourthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentyFifthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentyFifthValidationCases(), kTwentyFifthValidationExpected)), validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentySixthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentySixthValidationCases(), kTwentySixthValidationExpected)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentySeventhValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentySeventhValidationCases(), kTwentySeventhValidationExpected)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(DISABLED_TwentyEighthValidation, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::twentyEighthValidationCases(), kTwentyEighthValidationExpected)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(VariedPitchAndPace, DiarizationValidationTest,
                         ::testing::ValuesIn(scoredAgainst(MeetingTestSet::varied(joined(MeetingTestSet::cases(), MeetingTestSet::shortCases())),
                                                           kVariedExpected)),
                         validationName);

// Meetings of validation sets long looked at, each of which a later rule mended; they run with
// the test set and hold what the engine reaches now. Of the second set: the four in short turns
// and the four with one on a phone, whose second or third minute missed a voice until the labelling
// with one voice more was weighed per frame of speech there, and the single speaker, whose whole
// meeting found two until voices that do not pay were joined at the full BIC weight too.
const Expectation kSecondValidationMended[] = {
    {"four, short turns", 0.05, true, {0.17, 0.04, 0.04, 0.04}, 60},
    {"four, one on a phone", 0.04, true, {0.17, 0.04, 0.21, 0.03}, 180},
    {"one speaker", 0.04, true, {0.06, 0.03, 0.04, 0.04}, 30},
};

// Of the eighth set: the three voices at levels 12 dB apart, just past 200 s of speech, lost the
// quiet voice at the full BIC weight until the turns' count kept its floor there; the four in
// short turns found a fifth voice until voices that do not pay were joined at that weight.
const Expectation kEighthValidationMended[] = {
    {"four, short turns", 0.04, true, {0.37, 0.06, 0.06, 0.05}, 60},
    {"levels 12 dB apart", 0.01, true, {0.01, 0.01, 0.01, 0.01}, 30},
};

// Of the first set: the exchange of a man and a woman, and of the twelfth: the two men, whose
// exchange and first minute read a voice too many (10.2%, 3 of 2, and 10.8% at 60 s, 3 of 2) until
// voices were joined in short exchanges and first minutes where the joining clearly pays.
// Of the first set also the four with one on a phone, and of the thirteenth the four in noise,
// whose whole meetings kept a fifth voice of under 10 s from the last labelling (3.9% and 7.9%,
// 5 of 4) until a speaker's least speech held after it in long meetings too.
const Expectation kFirstValidationMended[] = {
    {"short: man and woman", 0.02, true},
    {"four, one on a phone", 0.04, true, {0.18, 0.08, 0.06, 0.04}, 60},
};
// Of the tenth set: the four in noise, whose whole meeting kept one voice as two of at least 10 s
// each (8.3%, 5 of 4) until voices were joined under their own Gaussians in long meetings; and the
// exchange of four (17.6%, 3 of 4), of the thirteenth the exchange of two women and a man (19.7%,
// 4 of 3), and of the fifteenth the single speaker, whose first minute read two voices (44.3%),
// until the labelling starts were weighed under the shared covariance too.
const Expectation kTenthValidationMended[] = {
    {"four, noise 15 dB", 0.07, true, {0.10, 0.08, 0.05, 0.07}, 30},
    {"short: four", 0.06, true},
};
const Expectation kTwelfthValidationMended[] = {
    {"two men", 0.01, true, {0.01, 0.01, 0.01}, 30},
};
const Expectation kThirteenthValidationMended[] = {
    {"four, noise 15 dB", 0.07, true, {0.08, 0.08, 0.08, 0.08}, 30},
    {"short: two women and a man", 0.03, true},
};
const Expectation kFifteenthValidationMended[] = {
    {"one speaker", 0.05, true, {0.06, 0.07, 0.06, 0.05}, 30},
};
// Of the nineteenth set: the three voices at levels 12 dB apart, whose last labelling split the
// quiet voice in two at 180 s (16.6%, 4 of 3) until voices were joined under their own Gaussians
// in a meeting's first minutes too. At 60 s, on fewer turns, it still reads 4 of 3.
const Expectation kNineteenthValidationMended[] = {
    {"levels 12 dB apart", 0.03, true, {0.04, 0.18, 0.03, 0.04}, 90},
};
// Of the twentieth set: the three voices at levels 12 dB apart, whose first minute missed the
// quiet voice (5.0%, 2 of 3) until a voice's cut on the finer cepstra was also weighed under each
// part's own Gaussian; and the four through a phone bridge, whose two men read as one at 180 s
// (26.6%, 3 of 4) until the turns' count over many turns took every eigenvalue above a floor.
const Expectation kTwentiethValidationMended[] = {
    {"levels 12 dB apart", 0.02, true, {0.01, 0.10, 0.01, 0.01}, 30},
    {"four, phone bridge", 0.05, true, {0.19, 0.24, 0.07, 0.07}, 90},
};

// Of the fifth set: the three voices at levels 12 dB apart, and of the sixth: the microphone and
// system audio mixed, whose 90 s read a voice too many (14.0% and 14.1%, 4 of 3) until the voices
// of a meeting's second and third minute were modelled on the finer cepstra too. Of the sixth also
// the exchange of four with one on a phone, which missed a voice (10.1%, 3 of 4) until a voice's
// cut along its turns was found and weighed on the finer cepstra.
const Expectation kFifthValidationMended[] = {
    {"levels 12 dB apart", 0.02, true, {0.10, 0.03, 0.02, 0.02}, 60},
};
const Expectation kSixthValidationMended[] = {
    {"mic and system mixed", 0.03, true, {0.01, 0.02, 0.01, 0.03}, 30},
    {"short: four, one on a phone", 0.03, true},
};

// The meetings of a set that its mended table names, each scored against that table.
std::vector<ValidationCase> mendedOf(const std::vector<MeetingCase>& meetings, std::span<const Expectation> mended)
{
    std::vector<MeetingCase> kept;
    for (const MeetingCase& meeting : meetings)
        if (std::any_of(mended.begin(), mended.end(), [&](const Expectation& e) { return meeting.name == e.name; }))
            kept.push_back(meeting);
    return scoredAgainst(kept, mended);
}

INSTANTIATE_TEST_SUITE_P(SecondValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::secondValidationCases(), kSecondValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(EighthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::eighthValidationCases(), kEighthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(FirstValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(joined(MeetingTestSet::validationCases(), MeetingTestSet::shortValidationCases()), kFirstValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(TwelfthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::twelfthValidationCases(), kTwelfthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(TenthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::tenthValidationCases(), kTenthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(FifthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::fifthValidationCases(), kFifthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(NineteenthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::nineteenthValidationCases(), kNineteenthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(TwentiethValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::twentiethValidationCases(), kTwentiethValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(SixthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::sixthValidationCases(), kSixthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(ThirteenthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::thirteenthValidationCases(), kThirteenthValidationMended)),
                         validationName);
INSTANTIATE_TEST_SUITE_P(FifteenthValidationMended, DiarizationValidationTest,
                         ::testing::ValuesIn(mendedOf(MeetingTestSet::fifteenthValidationCases(), kFifteenthValidationMended)),
                         validationName);

}  // namespace
