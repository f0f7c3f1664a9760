#include "WhisperCoreTypes.h"
#include "WhisperError.h"
#include "WhisperKernels.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <thread>

using namespace WhisperTestModels;

namespace {
constexpr int TS = kTimestampBegin;

}  // namespace

TEST(WhisperRecognizerTest, GreedyDecodingOfAKnownModelGivesItsSegments)
{
    const auto recognizer = recognizerFor(scriptedModel());
    const auto segments = recognizer->transcribe(noise(5 * 16000, 1));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].text, " Hello world");
    EXPECT_FLOAT_EQ(segments[0].start, 0.40f);
    EXPECT_FLOAT_EQ(segments[0].end, 1.20f);
    EXPECT_EQ(segments[0].tokens, (std::vector<int>{TS + 20, 1, 2, TS + 60}));
    EXPECT_EQ(segments[1].text, " again");
    EXPECT_FLOAT_EQ(segments[1].start, 1.40f);
    EXPECT_FLOAT_EQ(segments[1].end, 2.00f);
    for (const auto& s : segments) {
        EXPECT_LE(s.avgLogProb, 0.0f);
        EXPECT_GT(s.avgLogProb, -0.01f);
    }

    // 40 s: the first window ends with a single timestamp, so the next starts at 30 s.
    const auto longer = recognizer->transcribe(noise(40 * 16000, 2));
    ASSERT_EQ(longer.size(), 4u);
    EXPECT_FLOAT_EQ(longer[2].start, 30.40f);
    EXPECT_FLOAT_EQ(longer[3].end, 32.00f);

    // No audio, no windows.
    EXPECT_TRUE(recognizer->transcribe({}).empty());
}

TEST(WhisperRecognizerTest, AssemblesSegmentsAtTimestampPairs)
{
    const WhisperVocabulary v(pieces(), kVocab);
    struct Case {
        const char* what;
        std::vector<int> tokens;
        std::vector<std::tuple<float, float, std::string>> segments;
        float consumed;
    };
    const Case cases[] = {
        {"pairs with a closing timestamp", {TS, 1, TS + 50, TS + 50, 2, TS + 100},
         {{10.0f, 11.0f, " Hello"}, {11.0f, 12.0f, " world"}}, 5.0f},
        {"words after the last pair start the next window", {TS, 1, TS + 50, TS + 60, 2},
         {{10.0f, 11.0f, " Hello"}}, 1.0f},
        {"no pair: one segment up to the last timestamp", {TS, 1, 2, TS + 40}, {{10.0f, 10.8f, " Hello world"}}, 5.0f},
        {"no pair and no end: the whole window", {TS, 1, 2}, {{10.0f, 15.0f, " Hello world"}}, 5.0f},
        {"textless and instantaneous segments are dropped", {TS + 10, TS + 10, TS + 20, 0, TS + 30}, {}, 5.0f},
        {"a pair at 0.00 does not stall the window", {TS, TS}, {}, 5.0f},
        {"no pair: the segment starts at its first timestamp", {TS + 50, 1, 2}, {{11.0f, 15.0f, " Hello world"}}, 5.0f},
    };
    // Decoding stopped at a timestamp past the audio (not among the tokens).
    const Case ranOut[] = {
        {"text after the last pair is carried to the next window", {TS, 1, TS + 50, TS + 50, 2},
         {{10.0f, 11.0f, " Hello"}}, 1.0f},
        {"text without any complete pair is dropped, not stretched", {TS + 50, 1, 2}, {}, 5.0f},
        {"a closed segment before it stays", {TS, 1, TS + 50}, {{10.0f, 11.0f, " Hello"}}, 5.0f},
    };
    for (bool stopped : {false, true})
    for (const Case& c : stopped ? std::span<const Case>(ranOut) : std::span<const Case>(cases)) {
        const std::vector<float> logProbs(c.tokens.size(), -0.5f);
        float consumed = -1;
        const auto got = WhisperRecognizer::assembleSegments(v, c.tokens, logProbs, 10.0f, 5.0f, &consumed, stopped);
        ASSERT_EQ(got.size(), c.segments.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].start, std::get<0>(c.segments[i])) << c.what;
            EXPECT_FLOAT_EQ(got[i].end, std::get<1>(c.segments[i])) << c.what;
            EXPECT_EQ(got[i].text, std::get<2>(c.segments[i])) << c.what;
            EXPECT_FLOAT_EQ(got[i].avgLogProb, -0.5f) << c.what;
        }
        EXPECT_NEAR(consumed, c.consumed, 1e-5) << c.what;
    }
    // The average is over the segment's own tokens.
    const std::vector<int> tokens{TS, 1, TS + 50, TS + 50, 2, TS + 100};
    const std::vector<float> logProbs{-1, -2, -3, -0.5f, -0.5f, -0.5f};
    const auto got = WhisperRecognizer::assembleSegments(v, tokens, logProbs, 0, 30, nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].avgLogProb, -2.0f);
    EXPECT_FLOAT_EQ(got[1].avgLogProb, -0.5f);
}

TEST(WhisperRecognizerTest, OverlappingTranscriptionsAreDeterministicAndIndependent)
{
    const auto recognizer = recognizerFor(scriptedModel(0.3f));
    // Each at least 2 s: the scripted segments end at 2.00 s.
    const std::vector<std::vector<float>> inputs{noise(3 * 16000, 1), noise(7 * 16000, 2), noise(2 * 16000 + 500, 3)};
    std::vector<std::vector<WhisperSegment>> serial;
    for (const auto& in : inputs)
        serial.push_back(recognizer->transcribe(in));
    for (const auto& s : serial)
        ASSERT_EQ(s.size(), 2u);
    // Different audio, different confidence: a mix-up between calls would show.
    EXPECT_NE(serial[0][0].avgLogProb, serial[1][0].avgLogProb);
    EXPECT_NE(serial[1][0].avgLogProb, serial[2][0].avgLogProb);

    std::vector<std::vector<WhisperSegment>> parallel(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < parallel.size(); ++i)
        threads.emplace_back([&, i] { parallel[i] = recognizer->transcribe(inputs[i % inputs.size()]); });
    for (auto& t : threads)
        t.join();
    // One workspace per transcription that ran at once, kept for the next ones.
    EXPECT_GE(recognizer->idleWorkspaceCount(), 1u);
    EXPECT_LE(recognizer->idleWorkspaceCount(), parallel.size());
    for (size_t i = 0; i < parallel.size(); ++i) {
        const auto& want = serial[i % inputs.size()];
        ASSERT_EQ(parallel[i].size(), want.size());
        for (size_t j = 0; j < want.size(); ++j) {
            EXPECT_EQ(parallel[i][j].tokens, want[j].tokens);
            EXPECT_EQ(parallel[i][j].start, want[j].start);
            EXPECT_EQ(parallel[i][j].avgLogProb, want[j].avgLogProb);
        }
    }
}

namespace {

void expectSameSegments(const std::vector<WhisperSegment>& got, const std::vector<WhisperSegment>& want,
                        const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].tokens, want[i].tokens) << what << ", segment " << i;
        EXPECT_EQ(got[i].start, want[i].start) << what << ", segment " << i;
        EXPECT_EQ(got[i].end, want[i].end) << what << ", segment " << i;
        EXPECT_EQ(got[i].avgLogProb, want[i].avgLogProb) << what << ", segment " << i;
    }
}

}  // namespace

// A recogniser keeps the buffers of a transcription for the next one: whatever ran before (a
// longer input, a shorter one, a transcription stopped halfway, another kernel path) the next
// gives the very results of a new recogniser, and one workspace serves one transcription at a
// time however many run one after another.
TEST(WhisperRecognizerTest, AKeptWorkspaceGivesTheResultsOfANewOne)
{
    const auto bytes = randomModel(tinyHyperParameters(1, 64, 1, 32), 6);
    const auto model = WhisperModel::parse(bytes.data(), bytes.size());
    WhisperTranscribeOptions options;
    options.noSpeechThreshold = 2.0f;  // never skip a window as silence
    options.temperatures = {0.0f};
    options.maxTokensPerWindow = 8;
    // Two windows, a short chunk, one window: each buffer is written less than the time before.
    const std::vector<std::vector<float>> inputs{noise(37 * 16000, 1), noise(3 * 16000, 2), noise(12 * 16000, 3)};

    forEachInstructionSet([&](WhisperKernels::InstructionSet set) {
        std::vector<std::vector<WhisperSegment>> fresh;
        for (const auto& in : inputs)
            fresh.push_back(std::make_shared<WhisperRecognizer>(model)->transcribe(in, options));
        ASSERT_FALSE(fresh[0].empty());

        const auto kept = std::make_shared<WhisperRecognizer>(model);
        EXPECT_EQ(kept->idleWorkspaceCount(), 0u);
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < inputs.size(); ++i) {
                expectSameSegments(kept->transcribe(inputs[i], options), fresh[i],
                                   "round " + std::to_string(round) + ", input " + std::to_string(i));
                EXPECT_EQ(kept->idleWorkspaceCount(), 1u);
            }
        }

        // Stopped after the first window of a longer input: the workspace comes back, and the
        // next transcription finds nothing of it.
        std::stop_source stop;
        WhisperTranscribeOptions stopping = options;
        stopping.stop = stop.get_token();
        stopping.onAttempt = [&](const WhisperDecodeAttempt&) { stop.request_stop(); };
        EXPECT_THROW(kept->transcribe(inputs[0], stopping), WhisperError);
        EXPECT_EQ(kept->idleWorkspaceCount(), 1u);
        expectSameSegments(kept->transcribe(inputs[1], options), fresh[1], "after a stop");

        // Buffers laid out by another kernel path (key tiles of other widths) are laid out anew.
        for (const auto other : {WhisperKernels::InstructionSet::Portable, WhisperKernels::InstructionSet::Avx512}) {
            if (other == set || !WhisperKernels::setInstructionSet(other))
                continue;
            (void)kept->transcribe(inputs[0], options);
            WhisperKernels::setInstructionSet(set);
            expectSameSegments(kept->transcribe(inputs[0], options), fresh[0],
                               std::string("after the path ") + WhisperKernels::instructionSetName(other));
        }
    });
}

TEST(WhisperRecognizerTest, AsyncTranscriptionRunsOffTheCallingThreadAndCarriesErrors)
{
    const auto recognizer = recognizerFor(scriptedModel());
    auto good = recognizer->transcribeAsync(noise(2 * 16000, 4));
    auto bad = recognizer->transcribeAsync({0.0f, std::numeric_limits<float>::quiet_NaN()});
    ASSERT_TRUE(waitUntil([&] { return good.isFinished() && bad.isFinished(); }, 20000));
    ASSERT_TRUE(good.result().ok());
    EXPECT_EQ(good.result().value().size(), 2u);
    ASSERT_FALSE(bad.result().ok());
    EXPECT_EQ(bad.result().error()->kind(), WhisperError::Kind::InvalidInput);
    EXPECT_STREQ(bad.result().error()->what(), "Whisper input holds samples that are not finite");
}

TEST(WhisperRecognizerTest, RejectsBadOptionsAndStopsWhenAsked)
{
    const auto recognizer = recognizerFor(scriptedModel());
    WhisperTranscribeOptions language;
    language.languageIndex = 1;  // the test model knows one language
    EXPECT_THROW(recognizer->transcribe(noise(1000, 1), language), WhisperError);

    std::stop_source source;
    source.request_stop();
    WhisperTranscribeOptions stopped;
    stopped.stop = source.get_token();
    try {
        recognizer->transcribe(noise(16000, 1), stopped);
        FAIL() << "not stopped";
    } catch (const WhisperError& e) {
        EXPECT_EQ(e.kind(), WhisperError::Kind::Cancelled);
    }
}

namespace {

// Every segment inside [0, duration], in order, without overlap, with text.
void expectInsideAndOrdered(const std::vector<WhisperSegment>& segments, float duration, const std::string& what)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const WhisperSegment& s = segments[i];
        EXPECT_GE(s.start, 0.0f) << what << " segment " << i;
        EXPECT_LT(s.start, s.end) << what << " segment " << i;
        EXPECT_LE(s.end, duration + 1e-4f) << what << " segment " << i << " ends at " << s.end;
        if (i > 0)
            EXPECT_GE(s.start, segments[i - 1].end - 1e-4f) << what << " segment " << i << " overlaps the one before";
    }
}

}  // namespace

TEST(WhisperRecognizerTest, SegmentsStayInsideTheAudio)
{
    // Random weights say random timestamps, far past a short input's end; the window must end
    // there instead of placing text after the audio. A longer text context gives the model
    // room for many timestamps per window.
    for (uint32_t seed : {1u, 2u}) {
        for (int ftype : {0, 1}) {
            const auto recognizer = recognizerFor(randomModel(tinyHyperParameters(ftype, 16, 1, 96), seed));
            for (float seconds : {0.1f, 4.9f, 30.0f, 31.0f, 64.0f}) {
                const auto samples = noise(size_t(std::lround(seconds * 16000)), seed);
                WhisperTranscribeOptions options;
                options.noSpeechThreshold = 2.0f;  // never skip a window as silence
                const auto segments = recognizer->transcribe(samples, options);
                expectInsideAndOrdered(segments, seconds,
                                       "seed " + std::to_string(seed) + " ftype " + std::to_string(ftype) + ", "
                                           + std::to_string(seconds) + " s");
            }
        }
    }
}

TEST(WhisperRecognizerTest, AWindowEndsAtTheEndOfItsAudio)
{
    // The scripted model says " Hello world" 0.40-1.20 and " again" 1.40-2.00 in every window.
    const auto recognizer = recognizerFor(scriptedModel());
    struct Case {
        float seconds;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0.3f, {}},  // even the first segment closes past the end
        {1.3f, {" Hello world"}},  // " again" would end past the audio: dropped, not stretched
        {1.5f, {" Hello world"}},  // " again" starts inside but closes outside
        {2.0f, {" Hello world", " again"}},  // a closing timestamp exactly at the end counts
        {31.0f, {" Hello world", " again"}},  // the second, 1-s window says too little
        {32.0f, {" Hello world", " again", " Hello world", " again"}},
    };
    for (const Case& c : cases) {
        const auto segments = recognizer->transcribe(noise(size_t(std::lround(c.seconds * 16000)), 5));
        std::vector<std::string> texts;
        for (const auto& s : segments)
            texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts) << c.seconds << " s";
        expectInsideAndOrdered(segments, c.seconds, std::to_string(c.seconds) + " s");
    }
}

TEST(WhisperRecognizerTest, FallbackDecisionFollowsTheThresholds)
{
    const WhisperTranscribeOptions options;  // 2.4, −1.0, no speech 0.6
    struct Case {
        const char* what;
        float ratio, logProb, noSpeech;
        bool budget, retry, silence;
    };
    const Case cases[] = {
        {"ordinary text", 1.5f, -0.3f, 0.1f, false, false, false},
        {"too repetitive", 2.5f, -0.3f, 0.1f, false, true, false},
        {"exactly the ratio threshold passes", 2.4f, -0.3f, 0.1f, false, false, false},
        {"too unlikely", 1.5f, -1.2f, 0.1f, false, true, false},
        {"exactly the log-probability threshold passes", 1.5f, -1.0f, 0.1f, false, false, false},
        {"budget used up without an end", 1.0f, -0.1f, 0.1f, true, true, false},
        {"silence is not retried", 3.0f, -2.0f, 0.7f, true, false, true},
        {"speech-like no-speech probability does not excuse", 3.0f, -0.1f, 0.6f, false, true, false},
        // A likely no-speech token alone is not silence: the text must be unlikely too.
        {"likely no speech, confident but repetitive text", 3.0f, -0.5f, 0.9f, false, true, false},
        {"likely no speech, confident text, budget used up", 1.0f, -0.2f, 0.95f, true, true, false},
        {"likely no speech, confident ordinary text", 1.5f, -0.3f, 0.95f, false, false, false},
        {"no-speech exactly at its threshold is not silence", 1.5f, -1.5f, 0.6f, false, true, false},
        {"log-probability exactly at its threshold is not silence", 1.5f, -1.0f, 0.9f, true, true, false},
        {"unlikely text, likely no speech: silence", 1.5f, -1.01f, 0.61f, false, false, true},
    };
    for (const Case& c : cases) {
        WhisperDecodeAttempt a;
        a.compressionRatio = c.ratio;
        a.avgLogProb = c.logProb;
        a.noSpeechProb = c.noSpeech;
        a.budgetExhausted = c.budget;
        EXPECT_EQ(WhisperRecognizer::needsFallback(a, options), c.retry) << c.what;
        EXPECT_EQ(WhisperRecognizer::isSilence(c.noSpeech, c.logProb, options), c.silence) << c.what;
    }
    // The ratio is the zlib one: repetition compresses well, ordinary speech does not.
    EXPECT_GT(WhisperRecognizer::compressionRatio(std::string(200, 'a')), 2.4f);
    std::string loop;
    for (int i = 0; i < 20; ++i)
        loop += " I am going to the store.";
    EXPECT_GT(WhisperRecognizer::compressionRatio(loop), 2.4f);
    EXPECT_LT(WhisperRecognizer::compressionRatio(" So the plan for next week is to ship the beta on Tuesday."), 2.4f);
    EXPECT_EQ(WhisperRecognizer::compressionRatio(""), 0.0f);
}

TEST(WhisperRecognizerTest, ADegenerateWindowIsDecodedAgainAtRisingTemperatures)
{
    const auto recognizer = recognizerFor(scriptedModel(0.3f));
    const auto audio = noise(3 * 16000, 6);
    auto run = [&](WhisperTranscribeOptions options, std::vector<WhisperDecodeAttempt>* attempts) {
        options.onAttempt = [attempts](const WhisperDecodeAttempt& a) { attempts->push_back(a); };
        return recognizer->transcribe(audio, options);
    };

    // A good window: greedy only.
    std::vector<WhisperDecodeAttempt> good;
    const auto plain = run({}, &good);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].temperature, 0.0f);
    EXPECT_TRUE(good[0].accepted);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].temperature, 0.0f);

    // Forced degenerate: the budget runs out before the end every time, so every temperature
    // is tried in turn and the last result is kept.
    WhisperTranscribeOptions starved;
    starved.maxTokensPerWindow = 4;
    std::vector<WhisperDecodeAttempt> attempts;
    const auto kept = run(starved, &attempts);
    ASSERT_EQ(attempts.size(), 6u);
    for (size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_FLOAT_EQ(attempts[i].temperature, 0.2f * float(i));
        EXPECT_TRUE(attempts[i].budgetExhausted);
        EXPECT_EQ(attempts[i].accepted, i + 1 == attempts.size());
    }
    for (const auto& s : kept)
        EXPECT_EQ(s.temperature, 1.0f);

    // Seeded: the same seed draws the same tokens, another seed other ones somewhere.
    std::vector<WhisperDecodeAttempt> again;
    run(starved, &again);
    ASSERT_EQ(again.size(), attempts.size());
    for (size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ(again[i].tokens, attempts[i].tokens);
}

TEST(WhisperRecognizerTest, ALikelyNoSpeechTokenAloneNeitherSilencesAWindowNorStopsItsRetries)
{
    // The scripted model's text is confident; a no-speech threshold below any probability makes
    // every window's no-speech token "likely", and a budget of four tokens makes every result
    // degenerate (no end of text).
    const auto recognizer = recognizerFor(scriptedModel(0.3f));
    const auto audio = noise(3 * 16000, 6);
    WhisperTranscribeOptions options;
    options.noSpeechThreshold = -1.0f;
    options.maxTokensPerWindow = 4;
    std::vector<WhisperDecodeAttempt> attempts;
    options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.push_back(a); };
    const auto segments = recognizer->transcribe(audio, options);
    ASSERT_EQ(attempts.size(), options.temperatures.size()) << "retried at every temperature";
    for (const auto& a : attempts) {
        EXPECT_GT(a.noSpeechProb, options.noSpeechThreshold);
        EXPECT_GE(a.avgLogProb, options.logProbThreshold);
    }
    ASSERT_FALSE(segments.empty()) << "not taken as silence";
    EXPECT_EQ(segments[0].text, " Hello world");

    // With the text unlikely as well (every average below a threshold of 0.5), it is silence:
    // one decoding, nothing transcribed.
    attempts.clear();
    options.logProbThreshold = 0.5f;
    EXPECT_TRUE(recognizer->transcribe(audio, options).empty());
    EXPECT_EQ(attempts.size(), 1u);
}

TEST(WhisperRecognizerTest, AboveTemperatureZeroTheBestOfFiveSamplesIsKept)
{
    // Random weights give unlikely text: greedy fails the log-probability test and every
    // temperature is tried, each with five samples.
    const auto recognizer = recognizerFor(randomModel(tinyHyperParameters(0, 16, 1, 48), 3));
    const auto audio = noise(8 * 16000, 3);
    WhisperTranscribeOptions options;
    options.noSpeechThreshold = 2.0f;
    std::vector<WhisperDecodeAttempt> attempts;
    options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.push_back(a); };
    recognizer->transcribe(audio, options);
    int keptLaterSample = 0, hotAttempts = 0;
    for (const auto& a : attempts) {
        if (a.temperature == 0.0f) {
            ASSERT_EQ(a.sampleAvgLogProbs.size(), 1u);
            EXPECT_EQ(a.sampleAvgLogProbs[0], a.avgLogProb);
            continue;
        }
        ++hotAttempts;
        ASSERT_EQ(a.sampleAvgLogProbs.size(), 5u);
        const auto best = std::max_element(a.sampleAvgLogProbs.begin(), a.sampleAvgLogProbs.end());
        EXPECT_EQ(a.avgLogProb, *best) << "temperature " << a.temperature;
        keptLaterSample += best != a.sampleAvgLogProbs.begin();
    }
    EXPECT_GT(hotAttempts, 0);
    EXPECT_GT(keptLaterSample, 0) << "the first sample was always the best: the choice is untested";

    // One sample when asked for one.
    attempts.clear();
    options.bestOf = 1;
    recognizer->transcribe(audio, options);
    ASSERT_FALSE(attempts.empty());
    for (const auto& a : attempts)
        EXPECT_EQ(a.sampleAvgLogProbs.size(), 1u);
}

TEST(WhisperRecognizerTest, TheFirstAcceptableRetryIsKept)
{
    // Random weights give unlikely text: greedy fails the log-probability test, and the draws
    // at higher temperatures are judged in turn until one passes.
    int windowsRetried = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const auto recognizer = recognizerFor(randomModel(tinyHyperParameters(0, 16, 1, 48), seed));
        WhisperTranscribeOptions options;
        options.noSpeechThreshold = 2.0f;
        options.logProbThreshold = -2.5f;  // reachable for some draws of this model
        std::vector<WhisperDecodeAttempt> attempts;
        options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.push_back(a); };
        const auto segments = recognizer->transcribe(noise(8 * 16000, seed), options);
        // Attempts of one window share its offset; each window stops at its first pass.
        std::vector<float> keptTemperatures;
        for (size_t i = 0; i < attempts.size(); ++i) {
            const bool lastOfWindow = i + 1 == attempts.size() || attempts[i + 1].offset != attempts[i].offset;
            const bool passes = !WhisperRecognizer::needsFallback(attempts[i], options);
            EXPECT_EQ(attempts[i].accepted, lastOfWindow) << "seed " << seed << " attempt " << i;
            if (!lastOfWindow)
                EXPECT_FALSE(passes) << "a passing result was retried";
            else if (attempts[i].temperature < 1.0f)
                EXPECT_TRUE(passes);
            if (i > 0 && attempts[i].offset == attempts[i - 1].offset) {
                ++windowsRetried;
                EXPECT_GT(attempts[i].temperature, attempts[i - 1].temperature);
            }
            if (lastOfWindow)
                keptTemperatures.push_back(attempts[i].temperature);
        }
        for (const auto& s : segments)
            EXPECT_NE(std::find(keptTemperatures.begin(), keptTemperatures.end(), s.temperature), keptTemperatures.end());
    }
    EXPECT_GT(windowsRetried, 0);
}

TEST(WhisperRecognizerTest, TranscribesTheSameOnAnyNumberOfThreads)
{
    // Front end, encoder and decoder together: a meeting transcribes the same on any number of
    // threads, on every kernel path, under every OpenBLAS core type (its own on the default path
    // alone) and with either product kernel. Every decoding of every window is compared, retries
    // included, with its probabilities.
    const WhisperKernels::InstructionSet best = WhisperKernels::instructionSet();
    forEachOpenBlasCoreType([best](bool openBlasOnly) {
        forEachInstructionSet([&](WhisperKernels::InstructionSet set) {
            if (openBlasOnly && set != best)
                return;
            // Random weights say random timestamps: with most of a window's audio, some land inside it.
            // Heads of 64, the published models' size; every product still splits.
            const auto recognizer = recognizerFor(randomModel(tinyHyperParameters(1, 128, 1, 32), 5));
            const auto audio = noise(29 * 16000, 8);
            for (const auto kernel : {WhisperKernels::ProductKernel::Blas, WhisperKernels::ProductKernel::Tiled}) {
                // OpenBLAS's products are the same on every path (but for the widening of halves,
                // checked exactly on each): on the default path alone.
                if ((openBlasOnly && kernel != WhisperKernels::ProductKernel::Blas)
                    || (kernel == WhisperKernels::ProductKernel::Blas && set != best))
                    continue;
                WhisperKernels::setProductKernel(kernel);
                std::vector<std::vector<WhisperDecodeAttempt>> attempts;
                std::vector<std::vector<WhisperSegment>> results;
                for (int threads : {1, 2, 3, 8}) {
                    WhisperKernels::setThreadCount(threads);
                    WhisperTranscribeOptions options;
                    options.noSpeechThreshold = 2.0f;
                    attempts.emplace_back();
                    options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.back().push_back(a); };
                    results.push_back(recognizer->transcribe(audio, options));
                }
                ASSERT_FALSE(attempts[0].empty());
                ASSERT_FALSE(results[0].empty());
                for (size_t r = 1; r < results.size(); ++r) {
                    const std::string what = "kernel " + std::to_string(int(kernel)) + ", run " + std::to_string(r);
                    ASSERT_EQ(attempts[r].size(), attempts[0].size()) << what;
                    for (size_t i = 0; i < attempts[0].size(); ++i) {
                        EXPECT_EQ(attempts[r][i].tokens, attempts[0][i].tokens) << what;
                        EXPECT_EQ(attempts[r][i].avgLogProb, attempts[0][i].avgLogProb) << what;
                        EXPECT_EQ(attempts[r][i].noSpeechProb, attempts[0][i].noSpeechProb) << what;
                    }
                    ASSERT_EQ(results[r].size(), results[0].size()) << what;
                    for (size_t i = 0; i < results[0].size(); ++i) {
                        EXPECT_EQ(results[r][i].tokens, results[0][i].tokens) << what;
                        EXPECT_EQ(results[r][i].start, results[0][i].start) << what;
                        EXPECT_EQ(results[r][i].end, results[0][i].end) << what;
                        EXPECT_EQ(results[r][i].avgLogProb, results[0][i].avgLogProb) << what;
                    }
                }
            }
            WhisperKernels::setProductKernel(WhisperKernels::ProductKernel::Automatic);
            WhisperKernels::setThreadCount(0);
        });
    });
}
