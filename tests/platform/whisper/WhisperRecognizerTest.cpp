#include "WhisperError.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace WhisperTestModels;

namespace {
constexpr int TS = kTimestampBegin;

std::shared_ptr<WhisperRecognizer> recognizerFor(const std::vector<uint8_t>& bytes)
{
    return std::make_shared<WhisperRecognizer>(WhisperModel::parse(bytes.data(), bytes.size()));
}

std::vector<float> noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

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
    };
    for (const Case& c : cases) {
        const std::vector<float> logProbs(c.tokens.size(), -0.5f);
        float consumed = -1;
        const auto got = WhisperRecognizer::assembleSegments(v, c.tokens, logProbs, 10.0f, 5.0f, &consumed);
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
    const std::vector<std::vector<float>> inputs{noise(3 * 16000, 1), noise(7 * 16000, 2), noise(16000, 3)};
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

TEST(WhisperRecognizerTest, AsyncTranscriptionRunsOffTheCallingThreadAndCarriesErrors)
{
    const auto recognizer = recognizerFor(scriptedModel());
    auto good = recognizer->transcribeAsync(noise(16000, 4));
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
