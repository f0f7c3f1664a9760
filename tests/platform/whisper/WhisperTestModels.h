#pragma once

#include "WhisperModel.h"
#include "WhisperModelWriter.h"
#include "WhisperRecognizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Small Whisper models written by the tests: tiny dimensions, a 20-piece vocabulary and
// deterministic weights.
namespace WhisperTestModels {

// Pieces: 0 " ", 1 " Hello", 2 " world", 3 " again", 4 " oops", 5 " bad", 6 "(", 7 " (",
// 8 "\xe2\x99", 9 "\xaa", 10 "a", 11 "b", 12 "c", 13 " -", 14 "'", 15 "!", 16 " '",
// 17 "\xc3", 18 "\xa9", 19 "z". With n_vocab 1530: eot 20, sot 21, English 22,
// transcribe 24, no-speech 27, no-timestamps 28, <|0.00|> 29.
std::vector<std::string> pieces();
constexpr int kVocab = 1530;
constexpr int kEot = 20, kSot = 21, kEnglish = 22, kTranscribe = 24, kNoSpeech = 27, kTimestampBegin = 29;

WhisperHyperParameters tinyHyperParameters(int ftype = 0, int state = 8, int layers = 2, int textCtx = 16);

// Positive, deterministic filters [nMels × 201].
std::vector<float> melFilters(int nMels);

// Weights uniform in ±scale from a seeded generator; LayerNorm gains near 1.
WhisperModelWriter::Fill randomWeights(uint32_t seed, float scale = 0.2f);

std::vector<uint8_t> randomModel(const WhisperHyperParameters& hp, uint32_t seed = 1);

// n_vocab of a test model with the 99 language tokens of the published multilingual models:
// eot 20, sot 21, languages 22 to 120 (English first), <|0.00|> 127.
constexpr int kMultilingualVocab = 20 + 2 + 99 + 6 + 1501;
constexpr int kFirstLanguage = 22;

// A random-weight model with 99 language tokens whose language detection picks `winner` (an
// index into them) with a probability well above the others', whatever the audio: the final LayerNorm's bias
// and that language token's embedding point the same way. The text token " Hello" points that
// way more strongly still, so it beats every language token at start-of-transcript.
std::vector<uint8_t> languageModel(int winner, int ftype = 0);

// A model whose greedy output is known by construction: for any audio of 2 s or more, each
// 30-s window gives " Hello world" from 0.40 to 1.20 s and " again" from 1.40 to 2.00 s.
// A perturbation makes the other weights small and random: the text stays, the
// log-probabilities then follow the audio.
std::vector<uint8_t> scriptedModel(float perturbation = 0.0f);

// An English-only model: the published English-only vocabulary size, 50256 regular tokens.
std::vector<uint8_t> englishOnlyModel();

// A recogniser over a model file's bytes.
std::shared_ptr<WhisperRecognizer> recognizerFor(const std::vector<uint8_t>& bytes);

// n samples of Gaussian noise (standard deviation 0.1) from a seeded generator.
std::vector<float> noise(size_t n, uint32_t seed);

}  // namespace WhisperTestModels
