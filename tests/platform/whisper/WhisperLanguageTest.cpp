// The language table, language detection at start-of-transcript, and transcription in a
// detected language.
#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperError.h"
#include "WhisperLanguages.h"
#include "WhisperMelFrontEnd.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace WhisperTestModels;

TEST(WhisperLanguageTest, TheTableFollowsTheLanguageTokens)
{
    // Token order of the multilingual vocabularies: en, zh, de, ... with yue last (100th).
    const std::pair<const char*, int> known[] = {{"en", 0}, {"zh", 1}, {"de", 2}, {"es", 3}, {"fr", 6},
                                                 {"ja", 7}, {"pt", 8}, {"nl", 12}, {"it", 15}, {"no", 29},
                                                 {"haw", 93}, {"jw", 97}, {"su", 98}, {"yue", 99}};
    // Each known pair is checked both ways, code to index and index back to code, so a table
    // shifted by one entry fails on both.
    for (const auto& [code, index] : known) {
        EXPECT_EQ(whisperLanguageIndex(code), index) << code;
        EXPECT_EQ(whisperLanguageCode(index), code) << index;
    }
    // The table holds 100 codes, one more than the 99 language tokens the test models report at
    // the languageCount check below.
    EXPECT_EQ(whisperLanguageTableSize(), 100);
    std::set<std::string_view> codes;
    // Every code must be distinct and must look up to its own index, so lookup and code form a
    // one-to-one map over 0..99.
    for (int i = 0; i < whisperLanguageTableSize(); ++i) {
        const std::string_view code = whisperLanguageCode(i);
        EXPECT_TRUE(codes.insert(code).second) << "duplicate " << code;
        EXPECT_EQ(whisperLanguageIndex(code), i) << code;
    }

    // What a locale gives: case, region and script are not the language; newer codes map to the
    // codes of the tokens.
    const std::pair<const char*, int> locales[] = {{"DE", 2}, {"de-AT", 2}, {"pt_BR", 8}, {"zh-Hant-TW", 1},
                                                   {"nb", 29}, {"nb-NO", 29}, {"jv", 97}, {"iw", 20}, {"he", 20}};
    // Only the leading language subtag counts, with case ignored: "zh-Hant-TW" gives 1 and "DE"
    // gives 2. Old and new codes share an index, as "iw" and "he" both give 20.
    for (const auto& [code, index] : locales)
        EXPECT_EQ(whisperLanguageIndex(code), index) << code;
    // A lone letter, a three-letter code such as "eng", a leading separator in "-de" and the empty
    // string all give -1 rather than a nearby match.
    for (const char* unknown : {"", "xx", "e", "eng", "-de", "C", "tlh"})
        EXPECT_EQ(whisperLanguageIndex(unknown), -1) << '"' << unknown << '"';
    // Indices outside 0..99 on either side give an empty code instead of throwing.
    EXPECT_EQ(whisperLanguageCode(-1), "");
    EXPECT_EQ(whisperLanguageCode(100), "");
}

TEST(WhisperLanguageTest, DetectsTheLanguageThatWinsAmongTheLanguageTokensOnly)
{
    // Twelve seconds at 16000 samples per second, shorter than one 30 s window.
    const auto audio = noise(12 * 16000, 4);
    for (int ftype : {0, 1}) {
        for (int winner : {2, 6, 98}) {
            const std::string what = "ftype " + std::to_string(ftype) + ", " + std::string(whisperLanguageCode(winner));
            // languageModel(winner, ftype) is expected to make the token of that language the
            // strongest language token.
            const auto recognizer = recognizerFor(languageModel(winner, ftype));
            const WhisperModel& model = recognizer->model();
            EXPECT_TRUE(model.isMultilingual());
            // The vocabulary has 99 language tokens, so 98 ("su") is the last index these models
            // can pick, although the table goes on to 99.
            ASSERT_EQ(model.vocabulary().languageCount(), 99);

            const WhisperLanguageGuess guess = recognizer->detectLanguage(audio);
            EXPECT_EQ(guess.index, winner) << what;

            // The same softmax worked out here from the decoder's logits at start-of-transcript:
            // over the 99 language tokens, not the whole vocabulary, where " Hello" wins.
            WhisperMelFrontEnd frontEnd(model.melFilters(), model.hyperParameters().nMels);
            int frames = 0;
            const auto mel = frontEnd.compute(audio, &frames);
            WhisperDecoder decoder(model);
            decoder.setAudio(WhisperEncoder(model).encode(mel.data(), frames).data());
            std::vector<float> logits(kMultilingualVocab);
            decoder.feed(kSot, logits);
            // Argmax over the whole vocabulary lands on token 1, not a language token. Detection
            // must therefore restrict itself to the language tokens to find the winner.
            int best = 0;
            for (int t = 1; t < kMultilingualVocab; ++t)
                best = logits[size_t(t)] > logits[size_t(best)] ? t : best;
            EXPECT_EQ(best, 1) << what << ": the text token is the most likely of all";
            // Softmax of the winner written as 1 / sum of exp(l_i - l_winner). The winner is the
            // largest language logit, so each term is at most 1 and its own term is exactly 1. The
            // sum lies between 1 and 99; if the other 98 terms were all 0 the probability would be
            // 1.
            double sum = 0.0;
            for (int i = 0; i < 99; ++i)
                sum += std::exp(double(logits[size_t(kFirstLanguage + i)]) - logits[size_t(kFirstLanguage + winner)]);
            EXPECT_NEAR(guess.probability, 1.0 / sum, 1e-6) << what;
            // Above 0.5 means the winner holds more than all other languages together, not merely
            // the largest share.
            EXPECT_GT(guess.probability, 0.5f) << what;
            EXPECT_LE(guess.probability, 1.0f) << what;
        }
    }
}

TEST(WhisperLanguageTest, DetectionLooksAtTheFirstWindowOnly)
{
    // The probabilities depend on the audio; past 30 s nothing counts.
    const auto recognizer = recognizerFor(languageModel(2));
    // longer is first with 20 s of different noise appended; other is a separate 30 s of noise.
    const auto first = noise(30 * 16000, 1);
    auto longer = first;
    const auto more = noise(20 * 16000, 2);
    longer.insert(longer.end(), more.begin(), more.end());
    const auto other = noise(30 * 16000, 3);
    const auto a = recognizer->detectLanguage(first), b = recognizer->detectLanguage(longer);
    const auto c = recognizer->detectLanguage(other);
    EXPECT_EQ(a.index, 2);
    // Exact equality: the appended 20 s must have no effect at all, not merely a small one.
    EXPECT_EQ(a.probability, b.probability);
    // Different audio must change the probability, so the equality above is not a constant result.
    EXPECT_NE(a.probability, c.probability);

    std::stop_source stop;
    stop.request_stop();
    // A stop requested before the call, and a NaN sample, both raise WhisperError rather than
    // returning a guess.
    EXPECT_THROW(recognizer->detectLanguage(first, stop.get_token()), WhisperError);
    EXPECT_THROW(recognizer->detectLanguage(std::vector<float>{0.0f, NAN}), WhisperError);
}

TEST(WhisperLanguageTest, TranscribesInTheDetectedLanguageAndSaysWhichItUsed)
{
    const auto recognizer = recognizerFor(languageModel(6));
    const auto audio = noise(8 * 16000, 5);
    WhisperTranscribeOptions options;
    // A probability never reaches 2, so the no-speech test can never mark a window as silent.
    options.noSpeechThreshold = 2.0f;  // no window is silence
    // With a single temperature there is none to fall back to, so each window gets one attempt.
    options.temperatures = {0.0f};
    options.maxTokensPerWindow = 12;

    auto detected = options;
    // An index of -1 asks the recognizer to detect the language itself.
    detected.languageIndex = -1;
    const WhisperTranscription got = recognizer->transcribeWithLanguage(audio, detected);
    EXPECT_EQ(got.languageIndex, 6);
    EXPECT_TRUE(got.languageSettled);
    // The reported probability is the one detectLanguage gives, so transcription relies on the
    // same detection.
    EXPECT_FLOAT_EQ(got.languageProbability, recognizer->detectLanguage(audio).probability);

    // Decoded with the detected language's token in the prompt: as if it had been asked for,
    // and unlike English.
    auto french = options;
    french.languageIndex = 6;
    const WhisperTranscription asked = recognizer->transcribeWithLanguage(audio, french);
    EXPECT_EQ(asked.languageIndex, 6);
    // A language that was asked for is reported with probability 1 and as settled.
    EXPECT_EQ(asked.languageProbability, 1.0f);
    EXPECT_TRUE(asked.languageSettled);
    std::vector<int> tokens, askedTokens, englishTokens;
    for (const auto& s : got.segments)
        tokens.insert(tokens.end(), s.tokens.begin(), s.tokens.end());
    for (const auto& s : asked.segments)
        askedTokens.insert(askedTokens.end(), s.tokens.begin(), s.tokens.end());
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens, askedTokens);
    std::vector<WhisperDecodeAttempt> frenchAttempts, englishAttempts;
    // onAttempt is set only on these copies, after the earlier calls, so only the two runs below
    // are recorded.
    french.onAttempt = [&](const WhisperDecodeAttempt& a) { frenchAttempts.push_back(a); };
    auto english = options;
    english.onAttempt = [&](const WhisperDecodeAttempt& a) { englishAttempts.push_back(a); };
    recognizer->transcribe(audio, french);
    recognizer->transcribe(audio, english);
    ASSERT_EQ(frenchAttempts.size(), englishAttempts.size());
    // The first window's average log-probability differs, so the language token in the prompt
    // changes what is decoded.
    EXPECT_NE(frenchAttempts[0].avgLogProb, englishAttempts[0].avgLogProb);

    // The plain call still works and gives the same segments.
    EXPECT_EQ(recognizer->transcribe(audio, detected).size(), got.segments.size());
}

TEST(WhisperLanguageTest, ALanguageIsSettledOnlyByAWindowWithSpeech)
{
    const auto recognizer = recognizerFor(languageModel(2));
    const auto audio = noise(40 * 16000, 6);
    WhisperTranscribeOptions options;
    options.languageIndex = -1;
    options.temperatures = {0.0f};
    options.maxTokensPerWindow = 8;
    std::vector<WhisperDecodeAttempt> attempts;
    options.onAttempt = [&](const WhisperDecodeAttempt& a) { attempts.push_back(a); };

    // Every window silence (any no-speech probability, every average log-probability below 0):
    // nothing transcribed, the language only a guess.
    auto silent = options;
    silent.noSpeechThreshold = 0.0f;
    silent.logProbThreshold = 0.0f;
    const WhisperTranscription none = recognizer->transcribeWithLanguage(audio, silent);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_FALSE(none.languageSettled);
    EXPECT_EQ(none.languageIndex, 2);
    EXPECT_GT(none.languageProbability, 0.5f);
    // Forty seconds gives two windows, starting at 0 s and 30 s.
    EXPECT_EQ(attempts.size(), 2u);  // both windows were decoded and judged silent

    // Only the second window has speech (the no-speech threshold between the two windows'
    // probabilities): it settles the language, and nothing of the first is transcribed.
    ASSERT_EQ(attempts[0].offset, 0.0f);
    ASSERT_EQ(attempts[1].offset, 30.0f);
    // The first window must be more likely silence by over 1 %, or no threshold could fall between
    // the two windows.
    ASSERT_GT(attempts[0].noSpeechProb, attempts[1].noSpeechProb * 1.01f) << "the audio no longer fits the test";
    auto secondOnly = silent;
    // The midpoint of the two probabilities: with 0.8 and 0.4 it is 0.6, so the first window
    // counts as silence and the second as speech.
    secondOnly.noSpeechThreshold = (attempts[0].noSpeechProb + attempts[1].noSpeechProb) / 2;
    // Cleared so that the count below covers only this run.
    attempts.clear();
    const WhisperTranscription some = recognizer->transcribeWithLanguage(audio, secondOnly);
    EXPECT_TRUE(some.languageSettled);
    EXPECT_EQ(some.languageIndex, 2);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_FALSE(some.segments.empty());
    for (const auto& s : some.segments)
        EXPECT_GE(s.start, 30.0f) << "the first window is silence";

    // No audio: nothing to detect from.
    const WhisperTranscription empty = recognizer->transcribeWithLanguage({}, options);
    EXPECT_FALSE(empty.languageSettled);
    EXPECT_TRUE(empty.segments.empty());
}

TEST(WhisperLanguageTest, AnEnglishOnlyModelIsAlwaysEnglish)
{
    const auto recognizer = recognizerFor(englishOnlyModel());
    EXPECT_FALSE(recognizer->model().isMultilingual());
    const auto audio = noise(3 * 16000, 7);
    const WhisperLanguageGuess guess = recognizer->detectLanguage(audio);
    EXPECT_EQ(guess.index, 0);
    // An English-only model reports English with probability exactly 1, with no softmax to
    // compute.
    EXPECT_EQ(guess.probability, 1.0f);

    WhisperTranscribeOptions options;
    options.noSpeechThreshold = 2.0f;
    options.temperatures = {0.0f};
    options.maxTokensPerWindow = 6;
    options.languageIndex = -1;
    const WhisperTranscription got = recognizer->transcribeWithLanguage(audio, options);
    EXPECT_EQ(got.languageIndex, 0);
    EXPECT_TRUE(got.languageSettled);
    EXPECT_EQ(got.languageProbability, 1.0f);
    // Transcribing with English asked for explicitly must give the same tokens, segment by
    // segment, as with detection.
    options.languageIndex = 0;
    const auto english = recognizer->transcribe(audio, options);
    ASSERT_EQ(english.size(), got.segments.size());
    for (size_t i = 0; i < english.size(); ++i)
        EXPECT_EQ(english[i].tokens, got.segments[i].tokens);
}

TEST(WhisperLanguageTest, RejectsLanguageIndicesOutsideTheModel)
{
    const auto recognizer = recognizerFor(languageModel(2));
    const auto audio = noise(16000, 8);
    // 99 lies one past the model's 99 language tokens even though the table has an index 99; -1 is
    // left out because it requests detection.
    for (int bad : {-2, 99, 1000}) {
        WhisperTranscribeOptions options;
        options.languageIndex = bad;
        EXPECT_THROW(recognizer->transcribeWithLanguage(audio, options), WhisperError) << bad;
    }
}
