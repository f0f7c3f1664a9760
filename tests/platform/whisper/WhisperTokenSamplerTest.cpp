/*
 * Checks the vocabulary's special-token layout and the sampler's decoding rules against the
 * 20-piece test vocabulary. Each test builds a WhisperVocabulary over pieces() and a
 * WhisperTokenSampler with its options. It then calls next() with a logit vector and the tokens
 * sampled so far in the window. The greedy form picks the best allowed token, and the seeded form
 * draws one at a temperature. Logits are written by token id, so the cases depend on the id layout
 * asserted in the first test.
 */
#include "WhisperError.h"
#include "WhisperTestModels.h"
#include "WhisperTokenSampler.h"
#include "WhisperVocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace WhisperTestModels;

namespace {
// Timestamp ids count on from here: TS + 20 is <|0.40|> and TS + 50 is <|1.00|>.
constexpr int TS = kTimestampBegin;
}

TEST(WhisperTokenSamplerTest, VocabularyLayoutAndDecoding)
{
    const WhisperVocabulary v(pieces(), kVocab);
    EXPECT_TRUE(v.isMultilingual());
    EXPECT_EQ(v.sot(), kSot);
    EXPECT_EQ(v.firstLanguage(), kEnglish);
    EXPECT_EQ(v.languageCount(), 1);
    EXPECT_EQ(v.transcribe(), kTranscribe);
    EXPECT_EQ(v.noSpeech(), kNoSpeech);
    EXPECT_EQ(v.timestampBegin(), TS);
    // With 20 pieces and n_vocab 1530, eot 20 through the English token 22 leave the timestamps at
    // 29 onward. That gives 1530 - 29 = 1501 timestamps, covering 30 s in 0.02 s steps.
    EXPECT_EQ(v.size() - v.timestampBegin(), 1501);
    // Special tokens decode to nothing; byte pieces join into UTF-8.
    const std::vector<int> tokens{kSot, TS, 1, 2, 17, 18, TS + 10, kEot};
    // Expected text from ids 1, 2, 17 and 18; sot, the two timestamps and eot add nothing.
    EXPECT_EQ(v.decode(tokens), " Hello world\xc3\xa9");
    // The published sizes: English-only 51864 (eot 50256), multilingual 51865 (eot 50257).
    const WhisperVocabulary english(std::vector<std::string>(50256, "x"), 51864);
    EXPECT_FALSE(english.isMultilingual());
    EXPECT_EQ(english.eot(), 50256);
    EXPECT_EQ(english.timestampBegin(), 50363);
    const WhisperVocabulary multi(std::vector<std::string>(50257, "x"), 51865);
    EXPECT_EQ(multi.sot(), 50258);
    EXPECT_EQ(multi.translate(), 50358);
    EXPECT_EQ(multi.transcribe(), 50359);
    EXPECT_EQ(multi.noTimestamps(), 50363);
    EXPECT_EQ(multi.timestampBegin(), 50364);
    // One entry short of the 1530 layout, so the constructor must refuse it.
    EXPECT_THROW(WhisperVocabulary(pieces(), 1529), WhisperError);

    // Blank tokens are the bare space (id 0) and eot.
    EXPECT_EQ(v.blankTokens(), (std::vector<int>{0, kEot}));
    // " -", " '", "(", " (" and the music signs' first byte pair; never the bare space.
    EXPECT_EQ(v.nonSpeechTokens(), (std::vector<int>{6, 7, 8, 13, 16}));
}

TEST(WhisperTokenSamplerTest, AppliesTheTimestampAndSuppressionRules)
{
    const WhisperVocabulary v(pieces(), kVocab);
    const WhisperTokenSampler sampler(v, {});
    struct Case {
        const char* rule;
        std::vector<int> sampled;
        std::map<int, float> logits;  // all others 0
        int expected;
    };
    // Each case names the rule it exercises, and any logit it does not list stays 0. In "all
    // timestamps together", the allowed timestamps TS + 21 to TS + 1500 are 1480 zeros, whose
    // log-sum-exp is about ln 1480 ≈ 7.3. That beats a text logit of 3, so a timestamp is forced
    // and greedy takes the first allowed one. A text logit of 12 exceeds 7.3 and wins instead.
    const Case cases[] = {
        {"a window starts with a timestamp", {}, {{1, 30}, {TS + 3, 20}}, TS + 3},
        {"the first timestamp is at most 1.00", {}, {{TS + 250, 30}, {TS + 51, 29}, {TS + 20, 25}}, TS + 20},
        {"text after an opening timestamp", {TS}, {{2, 20}, {TS + 5, 10}}, 2},
        {"a timestamp after text closes the segment", {TS, 1}, {{TS + 40, 25}, {2, 20}}, TS + 40},
        {"after one closing timestamp: no text", {TS, 1, TS + 40}, {{2, 30}, {kEot, 12}}, kEot},
        {"after one closing timestamp: an equal or later timestamp", {TS, 1, TS + 40}, {{2, 30}, {TS + 40, 20}}, TS + 40},
        {"after a pair: no timestamp", {TS, 1, TS + 40, TS + 45}, {{TS + 60, 30}, {3, 20}}, 3},
        {"timestamps never decrease", {TS + 20, 1}, {{TS + 10, 30}, {TS + 25, 25}}, TS + 25},
        {"a segment has a nonzero length", {TS + 20, 1}, {{TS + 20, 30}, {TS + 21, 25}}, TS + 21},
        {"all timestamps together beat one text token", {TS + 20, 1}, {{2, 3}}, TS + 21},
        {"one strong text token beats them", {TS + 20, 1}, {{2, 12}}, 2},
        {"non-speech symbols are suppressed", {TS, 1}, {{6, 30}, {7, 29}, {13, 28}, {2, 20}}, 2},
        {"control tokens are suppressed", {TS, 1}, {{kSot, 40}, {kNoSpeech, 39}, {kTranscribe, 38}, {kTimestampBegin - 1, 37}, {3, 20}}, 3},
        {"end of text ends the window", {TS, 1, TS + 40}, {{kEot, 20}}, kEot},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh vector, so no case sees another's entries.
        std::vector<float> logits(kVocab, 0.0f);
        for (auto [t, value] : c.logits)
            logits[size_t(t)] = value;
        EXPECT_EQ(sampler.next(logits, c.sampled).token, c.expected) << c.rule;
    }
}

TEST(WhisperTokenSamplerTest, BlankSuppressionAndLogProbability)
{
    const WhisperVocabulary v(pieces(), kVocab);
    // Without a first timestamp rule (no limit), the blank rule shows: space and eot are not first.
    const WhisperTokenSampler sampler(v, {});
    // At -1e9, only the three tokens set below can compete.
    std::vector<float> logits(kVocab, -1e9f);
    logits[TS + 2] = 1.0f;
    logits[TS + 1] = 0.0f;
    logits[kEot] = 50.0f;
    // At the first step, eot is a blank and is excluded despite its logit of 50. That leaves TS +
    // 2 (logit 1) against TS + 1 (logit 0), so the log-probability is 1 - ln(e + 1).
    const auto choice = sampler.next(logits, {});
    EXPECT_EQ(choice.token, TS + 2);
    // log-softmax over what is left: the two timestamps.
    EXPECT_NEAR(choice.logProb, -std::log(1.0 + std::exp(-1.0)), 1e-5);

    const WhisperTokenSampler noBlank(v, {.suppressBlank = false, .suppressNonSpeech = true, .maxInitialTimestampIndex = -1});
    std::vector<float> late(kVocab, 0.0f);
    // TS + 1400 is <|28.00|>. It is accepted as the first token only because the initial-timestamp
    // limit is -1.
    late[TS + 1400] = 40.0f;
    EXPECT_EQ(noBlank.next(late, {}).token, TS + 1400);
}

TEST(WhisperTokenSamplerTest, SamplingAtATemperatureKeepsTheRulesAndIsSeeded)
{
    const WhisperVocabulary v(pieces(), kVocab);
    const WhisperTokenSampler sampler(v, {});
    // After a timestamp pair only text or the end may follow: two text tokens and the end
    // share the mass, with logits 1, 0.5 and 0 against a far better timestamp.
    const std::vector<int> sampled{TS + 10, 1, TS + 20, TS + 20};
    auto logitsNow = [&] {
        std::vector<float> logits(size_t(kVocab), -30.0f);
        logits[1] = 1.0f;
        logits[2] = 0.5f;
        logits[kEot] = 0.0f;
        logits[TS + 40] = 10.0f;
        return logits;
    };
    auto draw = [&](float temperature, uint64_t seed, int n) {
        // One generator, seeded per call, serves all n draws, which is why equal seeds give equal
        // sequences.
        std::mt19937_64 rng(seed);
        std::map<int, int> counts;
        std::vector<int> order;
        for (int i = 0; i < n; ++i) {
            auto logits = logitsNow();
            const auto choice = sampler.next(logits, sampled, temperature, rng);
            ++counts[choice.token];
            order.push_back(choice.token);
            // The log-probability is the untempered one of the allowed tokens.
            auto reference = logitsNow();
            // The greedy call on untouched logits is the reference log-probability for the token
            // it picks.
            const auto greedy = sampler.next(reference, sampled);
            if (choice.token == greedy.token)
                EXPECT_FLOAT_EQ(choice.logProb, greedy.logProb);
        }
        return std::pair(counts, order);
    };
    const auto [counts, order] = draw(1.0f, 11, 4000);
    for (const auto& [token, n] : counts)
        EXPECT_TRUE(token == 1 || token == 2 || token == kEot) << "drew the forbidden token " << token;
    // Softmax of {1, 0.5, 0}: 0.506, 0.307, 0.186.
    EXPECT_NEAR(counts.at(1) / 4000.0, 0.506, 0.03);
    EXPECT_NEAR(counts.at(2) / 4000.0, 0.307, 0.03);
    EXPECT_NEAR(counts.at(kEot) / 4000.0, 0.186, 0.03);
    // A low temperature sharpens towards the greedy choice.
    const auto cold = draw(0.2f, 11, 2000).first;
    // Temperature 0.2 turns logits {1, 0.5, 0} into {5, 2.5, 0}. Token 1 then gets 1 / (1 + e^-2.5
    // + e^-5) ≈ 0.92.
    EXPECT_GT(cold.at(1) / 2000.0, 0.85);
    // The same seed draws the same sequence, another seed another one.
    EXPECT_EQ(draw(1.0f, 11, 200).second, draw(1.0f, 11, 200).second);
    EXPECT_NE(draw(1.0f, 11, 200).second, draw(1.0f, 12, 200).second);
    // Temperature 0 is greedy.
    std::mt19937_64 rng(1);
    auto logits = logitsNow();
    // Temperature 0 falls back to the greedy choice, the highest allowed logit, token 1.
    EXPECT_EQ(sampler.next(logits, sampled, 0.0f, rng).token, 1);
}
