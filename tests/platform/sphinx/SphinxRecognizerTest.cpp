/*
 * Runs the PocketSphinx recognizer against synthetic speech. Once per suite the fixture builds
 * three espeak-ng sentences and a JSGF grammar that accepts exactly those sentences. Each test
 * prepares a recognizer with the en-US model and that grammar, feeds 16 kHz 16-bit samples in
 * 4096-sample buffers tagged with their position on the stream time line, ends the input, and
 * collects results until finished(). The tests check exact text, times within 0.3 s (shifted by
 * the start position), speech at the very first sample, faint noise before speech, alignment
 * against the 10 ms frame grid, noise alone, empty input, a missing model or library, prompt
 * destruction, and a jump in the time line.
 */
#include "platform/sphinx/SphinxRecognizer.h"

#include "HiddenLibraries.h"
#include "TestSpeech.h"
#include "platform/lazyload/LazyLibraryGroups.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Both the suite's speech and its grammar come from this list, so each final result must equal one
// entry exactly.
const QStringList kSentences{
    QStringLiteral("the budget review starts next week"),
    QStringLiteral("please send the meeting notes to everyone"),
    QStringLiteral("we will ship the new version on friday"),
};

// Everything one recognition run emitted. `finished` shows whether finished() arrived before the
// wait ran out.
struct Recognition {
    QList<SphinxResult> partials;
    QList<SphinxResult> finals;
    QStringList failures;
    bool finished = false;
};

class SphinxRecognizerTest : public ::testing::Test {
protected:
    // The speech is synthesized once and shared by every test. It is kept behind raw pointers
    // because the static members outlive any single test, and TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        auto made = makeTestSpeech(s_dir->path(), kSentences);
        ASSERT_TRUE(made) << "espeak-ng/sox failed";
        s_speech = new TestSpeech(std::move(*made));
        // An empty path here means the grammar could not be written.
        s_grammar = writeGrammar(s_dir->path(), kSentences);
    }
    static void TearDownTestSuite()
    {
        delete s_speech;
        delete s_dir;
    }

    // Feeds the samples in capture-sized buffers starting at `startSample`, ends the input and
    // collects everything up to finished().
    static Recognition recognise(SphinxRecognizer& recognizer, const std::vector<std::int16_t>& samples,
                         std::int64_t startSample = 0)
    {
        Recognition run;
        QObject::connect(&recognizer, &SphinxRecognizer::resultReady, [&](const SphinxResult& r) {
            (r.isFinal ? run.finals : run.partials).append(r);
        });
        QObject::connect(&recognizer, &SphinxRecognizer::failed, [&](const QString& d) { run.failures << d; });
        QObject::connect(&recognizer, &SphinxRecognizer::finished, [&] { run.finished = true; });
        // For example, 10000 samples go in as 4096, 4096 and 1808 samples at positions start+0,
        // start+4096 and start+8192.
        for (std::size_t offset = 0; offset < samples.size(); offset += 4096) {
            const auto end = std::min(samples.size(), offset + 4096);
            recognizer.feed({samples.begin() + offset, samples.begin() + end}, startSample + std::int64_t(offset));
        }
        recognizer.endInput();
        // Waits up to 120 s. The run comes back either way, and callers check `finished`
        // themselves.
        waitUntil([&] { return run.finished; }, 120000);
        return run;
    }

    // True only when prepared() arrives within 30 s with an empty first argument. A non-empty
    // string is the error text (see MissingModelFailsToPrepare).
    static bool prepare(SphinxRecognizer& recognizer, const QString& grammar)
    {
        QSignalSpy prepared(&recognizer, &SphinxRecognizer::prepared);
        recognizer.prepare({SphinxModel::forLocale(QStringLiteral("en-US")), grammar});
        return prepared.wait(30000) && prepared.first().first().toString().isEmpty();
    }

    // Drops finals with empty text, such as an utterance opened by noise that held no words.
    static QList<SphinxResult> spoken(const QList<SphinxResult>& finals)
    {
        QList<SphinxResult> out;
        for (const auto& r : finals)
            if (!r.text.isEmpty())
                out << r;
        return out;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline TestSpeech* s_speech = nullptr;
    static inline QString s_grammar;
};

}  // namespace

TEST_F(SphinxRecognizerTest, SentencesGiveExactTextAndTimesOnTheStreamTimeLine)
{
    // A stream that starts 10 s into the time line (as after earlier buffers) moves every time.
    for (const std::int64_t start : {std::int64_t(0), std::int64_t(10 * 16000)}) {
        SphinxRecognizer recognizer;
        ASSERT_TRUE(prepare(recognizer, s_grammar));
        const Recognition run = recognise(recognizer, s_speech->samples, start);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.failures.isEmpty());

        const auto finals = spoken(run.finals);
        ASSERT_EQ(finals.size(), kSentences.size());
        // 160000 / 16000 = 10.0 s, added to every expected time.
        const double shift = double(start) / 16000.0;
        for (int i = 0; i < finals.size(); ++i) {
            SCOPED_TRACE(kSentences[i].toStdString());
            EXPECT_EQ(finals[i].text, kSentences[i]);
            EXPECT_NEAR(finals[i].startTime, s_speech->sentences[i].startTime + shift, 0.3);
            EXPECT_NEAR(finals[i].endTime, s_speech->sentences[i].endTime + shift, 0.3);
            // One word per space-separated token, and the first word begins exactly where the
            // sentence does.
            ASSERT_EQ(finals[i].words.size(), kSentences[i].split(QLatin1Char(' ')).size());
            EXPECT_EQ(finals[i].words.first().startTime, finals[i].startTime);
            EXPECT_GE(finals[i].confidence, 0.0);
            EXPECT_LE(finals[i].confidence, 1.0);
        }
        // Partial hypotheses come while the sentences are heard.
        EXPECT_FALSE(run.partials.isEmpty());
    }
}

TEST_F(SphinxRecognizerTest, SpeechFromTheFirstSampleOfAFreshDecoderIsHeard)
{
    // Someone who talks the moment a meeting starts: no quiet lead for the decoder to settle on.
    QTemporaryDir dir;
    // No lead at all (0.0 s) and a 1 s gap after the sentence, so speech begins at sample 0.
    auto speech = makeTestSpeech(dir.path(), {kSentences[0]}, 0.0, 1.0);
    ASSERT_TRUE(speech) << "espeak-ng/sox failed";
    SphinxRecognizer recognizer;
    ASSERT_TRUE(prepare(recognizer, s_grammar));
    const auto finals = spoken(recognise(recognizer, speech->samples).finals);
    ASSERT_EQ(finals.size(), 1);
    EXPECT_EQ(finals[0].text, kSentences[0]);
    EXPECT_NEAR(finals[0].startTime, speech->sentences[0].startTime, 0.3);
}

TEST_F(SphinxRecognizerTest, AFaintNoiseFloorBeforeASentenceDoesNotHideIt)
{
    // A quiet room's noise a step or a few above digital silence sets off the voice detector as
    // the stream starts; the utterance it opens holds no words and must leave the sentence after
    // it as recognisable as after silence.
    for (const int amplitude : {1, 4}) {
        for (const QString& sentence : kSentences) {
            SCOPED_TRACE(QStringLiteral("±%1: %2").arg(amplitude).arg(sentence).toStdString());
            QTemporaryDir dir;
            // A 3 s lead of noise at ±1 or ±4 before the sentence, and the same level under it and
            // in the gap after it.
            auto speech = makeTestSpeech(dir.path(), {sentence}, 3.0, 1.0, amplitude);
            ASSERT_TRUE(speech) << "espeak-ng/sox failed";
            SphinxRecognizer recognizer;
            ASSERT_TRUE(prepare(recognizer, s_grammar));
            const auto finals = spoken(recognise(recognizer, speech->samples).finals);
            ASSERT_EQ(finals.size(), 1);
            EXPECT_EQ(finals[0].text, sentence);
            EXPECT_NEAR(finals[0].startTime, speech->sentences[0].startTime, 0.3);
        }
    }
}

TEST_F(SphinxRecognizerTest, ASentenceIsFoundWhereverItFallsInTheFrameGrid)
{
    // Where speech falls in the decoder's 10 ms frames depends on when the capture started, which
    // no one controls. Digital silence around it, as from a virtual source, left some positions
    // with no words at all.
    for (const QString& sentence : kSentences) {
        QTemporaryDir dir;
        // Amplitude 0 makes testNoise return zeros, so the lead, the bed under the clip and the
        // gap are all digital silence.
        const auto speech = makeTestSpeech(dir.path(), {sentence}, 1.8, 1.0, 0);
        ASSERT_TRUE(speech) << "espeak-ng/sox failed";
        // At 16 kHz a 10 ms frame is 160 samples, so offsets 0, 16, …, 144 move the sentence
        // through ten positions inside one frame.
        for (int offset = 0; offset < 160; offset += 16) {
            SCOPED_TRACE(QStringLiteral("%1 samples later: %2").arg(offset).arg(sentence).toStdString());
            std::vector<std::int16_t> samples(std::size_t(offset), 0);
            samples.insert(samples.end(), speech->samples.begin(), speech->samples.end());
            SphinxRecognizer recognizer;
            ASSERT_TRUE(prepare(recognizer, s_grammar));
            const auto finals = spoken(recognise(recognizer, samples).finals);
            ASSERT_EQ(finals.size(), 1);
            EXPECT_EQ(finals[0].text, sentence);
        }
    }
}

TEST_F(SphinxRecognizerTest, NoiseAloneGivesNoWords)
{
    SphinxRecognizer recognizer;
    ASSERT_TRUE(prepare(recognizer, s_grammar));
    // Six seconds of the default ±60 noise from seed 1: it must finish, without errors and without
    // words.
    const Recognition run = recognise(recognizer, testNoise(6.0));
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(spoken(run.finals).isEmpty());
    EXPECT_TRUE(run.failures.isEmpty());
}

TEST_F(SphinxRecognizerTest, EndWithoutInputFinishesAtOnce)
{
    SphinxRecognizer recognizer;
    ASSERT_TRUE(prepare(recognizer, s_grammar));
    // No buffer is fed at all, only endInput(), which must still lead to finished().
    const Recognition run = recognise(recognizer, {});
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.finals.isEmpty());
}

TEST_F(SphinxRecognizerTest, MissingModelFailsToPrepare)
{
    QTemporaryDir emptyRoot;
    SphinxRecognizer recognizer;
    QSignalSpy prepared(&recognizer, &SphinxRecognizer::prepared);
    // The empty root leaves the model uninstalled and no grammar is given. The error has to arrive
    // through prepared(), not through an exception or a hang.
    recognizer.prepare({SphinxModel::forLocale(QStringLiteral("en-US"), emptyRoot.path()), {}});
    ASSERT_TRUE(prepared.wait(30000));
    EXPECT_FALSE(prepared.first().first().toString().isEmpty());
}

// Without PocketSphinx's libraries (not installed) the recogniser fails to prepare, naming the
// packages, and nothing calls into them.
TEST(SphinxRecognizerWithoutLibraries, FailsToPrepareAndSaysWhatToInstall)
{
    HiddenLibraries hidden{LazyLibraryGroup::speechRecognizer};
    ASSERT_HIDDEN(hidden);
    SphinxRecognizer recognizer;
    QSignalSpy prepared(&recognizer, &SphinxRecognizer::prepared);
    recognizer.prepare({SphinxModel::forLocale(QStringLiteral("en-US")), {}});
    ASSERT_TRUE(prepared.wait(30000));
    EXPECT_EQ(prepared.first().first().toString(),
              QStringLiteral("PocketSphinx is not installed. Install the packages libpocketsphinx3 and libsphinxbase3."));
    // The failed prepare must not have loaded the library it reports as missing.
    EXPECT_FALSE(LazyLibraries::hasOpened("libpocketsphinx.so.3"));
}

TEST_F(SphinxRecognizerTest, DestroyingWhileDecodingDoesNotWaitForTheQueue)
{
    auto recognizer = std::make_unique<SphinxRecognizer>();
    ASSERT_TRUE(prepare(*recognizer, s_grammar));
    // Twenty copies of the whole speech, each placed after the previous one on the time line (i ×
    // length). That is far more decoding than 2 s allows.
    for (int i = 0; i < 20; ++i)
        recognizer->feed(s_speech->samples, std::int64_t(i) * std::int64_t(s_speech->samples.size()));
    QElapsedTimer timer;
    timer.start();
    // Destroying the recognizer must return within 2 s even with that queue still waiting.
    recognizer.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(SphinxRecognizerTest, JumpInStartTimesStartsANewStreamThere)
{
    SphinxRecognizer recognizer;
    ASSERT_TRUE(prepare(recognizer, s_grammar));
    Recognition recognition;
    QObject::connect(&recognizer, &SphinxRecognizer::resultReady, [&](const SphinxResult& r) {
        if (r.isFinal && !r.text.isEmpty())
            recognition.finals << r;
    });
    QObject::connect(&recognizer, &SphinxRecognizer::finished, [&] { recognition.finished = true; });

    // Up to the middle of the gap after the first sentence, then the rest 30 s later (a pause).
    const auto cut = std::size_t((s_speech->sentences[0].endTime + 1.0) * 16000);
    const std::int64_t jump = 30 * 16000;
    const auto& samples = s_speech->samples;
    auto feedRange = [&](std::size_t from, std::size_t to, std::int64_t shift) {
        for (std::size_t offset = from; offset < to; offset += 4096) {
            const auto end = std::min(to, offset + 4096);
            recognizer.feed({samples.begin() + offset, samples.begin() + end}, std::int64_t(offset) + shift);
        }
    };
    feedRange(0, cut, 0);
    // Samples after the cut keep their order but are tagged 480000 positions (30 s) later. The
    // recognizer must treat this as a new stream at that time.
    feedRange(cut, samples.size(), jump);
    recognizer.endInput();
    ASSERT_TRUE(waitUntil([&] { return recognition.finished; }, 120000));
    ASSERT_EQ(recognition.finals.size(), kSentences.size());
    for (int i = 0; i < kSentences.size(); ++i) {
        // Only the first sentence comes before the jump; the second and third are expected 30 s
        // later.
        const double shift = i == 0 ? 0.0 : 30.0;
        EXPECT_EQ(recognition.finals[i].text, kSentences[i]);
        EXPECT_NEAR(recognition.finals[i].startTime, s_speech->sentences[i].startTime + shift, 0.3) << i;
        EXPECT_NEAR(recognition.finals[i].endTime, s_speech->sentences[i].endTime + shift, 0.3) << i;
    }
}
