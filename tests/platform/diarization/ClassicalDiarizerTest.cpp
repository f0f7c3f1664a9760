/*
 * Checks ClassicalDiarizer against dialogues made from synthetic speech, scoring each result with
 * diarizationErrorRate at 16 kHz. SetUpTestSuite builds five shared dialogues once, and SetUp
 * fails every fixture test if any of them is missing. Each test makes engines through engine() or
 * ClassicalDiarizer::create over an empty temporary folder. The tests compare incremental passes
 * (diarize on a growing buffer, or diarizeMore on pieces) with one fresh pass over the whole
 * recording. Other tests feed silent or non-finite audio and expect no segments, and feed noise
 * turns that only the finer cepstra can tell apart.
 */
#include "SpeechDialogue.h"
#include "platform/diarization/ClassicalDiarizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

const TestVoice kLow{"en-us", 35, 150};
const TestVoice kHigh{"en-us+f3", 70, 150};
const TestVoice kThird{"en-us+m7", 55, 170};

// Turns of about 2 to 10 seconds.
const QStringList kSentences = {
    "Good morning, everyone.",
    "Thanks for joining. Let us start with the budget review for the next quarter, since that decides most of what follows.",
    "Sounds good to me.",
    "The numbers look better than we expected, but marketing still needs more time before they can commit.",
    "How much more time?",
    "Probably two weeks. They are waiting on the survey results and on the new price list from the supplier.",
    "That works.",
    "I will update the plan and send it around tomorrow morning, so everybody can add their comments before Friday.",
    "Can we also talk about hiring?",
    "Yes, we have two open positions in the support team and one in engineering, and the interviews start next week.",
    "Who runs the interviews?",
    "Maria and I will do the first round, and the team leads will join for the second one.",
    "Perfect, thank you.",
    "One more thing: the office will be closed on Monday because of the building maintenance.",
    "Noted.",
    "Then let us wrap up here and meet again on Thursday at the same time.",
};
const std::vector<double> kPauses = {0.4, 0.7, 0.3, 0.9, 0.5};

// The configuration's only given field is the folder's path, which create treats as the model
// folder; an existing empty folder is enough, as the create test below shows.
ClassicalDiarizer::Configuration configurationIn(const QTemporaryDir& dir)
{
    return {dir.path().toStdString()};
}

class ClassicalDiarizerTest : public ::testing::Test {
protected:
    // The dialogues are made once for the suite and shared by every test. make returns an empty
    // optional when it cannot make one, and SetUp then stops each test.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        SpeechDialogue maker(s_folder->path());
        s_two = maker.make({kLow, kHigh}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, kSentences, kPauses);
        // No voice follows itself in this order, so every turn boundary is also a speaker change.
        s_three = maker.make({kLow, kHigh, kThird}, {0, 1, 2, 0, 2, 1, 0, 1, 2, 1, 0, 2, 0, 1, 2, 1}, kSentences, kPauses);
        s_one = maker.make({kThird}, {0, 0, 0, 0, 0, 0}, kSentences, kPauses);
        s_twoLow = maker.make({kLow, kThird}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, kSentences, kPauses);
        // Nearly three minutes, the length at which the first clustering stage starts merging.
        std::vector<int> order;
        // The candidate (i + i / 3) % 3 steps by one inside each group of three and by two at each
        // group's start, giving 0, 1, 2, then 1, 2, 0, then 2, 0, 1, so consecutive turns never
        // share a voice.
        for (int i = 0; i < 40; ++i)
            order.push_back((i + i / 3) % 3 == (order.empty() ? -1 : order.back()) ? (i + i / 3 + 1) % 3 : (i + i / 3) % 3);
        QStringList rotated = kSentences;
        // The long dialogue starts from kSentences[5], so its sentences line up with its turns
        // differently from the other dialogues.
        std::rotate(rotated.begin(), rotated.begin() + 5, rotated.end());
        s_threeLong = maker.make({kLow, kHigh, kThird}, order, rotated, {0.3, 0.6, 0.4, 0.8});
    }
    // This deletes the temporary folder only; the dialogues' samples stay in the static optionals.
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_two && s_three && s_one && s_twoLow && s_threeLong) << "espeak-ng and sox are needed to make the test speech";
        ASSERT_TRUE(m_models.isValid());
    }

    // Each call returns a new engine with no cached audio, which is what the tests compare
    // incremental engines against.
    std::shared_ptr<ClassicalDiarizer> engine() { return ClassicalDiarizer::create(configurationIn(m_models)); }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::optional<Dialogue> s_two, s_three, s_one, s_twoLow, s_threeLong;
    // The folder is fresh and empty for each test and serves as the model folder.
    QTemporaryDir m_models;
};

// Returns -1 when the segment holds anything but a single speaker number, such as a list, so
// expectWellFormed rejects such segments.
int speakerOf(const DiarizationSegment& s)
{
    const int* n = std::get_if<int>(&s.speakers);
    return n ? *n : -1;
}

// Segments must be in time order, non-overlapping, non-empty, finite, labelled and within the
// audio. The 1e-4 s slack absorbs float rounding of the duration; for example, 48000 samples give
// a limit of 3.0 s.
void expectWellFormed(const std::vector<DiarizationSegment>& segments, std::size_t sampleCount)
{
    float previousEnd = 0;
    for (const auto& s : segments) {
        EXPECT_TRUE(std::isfinite(s.start) && std::isfinite(s.end));
        EXPECT_GE(s.start, previousEnd);
        EXPECT_LT(s.start, s.end);
        EXPECT_LE(s.end, float(double(sampleCount) / 16000.0) + 1e-4f);
        EXPECT_GE(speakerOf(s), 0);
        previousEnd = s.end;
    }
}

TEST_F(ClassicalDiarizerTest, FindsTheSpeakersOfDialoguesWithFewErrors)
{
    struct Case {
        const char* name;
        const Dialogue& dialogue;
    };
    // Case holds a reference, and each dialogue lives in the fixture's static optionals for the
    // whole loop.
    for (const Case& c : {Case{"two speakers", *s_two}, Case{"three speakers", *s_three}, Case{"one speaker", *s_one},
                          Case{"two low voices", *s_twoLow}, Case{"three speakers, long", *s_threeLong}}) {
        SCOPED_TRACE(c.name);
        const auto segments = engine()->diarize(c.dialogue.samples);
        expectWellFormed(segments, c.dialogue.samples.size());
        // The duration is the sample count at 16 kHz, so the scoring grid covers the whole buffer.
        const DerResult r = diarizationErrorRate(c.dialogue.turns, segments, double(c.dialogue.samples.size()) / 16000.0);
        std::fprintf(stderr, "%s: DER %.2f%% (missed %.2f%%, false alarm %.2f%%, confusion %.2f%%), %d speakers\n", c.name, 100 * r.der,
                    100 * r.missed, 100 * r.falseAlarm, 100 * r.confusion, r.hypothesisSpeakers);
        EXPECT_LT(r.der, 0.10);
        EXPECT_EQ(r.hypothesisSpeakers, c.dialogue.speakerCount);
        // Speakers are numbered from 0 in order of first appearance.
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(speakerOf(segments.front()), 0);
    }
}

TEST_F(ClassicalDiarizerTest, GrowingBufferGivesTheSameResultAsOnePass)
{
    const std::vector<float>& all = s_threeLong->samples;
    auto incremental = engine();
    std::vector<DiarizationSegment> last;
    // Passes over a buffer that grows as it does during a meeting, at uneven lengths.
    for (std::size_t n = 32000; n < all.size(); n += 177777) {
        last = incremental->diarize(std::span(all).first(n));
        EXPECT_EQ(incremental->cachedSampleCount(), n);
    }
    last = incremental->diarize(all);
    const auto fresh = engine()->diarize(all);
    EXPECT_LT(diarizationErrorRate(s_threeLong->turns, last, double(all.size()) / 16000.0).der, 0.10);
    // The incremental result must match a fresh pass segment for segment, not just score as well.
    ASSERT_EQ(last.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_FLOAT_EQ(last[i].start, fresh[i].start);
        EXPECT_FLOAT_EQ(last[i].end, fresh[i].end);
        EXPECT_EQ(speakerOf(last[i]), speakerOf(fresh[i]));
    }

    // A buffer that no longer starts with the audio seen before (a new meeting, or a shorter
    // array) is diarized from scratch, not from the stale cache.
    const std::vector<float>& other = s_two->samples;
    // s_two does not begin with the cached audio, so the cache must be dropped and the result must
    // equal a fresh pass.
    const auto afterSwitch = incremental->diarize(other);
    const auto otherFresh = engine()->diarize(other);
    ASSERT_EQ(afterSwitch.size(), otherFresh.size());
    for (std::size_t i = 0; i < otherFresh.size(); ++i)
        EXPECT_FLOAT_EQ(afterSwitch[i].start, otherFresh[i].start);
    // Same length, different content in the middle.
    std::vector<float> edited = other;
    // 300 samples set to 0.25 at a third of the way in give a buffer of the cached length whose
    // prefix differs. A check on length alone would not catch it.
    for (std::size_t i = edited.size() / 3; i < edited.size() / 3 + 300; ++i)
        edited[i] = 0.25f;
    incremental->diarize(edited);
    EXPECT_EQ(incremental->cachedSampleCount(), edited.size());
    const auto editedFresh = engine()->diarize(edited);
    const auto editedAgain = incremental->diarize(edited);
    // Only the segment counts are compared here.
    ASSERT_EQ(editedAgain.size(), editedFresh.size());
}

TEST_F(ClassicalDiarizerTest, AudioHandedOverInPiecesGivesTheSameResultAsOnePass)
{
    // As during a meeting: each pass gets only the audio that arrived since the last one, in
    // buffers of uneven sizes, and the engine keeps no copy of what it has analysed. The finer
    // cepstra are kept for the whole meeting, or for its first 90 s only, given up mid-way.
    const std::vector<float>& all = s_threeLong->samples;
    ClassicalDiarizer::Parameters fineForAMinuteAndAHalf;
    // 9000 frames stand for the 90 s named above, so the fine cepstra are dropped part way through
    // the long dialogue.
    fineForAMinuteAndAHalf.fineCepstraMostFrames = 9000;
    for (const ClassicalDiarizer::Parameters& parameters : {ClassicalDiarizer::Parameters(), fineForAMinuteAndAHalf}) {
        SCOPED_TRACE(parameters.fineCepstraMostFrames);
        auto incremental = ClassicalDiarizer::create(configurationIn(m_models), parameters);
        std::vector<DiarizationSegment> last;
        std::size_t given = 0;
        bool restart = true;
        for (std::size_t pass = 0; given < all.size(); ++pass) {
            std::vector<std::span<const float>> pieces;
            // Each pass hands over 30 s plus 1237 samples more than the pass before: pass 0 ends
            // at 480000 and pass 1 at 961237. The last pass is clipped to the recording.
            const std::size_t passEnd = std::min(all.size(), given + 480000 + 1237 * pass);
            // Piece sizes run 511, 3578, 5101, and so on. They are never 0, because of the + 1, so
            // the loop always advances; the last piece is clipped to passEnd.
            for (std::size_t size = 511; given < passEnd; size = size * 7 % 9973 + 1) {
                const std::size_t n = std::min(size, passEnd - given);
                pieces.push_back(std::span(all).subspan(given, n));
                given += n;
            }
            // Only the first call restarts; every later call must extend the same recording.
            last = incremental->diarizeMore(pieces, restart);
            restart = false;
            EXPECT_EQ(incremental->cachedSampleCount(), given);
        }
        const auto fresh = ClassicalDiarizer::create(configurationIn(m_models), parameters)->diarize(all);
        ASSERT_EQ(last.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            // Exact equality, unlike EXPECT_FLOAT_EQ above, because pieces must give bit-identical
            // timings.
            EXPECT_EQ(last[i].start, fresh[i].start);
            EXPECT_EQ(last[i].end, fresh[i].end);
            EXPECT_EQ(speakerOf(last[i]), speakerOf(fresh[i]));
        }
    }
    auto incremental = engine();

    // A restart begins a new recording; release forgets everything.
    const std::span<const float> other(s_two->samples);
    // A restart with a single piece must behave like a fresh diarize of that buffer.
    const auto restarted = incremental->diarizeMore(std::vector{other}, true);
    const auto otherFresh = engine()->diarize(other);
    ASSERT_EQ(restarted.size(), otherFresh.size());
    for (std::size_t i = 0; i < otherFresh.size(); ++i)
        EXPECT_EQ(restarted[i].start, otherFresh[i].start);
    incremental->release();
    EXPECT_EQ(incremental->cachedSampleCount(), 0u);
    // A whole-buffer call after incremental ones starts from scratch rather than trusting a cache
    // it cannot check.
    const auto afterRelease = incremental->diarize(other);
    ASSERT_EQ(afterRelease.size(), otherFresh.size());
}

TEST_F(ClassicalDiarizerTest, QuietOrBrokenAudioGivesNoSpeakersAndNeverFails)
{
    // Three seconds of silence with one 30 ms click at 1 s (480 samples alternating ±0.8 at 16
    // kHz).
    std::vector<float> burst(48000, 0.0f);
    for (std::size_t i = 16000; i < 16000 + 480; ++i)  // 30 ms click
        burst[i] = (i % 2 ? 0.8f : -0.8f);
    std::vector<float> faint(48000);
    for (std::size_t i = 0; i < faint.size(); ++i)  // far below any speech level
        faint[i] = 1e-5f * float(std::sin(double(i) * 0.3));
    struct Case {
        const char* name;
        std::vector<float> samples;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than one frame", std::vector<float>(511, 0.3f)},
        {"all zero", std::vector<float>(160000, 0.0f)},
        {"all NaN", std::vector<float>(64000, nan)},
        {"all infinite", std::vector<float>(64000, inf)},
        {"alternating infinities", [&] { std::vector<float> v(64000); for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? inf : -inf; return v; }()},
        {"single short burst", burst},
        {"faint hum", faint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DiarizationSegment> segments;
        // Each case gets a new engine, so no case's cache affects the next.
        EXPECT_NO_THROW(segments = engine()->diarize(c.samples));
        EXPECT_TRUE(segments.empty());
    }
}

TEST_F(ClassicalDiarizerTest, GlitchesInsideSpeechDoNotSpoilTheResult)
{
    std::vector<float> samples = s_two->samples;
    // Non-finite and absurdly large samples inside the first pause.
    const std::size_t pause = std::size_t(s_two->turns[0].end * 16000.0) + 800;
    samples[pause] = std::numeric_limits<float>::quiet_NaN();
    samples[pause + 1] = std::numeric_limits<float>::infinity();
    samples[pause + 2] = -std::numeric_limits<float>::max();
    const auto segments = engine()->diarize(samples);
    expectWellFormed(segments, samples.size());
    const DerResult r = diarizationErrorRate(s_two->turns, segments, double(samples.size()) / 16000.0);
    EXPECT_LT(r.der, 0.10);
    EXPECT_EQ(r.hypothesisSpeakers, 2);
}

// Windows one sample either side of 32000 must both produce segments, all labelled speaker 0.
TEST_F(ClassicalDiarizerTest, TwoSecondsOfSpeechAtTheBoundaryAreDiarized)
{
    // The service's smallest pass is 32000 samples; one sample either way must work alike.
    const std::vector<float>& speech = s_one->samples;
    // The window starts at the first turn's start, so it holds speech rather than the opening
    // pause.
    const std::size_t start = std::size_t(s_one->turns[0].start * 16000.0);
    for (std::size_t n : {std::size_t(31999), std::size_t(32000)}) {
        SCOPED_TRACE(n);
        const auto segments = engine()->diarize(std::span(speech).subspan(start, n));
        // The bound is the window length n, because segment times are relative to the span passed
        // in.
        expectWellFormed(segments, n);
        ASSERT_FALSE(segments.empty());
        for (const auto& s : segments)
            EXPECT_EQ(speakerOf(s), 0);
    }
}

// Two voices whose envelopes differ only in detail finer than the twelfth cepstrum (the same
// noise source, no pitch), in turns of three seconds over a minute and a half of speech.
TEST(ClassicalDiarizerFineCepstraTest, VoicesApartOnlyInTheEnvelopesFineDetailAreToldApartFromAMinuteOfSpeech)
{
    constexpr double rate = 16000, turnSeconds = 3, pauseSeconds = 0.5;
    constexpr double kDepth = 1.0;
    std::vector<float> samples;
    std::vector<SpeakerTurn> turns;
    // Thirty turns, each 0.5 s of silence followed by 3 s of noise, make 105 s in all.
    for (int t = 0; t < 30; ++t) {
        samples.resize(samples.size() + std::size_t(pauseSeconds * rate), 0.0f);
        const double start = double(samples.size()) / rate;
        // The two voices differ only in the sign of the ripple depth: odd turns get -kDepth and
        // speaker 1. Each turn uses its own seed, t + 1, so no two turns share noise.
        const auto turn = noiseWithEnvelopeRipple(15, t % 2 ? -kDepth : kDepth, std::size_t(turnSeconds * rate), unsigned(t + 1));
        samples.insert(samples.end(), turn.begin(), turn.end());
        turns.push_back({t % 2, start, start + turnSeconds});
    }
    const double seconds = double(samples.size()) / rate;
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());

    const auto segments = ClassicalDiarizer::create(configurationIn(models))->diarize(samples);
    const DerResult r = diarizationErrorRate(turns, segments, seconds);
    EXPECT_EQ(r.hypothesisSpeakers, 2);
    EXPECT_LT(r.der, 0.05);

    // Without the finer cepstra the two are one voice: it is they that part them.
    ClassicalDiarizer::Parameters coarse;
    // Setting this to 0 runs the engine without the finer cepstra, which is what the second half
    // of the test needs.
    coarse.fineCepstraLeastSpeechFrames = 0;
    const auto coarseSegments = ClassicalDiarizer::create(configurationIn(models), coarse)->diarize(samples);
    EXPECT_EQ(diarizationErrorRate(turns, coarseSegments, seconds).hypothesisSpeakers, 1);
}

TEST(ClassicalDiarizerCreateTest, FailsWithADescriptionWhenTheModelFolderIsMissing)
{
    QTemporaryDir dir;
    const std::string missing = dir.path().toStdString() + "/not-there";
    // create must throw DiarizationEngineError for a missing folder, and its message must contain
    // that path. Any other exception type propagates and fails the test.
    try {
        ClassicalDiarizer::create({missing});
        FAIL() << "created an engine without its folder";
    } catch (const DiarizationEngineError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    }
    // An empty path also throws, while an existing empty folder yields an engine.
    EXPECT_THROW(ClassicalDiarizer::create({""}), DiarizationEngineError);
    EXPECT_NE(ClassicalDiarizer::create({dir.path().toStdString()}), nullptr);
}

}  // namespace
